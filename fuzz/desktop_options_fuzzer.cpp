// libFuzzer entry: the input is a desktop program's command line
// (hosts/sdl/sdl_options.h), its words parted by NUL bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/input_checks.h"
#include "hosts/sdl/sdl_options.h"

namespace {

// The parser and checkOutcome get the same name, so the "NAME: " that opens a refusal is compared
// with the name the parser was given.
constexpr std::string_view kProgram = "distance_demo";

bool inRange(int side) { return side >= sdl::kSmallestWindowSide && side <= sdl::kLargestWindowSide; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> words = fuzzing::wordsOf({reinterpret_cast<const char*>(data), size});
  const sdl::Parsed parsed = sdl::parseOptions(kProgram, words);
  fuzzing::checkOutcome(parsed, kProgram, words, size);
  // An ended command line has had its exit code and texts judged by checkOutcome; its options are
  // not looked at.
  if (parsed.exit) return 0;
  const sdl::Options& options = parsed.options;
  const auto given = [&](std::string_view word) { return std::find(words.begin(), words.end(), word) != words.end(); };
  // A value came from its option's word or the next one.
  const auto from = [&](std::string_view option, const std::string& value) {
    // With a.keys as the value, "--record a.keys" matches through the word a.keys, and
    // "--record=a.keys" through the joined word.
    return given(value) || given(std::string(option) + "=" + value);
  };
  // A width and height both 0 pass as a pair; in every other case each side must be within the
  // range.
  if (!(options.width == 0 && options.height == 0) && !(inRange(options.width) && inRange(options.height))) {
    fuzzing::violated("a window of " + std::to_string(options.width) + " x " + std::to_string(options.height));
  }
  // Checked one way: a set flag needs its exact word, while a word whose flag stayed unset passes
  // here.
  if ((options.fullScreen && !given("--fullscreen")) || (options.vsync && !given("--vsync")) ||
      (options.stats && !given("--stats"))) {
    fuzzing::violated("a flag set that no word gives");
  }
  if ((!options.recordFile.empty() && !from("--record", options.recordFile)) ||
      (!options.replayFile.empty() && !from("--replay", options.replayFile))) {
    fuzzing::violated("a file named that no word names");
  }
  return 0;
}
