// arguments.h - the capture tool's command line, parsed without running anything.
//
//   capture PROGRAM [--start-key KEY] [--keys SCRIPT] [--frames A-B]
//                   [--png DIR] [--gif FILE] [--text FILE]
//   capture [PROGRAM] --keys-file FILE [--frames A-B] [--png DIR] [--gif FILE] [--text FILE]
//   capture --help | --version
//
// PROGRAM is distance_demo or flat_demo. KEY is a key in the notation of
// replay/key_script.h (ENTER, SPACE, ESC, a printable character, chr:N,
// ext:N). SCRIPT is FRAME:KEY tokens separated by spaces or commas; a key is
// typed after frame FRAME is shown, so it shows from frame FRAME + 1 on.
// --frames takes A-B (both included) or a single N; frames count from 0 and
// stop at kMaxFrame, the last one a six-digit file name holds.
//
// --keys-file replays a key script file (a desktop program's --record): its
// keys, its start key (when it names one, given on the command line too is
// an error, as is --keys beside it) and its program (PROGRAM may be left
// out); without --frames, every frame the recorded run showed. The file is
// read by loadKeysFile, after parseArguments.
//
//   capture::Parsed parsed = capture::parseArguments({"flat_demo", "--frames", "0-9"});
//   if (!parsed.ok) { print parsed.error and capture::kUsage; exit 2 }
//   if (auto wrong = capture::loadKeysFile(parsed.arguments)) { print *wrong; exit 2 }
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless.h"
#include "replay/key_script.h"
#include "pc/keyboard.h"
#include "pc/run.h"

namespace capture {

inline constexpr int kMaxFrame = 999'999;

inline constexpr const char* kUsage =
    "usage: capture PROGRAM [--start-key KEY] [--keys SCRIPT | --keys-file FILE] [--frames A-B] [--png DIR] "
    "[--gif FILE] [--text FILE] | --help | --version";

struct Arguments {
  const pc::Program* program = nullptr;
  pc::Key startKey{13, 0x1C};                   // ENTER
  bool startKeyGiven = false;                         // --start-key
  std::vector<headless::ScriptedKey> keys;  // by frame; keys of one frame in the order written
  std::string keysFile;                               // --keys-file; empty: none
  int firstFrame = 0;
  int lastFrame = 0;
  bool framesGiven = false;  // --frames
  std::string pngDirectory;  // empty: no PNGs
  std::string gifFile;       // empty: no GIF
  std::string textFile;      // empty: no text screen
  std::string videoFile;     // empty: no video
  int videoRate = 0;         // --fps: frames a second of the video; 0: the adapter's own
  int scale = 0;             // --scale: pictures of 320 N x 240 N; 0: each output's own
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

// Reads --keys-file's script into `arguments` (its program, start key, keys,
// and the frames when --frames was not given). Nothing when there is no file
// or it is sound; else one line naming the file and its line.
std::optional<std::string> loadKeysFile(Arguments& arguments);

// One KEY as the command line writes it.
using replay::parseKey;

}  // namespace capture
