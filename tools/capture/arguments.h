// arguments.h - the capture tool's command line, parsed without running anything.
//
//   capture PROGRAM [--start-key KEY] [--keys SCRIPT] [--frames A-B]
//                   [--png DIR] [--gif FILE] [--text FILE]
//   capture --help | --version
//
// PROGRAM is distance_demo or flat_demo. KEY is ENTER, SPACE, ESC, one
// printable ASCII character, chr:N (character code N, 0..255) or ext:N (a key
// without a character, scan code N, 0..255); the names and prefixes may be
// written in any case. SCRIPT is FRAME:KEY tokens separated by spaces or
// commas; a key is typed after frame FRAME is shown, so it shows from frame
// FRAME + 1 on. --frames takes A-B (both included) or a single N; frames
// count from 0 and stop at kMaxFrame, the last one a six-digit file name holds.
//
//   capture::Parsed parsed = capture::parseArguments({"flat_demo", "--frames", "0-9"});
//   if (!parsed.ok) { print parsed.error and capture::kUsage; exit 2 }
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keyboard.h"
#include "platform/run.h"

namespace capture {

inline constexpr int kMaxFrame = 999'999;

inline constexpr const char* kUsage =
    "usage: capture PROGRAM [--start-key KEY] [--keys SCRIPT] [--frames A-B] [--png DIR] [--gif FILE] "
    "[--text FILE] | --help | --version";

struct Arguments {
  const platform::Program* program = nullptr;
  platform::Key startKey{13, 0x1C};                   // ENTER
  std::vector<platform::headless::ScriptedKey> keys;  // by frame; keys of one frame in the order written
  int firstFrame = 0;
  int lastFrame = 0;
  std::string pngDirectory;  // empty: no PNGs
  std::string gifFile;       // empty: no GIF
  std::string textFile;      // empty: no text screen
  bool help = false;         // -h or --help: print the usage and do nothing else
  bool version = false;      // --version: print "capture VERSION" and do nothing else
};

struct Parsed {
  bool ok = false;
  Arguments arguments;
  std::string error;  // what was wrong, when !ok
};

// The words after the tool's own name.
Parsed parseArguments(const std::vector<std::string_view>& words);

// One KEY as the command line writes it; nothing when it is not one.
std::optional<platform::Key> parseKey(std::string_view text);

}  // namespace capture
