// key_script.h - keys by frame: the notation `capture --keys` reads, and the
// file a recorded run is kept in, read back by `capture --keys-file` and the
// desktop programs' --replay.
//
// A KEY is ENTER, SPACE, ESC, one printable ASCII character (! to ~), chr:N
// (the character of code N, 0..255, on its key of a US keyboard) or ext:N (a
// key without a character, scan code N, 0..255); the names and prefixes may
// be written in any case. FRAME:KEY is a key typed after frame FRAME was
// shown, before that frame's key check (frames.h): it shows from frame
// FRAME + 1 on.
//
// FRAME:PAUSE:N is the Pause key (keyboard_bios.h): the machine held at
// frame FRAME's key check for N refreshes of the adapter (70.086 a second),
// until a key, which the BIOS threw away, ended the hold. Keys of the same
// frame, before or after it, wait in the buffer as typed.
//
// The file is text, one item a line:
//
//   demos-key-script 1 distance_demo    the header: the format's version, the program (printable ASCII)
//   start:ENTER                         the key the instruction screen reads (ENTER when absent)
//   0:SPACE                             the keys in the order the keyboard buffer took
//   12:ext:81                           them, frames never going back; several may
//   12:q                                share a frame, and wait in the buffer as typed
//   300:PAUSE:140                       held for two seconds at frame 300's key check
//   840:ESC
//   end:841                             the run ended before frame 841's key check
//
// end:N, when present, is the last item: frames 0 to N - 1 were shown. A
// recording that was killed has none and ends with its last key. Blank lines
// and lines beginning with # are skipped, and blanks around an item.
//
//   const replay::ScriptRead read = replay::readKeyScript("run.keys", "distance_demo");
//   if (!read.ok) { print read.error; exit 2 }   // "run.keys:3: frame 2 comes after frame 7 ..."
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace replay {

inline constexpr int kKeyScriptVersion = 1;
inline constexpr std::string_view kKeyScriptMagic = "demos-key-script";
inline constexpr int kLargestScriptFrame = 999'999'999;

struct FrameKey {
  int frame;  // typed after this frame was shown, before its key check
  pc::Key key;
  // 0 or more: not a key but the Pause key, holding the machine at the
  // frame's key check for this many refreshes (PAUSE:N; `key` unused).
  int pauseRefreshes = -1;
};

struct KeyScript {
  std::string program;          // the header's program
  std::optional<pc::Key> startKey;  // start:KEY
  std::vector<FrameKey> keys;   // in the order typed, frames never going back
  std::optional<int> end;       // end:N: the run ended before frame N's key check

  // The last frame the recorded run showed: end - 1, else the last key's
  // frame; -1 when neither says.
  int lastFrameShown() const;
  // The last frame at whose key check the script types keys: end, else the
  // last key's frame; -1 when it types none after the start key.
  int lastKeyCheck() const;
};

// One KEY; nothing when the notation has no such key.
std::optional<pc::Key> parseKey(std::string_view text);
// A key as the notation writes it: ENTER, SPACE, ESC, the character itself
// (but the comma, which separates --keys tokens), chr:N or ext:N. parseKey
// gives the key back, the scan code of a key with a character being its US one.
std::string keyName(pc::Key key);
// A FRAME: a decimal number of digits only (no sign, no blanks), at most `largestFrame`.
std::optional<int> parseFrame(std::string_view text, int largestFrame = kLargestScriptFrame);
// One FRAME:KEY or FRAME:PAUSE:N item.
std::optional<FrameKey> parseFrameKey(std::string_view text, int largestFrame = kLargestScriptFrame);
// PAUSE:N: its N, at most kLargestPause; nothing for anything else.
inline constexpr int kLargestPause = 999'999'999;
std::optional<int> parsePause(std::string_view text);
// "PAUSE:N"
std::string pauseName(int refreshes);
// What parseKey takes, for messages.
inline constexpr std::string_view kKeyNotation = "ENTER, SPACE, ESC, a printable character, chr:N or ext:N";

// "demos-key-script 1 PROGRAM\n"
std::string keyScriptHeader(std::string_view program);

struct ScriptRead {
  bool ok = false;
  KeyScript script;
  std::string error;  // one line without its line break: "NAME:LINE: what is wrong", or "NAME: ..."
};

// The text of a key script; `name` stands for it in the errors. A header
// naming another program than `program` is an error (an empty `program`
// takes any).
ScriptRead parseKeyScript(std::string_view text, std::string_view name, std::string_view program);
// The file at `path`, read whole; its path names it in the errors.
ScriptRead readKeyScript(const std::string& path, std::string_view program);

}  // namespace replay
