// sdl_options.h - the desktop programs' command line, by the rules of
// support/command_line.h (-h and --help, --version, a value as the next word
// or after '=', each option once, one line and exit code 2 for a wrong one).
//
//   PROGRAM [--fullscreen] [--window WIDTHxHEIGHT] [--vsync] [--stats] [--record FILE] [--replay FILE]
//
// None of the options changes what the program does with its keys; they say
// how its window opens, where the keys it takes are recorded (a key script,
// replay/key_script.h), and which recorded keys it takes instead of the
// user's. Another option is one line in parseOptions and a field here.
//
//   const sdl::Parsed parsed = sdl::parseOptions("distance_demo", words);
//   if (parsed.exit) return support::report(parsed);
//   ... open the window as parsed.options says
#pragma once

#include <string_view>
#include <vector>

#include "support/command_line.h"

namespace sdl {

inline constexpr int kSmallestWindowSide = 32;
inline constexpr int kLargestWindowSide = 16384;

// How a window opens: what every program on the desktop backend takes,
// present_floor too.
struct WindowOptions {
  bool fullScreen = false;  // --fullscreen: start in full screen
  int width = 0;            // --window: the window's size; 0 x 0 chooses it from the desktop
  int height = 0;
};

struct Options : WindowOptions {
  bool vsync = false;       // --vsync: pictures on the display's blank (sdl_pacing.h)
  bool stats = false;       // --stats: what the display showed, at the end
  std::string recordFile;   // --record: empty for none
  std::string replayFile;   // --replay: empty for none
};

struct Parsed : support::Outcome {
  Options options;
};

// --fullscreen and --window, into `options`.
void addWindowOptions(support::CommandLine& line, WindowOptions& options);
// --vsync and --stats.
void addPacingOptions(support::CommandLine& line, Options& options);

// The words after the program's name.
Parsed parseOptions(std::string_view program, const std::vector<std::string_view>& words);

}  // namespace sdl
