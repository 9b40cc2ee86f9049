// The capture tool's command line (see arguments.h).
#include "tools/capture/arguments.h"

#include <algorithm>

#include "programs/programs.h"
#include "tools/capture/video_writer.h"

namespace capture {
namespace {

using support::Complaint;

// This text and kMore reach the user only through the support::CommandLine built in
// parseArguments. They are prose and steer no parsing, so a change to the key syntax, the limits
// or the rules of checkWhole has to be carried over to them by hand.
constexpr std::string_view kAbout =
    "Runs PROGRAM on a PC without a window and with a virtual clock, and writes what it "
    "showed: frames as PNGs, an animated GIF or a video, the instruction screen as text, or one "
    "frame explained step by step. It types "
    "the start key at the instruction screen, each key of the script after its frame, and "
    "ESC after the last frame asked for. The same keys always give the same frames.";

constexpr std::string_view kMore =
    "KEY is ENTER, SPACE, ESC, one printable character (q and Q differ), chr:N for the "
    "character of code N or ext:N for a key without a character, scan code N (ext:72 is "
    "Up).\n\n"
    "The exit status is the program's own; 1 when an output cannot be written, 2 for "
    "a bad command line, a key file that cannot be replayed or a frame to explain that the run "
    "never shows.";

bool isSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Keeps the keys in frame order, those of one frame in the order written, as
// the keyboard buffer must receive them.
void orderByFrame(std::vector<headless::ScriptedKey>& keys) {
  // The comparison sees only the frame, so the sort has to be stable: "20:q 10:a 10:b" becomes a,
  // b, q, while a plain std::sort could deliver b before a.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
}

// --- what each option does with its value -----------------------------------

Complaint program(std::string_view word, Arguments& arguments) {
  // The result is stored before it is tested, so an unknown word leaves the program null as well
  // as returning a complaint. As in the other readers here, an empty Complaint means the value was
  // accepted.
  arguments.program = programs::find(word);
  if (arguments.program == nullptr) return "unknown program '" + std::string(word) + "' (" + programs::names() + ")";
  return std::nullopt;
}

Complaint startKey(std::string_view value, Arguments& arguments) {
  const std::optional<pc::Key> key = parseKey(value);
  if (!key) return "--start-key takes a KEY (got '" + std::string(value) + "')";
  arguments.startKey = *key;
  // The key alone cannot show whether the user chose it, since ENTER is also the default.
  // loadKeysFile needs this flag to tell a conflict with the script from an untouched default.
  arguments.startKeyGiven = true;
  return std::nullopt;
}

// FRAME:KEY and FRAME:PAUSE:N tokens separated by spaces or commas.
Complaint keys(std::string_view value, Arguments& arguments) {
  std::size_t at = 0;
  while (at < value.size()) {
    // Separators are skipped one at a time, so leading, trailing and repeated ones never form an
    // empty token. For "10:a,  20:b" the tokens are "10:a" and "20:b".
    if (isSeparator(value[at])) {
      ++at;
      continue;
    }
    // The scan starts on a character that is no separator, so each token has at least one
    // character and the outer loop always moves on.
    std::size_t end = at;
    while (end < value.size() && !isSeparator(value[end])) ++end;
    const std::string_view token = value.substr(at, end - at);
    at = end;
    const std::optional<replay::FrameKey> item = replay::parseFrameKey(token, kMaxFrame);
    if (!item) return "--keys takes FRAME:KEY tokens (got '" + std::string(token) + "')";
    arguments.keys.push_back(*item);
  }
  // Sorting waits until every token is in, so the script may be written in any frame order.
  orderByFrame(arguments.keys);
  return std::nullopt;
}

// "A-B" or "N".
Complaint frames(std::string_view value, Arguments& arguments) {
  // Only the first dash splits the value. "5-9" gives 5 and 9; "7" has no dash, so substr takes
  // the whole word and b is a copy of a, a range of one frame.
  const std::size_t dash = value.find('-');
  const std::optional<int> a = replay::parseFrame(value.substr(0, dash), kMaxFrame);
  const std::optional<int> b =
      dash == std::string_view::npos ? a : replay::parseFrame(value.substr(dash + 1), kMaxFrame);
  // Both optionals are tested before they are compared, because reading an empty one is undefined.
  // "9-5" is refused and "5-5" passes.
  if (!a || !b || *b < *a) {
    return "--frames takes A-B or N, 0 <= A <= B <= " + std::to_string(kMaxFrame) + " (got '" + std::string(value) +
           "')";
  }
  arguments.firstFrame = *a;
  arguments.lastFrame = *b;
  arguments.framesGiven = true;
  return std::nullopt;
}

// A file name whose extension says the format.
Complaint videoFile(std::string_view value, Arguments& arguments) {
  // The extension is judged while the command line is read, so a format that cannot be written is
  // refused before any frame is drawn.
  if (videoFormatOf(value) == nullptr) {
    return "--video takes a file ending in " + std::string(knownVideoExtensions()) + " (got '" + std::string(value) +
           "')";
  }
  arguments.videoFile = value;
  return std::nullopt;
}

Complaint explainFrame(std::string_view value, Arguments& arguments) {
  // The number behind "last" is not known until the key script has been read, so only the wish is
  // noted here and loadKeysFile turns it into explainFrame.
  if (value == "last") {
    arguments.explainLast = true;
    return std::nullopt;
  }
  const std::optional<int> frame = replay::parseFrame(value, kMaxFrame);
  if (!frame) {
    return "--explain takes a FRAME, 0 to " + std::to_string(kMaxFrame) + ", or last (got '" + std::string(value) +
           "')";
  }
  arguments.explainFrame = *frame;
  return std::nullopt;
}

// What no single word can tell: options that exclude each other, a program.
Complaint checkWhole(const Arguments& arguments) {
  // A scale above 0 stands for --aspect too, because parseArguments folds that flag into the scale
  // before it calls this function.
  if (arguments.scale > 0 && arguments.pngDirectory.empty() && arguments.videoFile.empty()) {
    return "--scale and --aspect shape the PNGs and the video: give --png or --video (a GIF keeps the adapter's "
           "256 colours, which the scaling's blends would leave)";
  }
  if (arguments.gifFile == kStandardOutput && arguments.textFile == kStandardOutput) {
    return "--gif and --text cannot both be '-': standard output takes one file";
  }
  if (!arguments.keysFile.empty() && !arguments.keys.empty()) return "--keys and --keys-file are two scripts: give one";
  // Explaining is asked for either by a frame number, 0 or more, or by "last", whose number is
  // still unknown at this point.
  const bool explaining = arguments.explainFrame >= 0 || arguments.explainLast;
  if (arguments.explainLast && arguments.keysFile.empty()) {
    return "--explain last is the last frame of a recorded run: give its --keys-file";
  }
  if (explaining && arguments.outDirectory.empty()) return "--explain writes into a folder: name it with --out";
  if (!explaining && !arguments.outDirectory.empty()) return "--out is the folder of --explain, which is not given";
  // --scale and --fps need no mention here: without a PNG or video their own checks refuse them,
  // and with one this check does.
  if (explaining && (arguments.framesGiven || !arguments.pngDirectory.empty() || !arguments.gifFile.empty() ||
                     !arguments.videoFile.empty() || !arguments.textFile.empty())) {
    return "--explain writes one frame's explanation alone: not with --frames, --png, --gif, --video or --text";
  }
  // A missing program is accepted when a key file is named, since loadKeysFile then takes the
  // program from the script.
  if (arguments.program == nullptr && arguments.keysFile.empty()) return "no program named (" + programs::names() + ")";
  // A rate of 0 means --fps was not given.
  if (arguments.videoRate != 0 && arguments.videoFile.empty()) return "--fps is for --video";
  return std::nullopt;
}

}  // namespace

// Each option is first tied to a reader above or directly to a field, then the words are parsed,
// and last the combination is checked. Key files are only named here; loadKeysFile must follow
// before the program, keys and frame range of a replay are complete.
Parsed parseArguments(const std::vector<std::string_view>& words, std::string_view name) {
  Parsed parsed;
  Arguments& a = parsed.arguments;
  a.name = std::string(name);
  // Adapts a reader that takes the value and the Arguments to a handler that takes the value
  // alone. The handlers refer to the local parsed, so they may run only while this function does.
  const auto to = [&a](Complaint (*read)(std::string_view, Arguments&)) {
    return [&a, read](std::string_view value) { return read(value, a); };
  };
  bool aspect = false;
  int scale = 0;
  support::CommandLine line(name, kAbout, kMore);
  line.operand("PROGRAM", programs::names() + "; may be left out with --keys-file", to(program));
  line.option("--start-key", "KEY", "the key typed at the instruction screen (by default ENTER)", to(startKey));
  line.option("--keys", "SCRIPT",
              "the keys typed during the animation: FRAME:KEY tokens separated by spaces or commas, each typed "
              "after frame FRAME is shown (\"10:SPACE 20:q\")",
              to(keys));
  line.option("--keys-file", "FILE",
              "replay a key script recorded by a program's --record: its keys, its start key and its program; "
              "without --frames, every frame the recorded run showed",
              a.keysFile);
  line.option("--frames", "A-B",
              "the frames to write, A to B or a single N, 0 to " + std::to_string(kMaxFrame) +
                  " (by default 0); the run ends after frame B",
              to(frames));
  line.option("--png", "DIR", "write each frame as DIR/frame-NNNNNN.png: 320 x 200 indexed, the adapter's palette",
              a.pngDirectory);
  line.flag("--aspect", "write the PNGs and the video in the screen's 4:3 shape, 320 x 240, scaled sharp as the "
            "window does",
            aspect);
  line.option("--scale", "N",
              "write the PNGs and the video at N times the 4:3 shape, 320N x 240N, 1 to " +
                  std::to_string(kMaxScale) +
                  " (implies --aspect; a video is by default 1280 x 960 in .webm and .mp4, 640 x 480 in an "
                  "animated PNG, and in .mkv the PC's own 320 x 200 with its pixels' shape)",
              scale, 1, kMaxScale);
  line.option("--gif", "FILE",
              "write the frames as one looping animated GIF that plays at the adapter's rate, every other "
              "frame kept (GIF's delays count hundredths of a second, which browsers play at 2 at the least: "
              "35.04 frames a second is as near as it can be); - for standard output",
              a.gifFile);
  line.option("--video", "FILE",
              "write the frames as a video at the adapter's 70.09 frames a second, every frame kept; FILE's "
              "extension says which: .webm (VP9), .mp4 (H.264), .mkv (FFV1, lossless) or .apng and .png "
              "(animated PNG, lossless)",
              to(videoFile));
  line.option("--fps", "N",
              "make the video N frames a second, 1 to 70 (60, 50 or 30 for players that cannot keep 70), each "
              "of its frames the newest the PC had shown by then",
              a.videoRate, kLeastVideoRate, kMostVideoRate);
  line.option("--text", "FILE", "write the instruction screen as UTF-8 text; - for standard output", a.textFile);
  line.option("--explain", "FRAME",
              "explain frame FRAME: how it is drawn, step by step, with every number the routines computed and "
              "the pixels each step wrote, as a page to read in a browser (DIR/index.html) and as JSON "
              "(DIR/explain.json); the run ends after frame FRAME. With --keys-file, \"last\" is the last "
              "frame the recorded run showed",
              to(explainFrame));
  line.option("--out", "DIR", "the folder --explain writes into, made if missing", a.outDirectory);
  // The cast assigns only the Outcome part of parsed; the arguments the handlers have just filled
  // in stay as they are.
  static_cast<support::Outcome&>(parsed) = line.parse(words);
  // An explicit --scale wins: --scale 3 gives 3 with or without --aspect, --aspect alone gives 1,
  // and neither gives 0, which means unscaled. This must come before checkWhole, which reads the
  // result.
  a.scale = scale > 0 ? scale : (aspect ? 1 : 0);
  // When parsing has already decided to exit, that outcome stands and the half-filled arguments
  // are not checked.
  if (!parsed.exit) {
    if (const Complaint wrong = checkWhole(a)) static_cast<support::Outcome&>(parsed) = line.refuse(*wrong);
  }
  return parsed;
}

// Completes the arguments from the recorded script and returns a message on failure, or nothing on
// success and when no key file was named. A failure can leave the arguments partly replaced, so
// they should not be used after one.
std::optional<std::string> loadKeysFile(Arguments& arguments) {
  if (arguments.keysFile.empty()) return std::nullopt;
  const std::string_view expected = arguments.program != nullptr ? arguments.program->name : "";
  const replay::ScriptRead read = replay::readKeyScript(arguments.keysFile, expected);
  if (!read.ok) return read.error;
  const replay::KeyScript& script = read.script;
  arguments.program = programs::find(script.program);
  if (arguments.program == nullptr) {
    return arguments.keysFile + ":1: the keys of '" + script.program + "', which is no program of ours";
  }
  if (script.startKey) {
    // Any --start-key is refused once the script names its own, even the same key. If the script
    // names none, the given or default key stays.
    if (arguments.startKeyGiven) {
      return arguments.keysFile + ": names its start key; --start-key would give another";
    }
    arguments.startKey = *script.startKey;
  }
  // Replacing the list loses nothing, because checkWhole refuses --keys together with --keys-file.
  arguments.keys = script.keys;
  if (arguments.explainLast) {
    // Only the upper end is limited, so a negative number, meaning no frame was shown, still
    // reaches the check below.
    arguments.explainFrame = std::min(script.lastFrameShown(), kMaxFrame);
    if (arguments.explainFrame < 0) return arguments.keysFile + ": tells of no frame its run showed, for --explain last";
  }
  if (!arguments.framesGiven) {
    arguments.firstFrame = 0;
    // An explicit --frames is left alone. Otherwise the range covers the recorded run, and
    // clamping turns a negative last frame into 0, so that frame 0 is still asked for.
    arguments.lastFrame = std::clamp(script.lastFrameShown(), 0, kMaxFrame);
  }
  return std::nullopt;
}

}  // namespace capture
