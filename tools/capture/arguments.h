// arguments.h - the capture tool's command line, parsed without running
// anything, by the rules of support/command_line.h (-h and --help,
// --version, a value as the next word or after '=', each option once, one
// line and exit code 2 for a wrong one).
//
//   capture PROGRAM [--start-key KEY] [--keys SCRIPT] [--frames A-B]
//                   [--png DIR] [--aspect | --scale N] [--gif FILE] [--video FILE [--fps N]] [--text FILE]
//   capture [PROGRAM] --keys-file FILE [--frames A-B] [--png DIR] [--gif FILE] [--video FILE] [--text FILE]
//   capture PROGRAM [--start-key KEY] [--keys SCRIPT] --explain FRAME --out DIR
//   capture [PROGRAM] --keys-file FILE --explain FRAME|last --out DIR
//
// --aspect writes the PNGs and the video in the 4:3 shape the screen showed
// them, 320 x 240 by the window's sharp scaling (support/sharp_scale.h);
// --scale N (1 to kMaxScale) at N times that, 320N x 240N; without either a
// video has its format's own shape (capture.h). "-" as --gif's or --text's
// FILE is standard output (for one of them).
//
// PROGRAM is one of programs/programs.h. KEY is a key in the notation of
// replay/key_script.h (ENTER, SPACE, ESC, a printable character, chr:N,
// ext:N). SCRIPT is FRAME:KEY tokens separated by spaces or commas; a key is
// typed after frame FRAME is shown, so it shows from frame FRAME + 1 on;
// FRAME:PAUSE:N holds the machine at that frame's key check for N refreshes.
// --frames takes A-B (both included) or a single N; frames count from 0 and
// stop at kMaxFrame, the last one a six-digit file name holds.
//
// --explain FRAME writes frame FRAME explained step by step (explain/explain.h)
// into the folder --out names, and nothing else: it goes with --out, and
// with none of --frames, --png, --gif, --video and --text. FRAME may be "last" with
// --keys-file: the last frame its recorded run showed, set by loadKeysFile.
//
// --keys-file replays a key script file (a desktop program's --record): its
// keys, its start key (when it names one, given on the command line too is
// an error, as is --keys beside it) and its program (PROGRAM may be left
// out); without --frames, every frame the recorded run showed. The file is
// read by loadKeysFile, after parseArguments.
//
// --video's file name must end in an extension of video_writer.h; --fps
// (for --video only) is a whole number of frames a second from 1 to 70, as a
// video faster than the adapter's 70.09 would only show frames twice.
//
//   capture::Parsed parsed = capture::parseArguments({"flat_demo", "--frames", "0-9"});
//   if (parsed.exit) return support::report(parsed);   // --help, --version or a wrong word
//   if (auto wrong = capture::loadKeysFile(parsed.arguments)) { print *wrong; exit 2 }
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless.h"
#include "pc/keyboard.h"
#include "pc/run.h"
#include "replay/key_script.h"
#include "support/command_line.h"

namespace capture {

inline constexpr int kMaxFrame = 999'999;
inline constexpr int kMaxScale = 12;  // 3840 x 2880

// The file name that stands for standard output.
inline constexpr std::string_view kStandardOutput = "-";

struct Arguments {
  std::string name = "capture";  // the tool's name in its messages: as it was called (demos3d-capture installed)
  const pc::Program* program = nullptr;
  pc::Key startKey = pc::kEnterKey;
  bool startKeyGiven = false;               // --start-key
  std::vector<headless::ScriptedKey> keys;  // by frame; keys of one frame in the order written
  std::string keysFile;                     // --keys-file; empty: none
  int firstFrame = 0;
  int lastFrame = 0;
  bool framesGiven = false;  // --frames
  std::string pngDirectory;  // empty: no PNGs
  int scale = 0;             // --scale N, or 1 for --aspect: PNGs of 320N x 240N; 0: the adapter's 320 x 200
  std::string gifFile;       // empty: no GIF
  std::string textFile;      // empty: no text screen
  std::string videoFile;     // empty: no video
  int videoRate = 0;         // --fps: the video's frames a second; 0: the adapter's own
  int explainFrame = -1;     // --explain; -1: none (or last, until loadKeysFile)
  bool explainLast = false;  // --explain last: the key file's last frame shown
  std::string outDirectory;  // --out
};

// --fps's bounds: below the adapter's rate, so no frame is shown twice.
inline constexpr int kLeastVideoRate = 1;
inline constexpr int kMostVideoRate = 70;

// exit is set for --help and --version, and for a wrong command line.
struct Parsed : support::Outcome {
  Arguments arguments;
};

// The words after the tool's own name, `name`.
Parsed parseArguments(const std::vector<std::string_view>& words, std::string_view name = "capture");

// Reads --keys-file's script into `arguments` (its program, start key, keys,
// and the frames when --frames was not given). Nothing when there is no file
// or it is sound; else one line naming the file and its line.
std::optional<std::string> loadKeysFile(Arguments& arguments);

// One KEY as the command line writes it.
using replay::parseKey;

}  // namespace capture
