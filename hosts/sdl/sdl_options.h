// sdl_options.h - the desktop programs' command line.
//
//   PROGRAM [--fullscreen] [--window WIDTHxHEIGHT] [--record FILE] [--replay FILE] [--help] [--version]
//
// None of the options changes what the program does with its keys; they say
// how its window opens, where the keys it takes are recorded (a key script,
// replay/key_script.h), which recorded keys it takes instead of the
// user's, or print something and end before any window opens. A value may
// follow its option as the next word or after '=' (--window=1280x960); a
// later option overrides an earlier one. The options are the rows of one
// table (sdl_options.cpp): another option is another row and a field here.
//
//   const sdl::Parsed parsed = sdl::parseOptions("distance_demo", words);
//   if (parsed.exit) { print parsed.standardOutput, parsed.standardError; return parsed.exitCode; }
//   ... open the window as parsed.options says
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sdl {

inline constexpr int kSmallestWindowSide = 32;
inline constexpr int kLargestWindowSide = 16384;

struct Options {
  bool fullScreen = false;  // --fullscreen: start in full screen
  int width = 0;            // --window: the window's size; 0 x 0 chooses it from the desktop
  int height = 0;
  std::string recordFile;   // --record: empty for none
  std::string replayFile;   // --replay: empty for none
};

struct Parsed {
  Options options;
  bool exit = false;           // end now, with exitCode, without opening a window
  int exitCode = 0;            // 0 after --help or --version, 2 for a bad command line
  std::string standardOutput;  // --help: the usage; --version: "PROGRAM VERSION"
  std::string standardError;   // one line: "PROGRAM: what is wrong (usage: ...)"
};

// The words after the program's name.
Parsed parseOptions(std::string_view program, const std::vector<std::string_view>& words);

// "usage: PROGRAM [--fullscreen] ...", one line.
std::string usageLine(std::string_view program);

}  // namespace sdl
