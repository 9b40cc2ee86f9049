// libFuzzer entry: the input is the capture tool's command line
// (tools/capture/arguments.h), its words parted by NUL bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/input_checks.h"
#include "tools/capture/arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> words = fuzzing::wordsOf({reinterpret_cast<const char*>(data), size});
  const capture::Parsed parsed = capture::parseArguments(words);
  fuzzing::checkOutcome(parsed, "capture", words, size);
  // With exit set, the parser has ended the run itself, and the arguments promise nothing to
  // check.
  if (parsed.exit) return 0;
  // What a command line taken promises the run (arguments.h).
  const capture::Arguments& a = parsed.arguments;
  if (a.program == nullptr && a.keysFile.empty()) fuzzing::violated("no program and no key file");
  // Together these demand 0 <= firstFrame <= lastFrame <= kMaxFrame.
  if (a.firstFrame < 0 || a.firstFrame > a.lastFrame || a.lastFrame > capture::kMaxFrame) {
    fuzzing::violated("frames " + std::to_string(a.firstFrame) + "-" + std::to_string(a.lastFrame));
  }
  // Comparing with < lets several keys share a frame: 10, 10, 20 passes, while 20, 10 does not.
  if (!std::is_sorted(a.keys.begin(), a.keys.end(), [](const auto& x, const auto& y) { return x.frame < y.frame; }) ||
      std::any_of(a.keys.begin(), a.keys.end(), [](const auto& key) { return key.frame > capture::kMaxFrame; })) {
    fuzzing::violated("keys out of frame order or past the last frame");
  }
  if (!a.keysFile.empty() && !a.keys.empty()) fuzzing::violated("--keys beside --keys-file");
  // A scale of 0 passes with any outputs; a positive one needs PNG files or a video, and a GIF
  // alone does not count.
  if (a.scale < 0 || a.scale > capture::kMaxScale || (a.scale > 0 && a.pngDirectory.empty() && a.videoFile.empty())) {
    fuzzing::violated("a scale of " + std::to_string(a.scale) + " for nothing it shapes");
  }
  // A rate of 0 skips the range check, so it is accepted with or without a video.
  if (a.videoRate != 0 && (a.videoRate < capture::kLeastVideoRate || a.videoRate > capture::kMostVideoRate ||
                           a.videoFile.empty())) {
    fuzzing::violated("--fps " + std::to_string(a.videoRate));
  }
  const bool explaining = a.explainFrame >= 0 || a.explainLast;
  // The first comparison fails when just one of the two is present, so explaining and an output
  // directory must come together. Explaining the last frame also needs a key file, and explaining
  // at all rules out a frame range and the other outputs.
  if (explaining != !a.outDirectory.empty() || a.explainFrame > capture::kMaxFrame ||
      (a.explainLast && a.keysFile.empty()) ||
      (explaining && (a.framesGiven || !a.pngDirectory.empty() || !a.gifFile.empty() || !a.videoFile.empty() ||
                      !a.textFile.empty()))) {
    fuzzing::violated("--explain with what it excludes, or without --out");
  }
  // There is one standard output, so the two would run into each other.
  if (a.gifFile == capture::kStandardOutput && a.textFile == capture::kStandardOutput) {
    fuzzing::violated("the GIF and the text both to standard output");
  }
  return 0;
}
