// The desktop programs' command line (see sdl_options.h).
#include "hosts/sdl/sdl_options.h"

#include <charconv>
#include <optional>
#include <string>

namespace sdl {

using support::Complaint;

namespace {

constexpr std::string_view kAbout =
    "Shows the program in a window. The options say how it opens, and record or replay "
    "the keys it takes; none changes what it does with them.";

constexpr std::string_view kMore =
    "In the window, Alt+Enter toggles full screen, and Print Screen or F12 saves the screen "
    "as a PNG in the pictures folder. A recorded run replays in the window "
    "(--replay) or on the headless machine: capture --keys-file FILE --gif run.gif";

// Reads one side of the size as a plain decimal number; empty, malformed or out-of-range text
// gives nothing, so a caller never sees a side outside the two limits.
std::optional<int> side(std::string_view digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up: "640px" parses as 640 but stops at the p, so it is refused. A
  // number too big for an int comes back as an error, and a minus sign parses but fails the range
  // check below.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value < kSmallestWindowSide || value > kLargestWindowSide) return std::nullopt;
  return value;
}

// Returns the complaint, or nothing when the size is good. Both sides are checked before either is
// stored, so a refused value leaves the options as they were.
Complaint windowSize(std::string_view value, WindowOptions& options) {
  const std::size_t cross = value.find_first_of("xX");
  // Without the npos test a lone "640" would pass as 640x640: substr(0, npos) is the whole word,
  // and cross + 1 wraps to 0, giving the whole word again. In "640x480x2" the second x stays in
  // the height, which side refuses.
  const std::optional<int> width = cross == std::string_view::npos ? std::nullopt : side(value.substr(0, cross));
  const std::optional<int> height = cross == std::string_view::npos ? std::nullopt : side(value.substr(cross + 1));
  if (!width || !height) {
    return "--window takes WIDTHxHEIGHT, each " + std::to_string(kSmallestWindowSide) + " to " +
           std::to_string(kLargestWindowSide) + " (got '" + std::string(value) + "')";
  }
  options.width = *width;
  options.height = *height;
  return std::nullopt;
}

}  // namespace

void addWindowOptions(support::CommandLine& line, WindowOptions& options) {
  line.flag("--fullscreen", "start in full screen (Alt+Enter toggles it)", options.fullScreen);
  line.option("--window", "WIDTHxHEIGHT",
              "open the window at this size, each side " + std::to_string(kSmallestWindowSide) + " to " +
                  std::to_string(kLargestWindowSide) + " (by default the largest comfortable 4:3 size of the desktop)",
              [&options](std::string_view value) { return windowSize(value, options); });
}

void addPacingOptions(support::CommandLine& line, Options& options) {
  line.flag("--vsync",
            "show the pictures on the display's refreshes: at each blank the newest whole frame (by default "
            "each picture as soon as it is ready)",
            options.vsync);
  line.flag("--stats",
            "at the end, print the frames made, shown, dropped and repeated, and the intervals between pictures",
            options.stats);
}

Parsed parseOptions(std::string_view program, const std::vector<std::string_view>& words) {
  Parsed parsed;
  Options& options = parsed.options;
  support::CommandLine line(program, kAbout, kMore);
  addWindowOptions(line, options);
  addPacingOptions(line, options);
  line.option("--record", "FILE", "write every key the program takes to FILE as the run goes, as a key script",
              options.recordFile);
  line.option("--replay", "FILE",
              "replay the key script FILE after showing the instruction screen for a second; your keys are "
              "ignored until it ends, but ESC, which ends the program",
              options.replayFile);
  // Assigns only the Outcome base; the parsed values are already in parsed.options, which the
  // options above were bound to.
  static_cast<support::Outcome&>(parsed) = line.parse(words);
  return parsed;
}

}  // namespace sdl
