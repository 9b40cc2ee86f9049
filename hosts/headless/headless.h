// headless.h - a PC without a window, for tests and tools.
//
// The clock is virtual: a retrace wait moves it to the next refresh at once,
// so a run takes no longer than its drawing. Keys are typed by script, as a
// window replays one (replay::KeyReplay): the start key at once when the
// program first waits for a key with an empty buffer (the text screen is
// kept as it stands then), and each scripted key at its frame's key check. A
// frame is one refresh shown in mode 13h, which in both programs is one copy
// of the page to the screen, followed by that frame's key check: frame 0 is
// the first after the graphics mode is entered; a scripted pause
// (key_script.h) holds the machine at its frame's key check, the clock
// running on through the refreshes it lasts, none of them a frame.
// Deterministic: the same options give the same bytes, in every build type.
//
//   headless::Options options;
//   options.keys = {{10, pc::kSpaceKey}};
//   options.lastFrame = 359;   // ESC is typed after frame 359
//   options.onFrame = [&](const headless::Frame& frame) { ... };
//   headless::Result result = headless::run(program, options);
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/adapter.h"
#include "replay/key_script.h"
#include "pc/keyboard.h"
#include "pc/run.h"

namespace headless {

// A key typed after its frame was shown, at that frame's key check (frames.h).
using ScriptedKey = replay::FrameKey;

struct Frame {
  int number;                               // 0 for the first frame in mode 13h
  const std::uint8_t* pixels;               // the frame memory, kFrameMemoryBytes bytes
  const pc::Dac* dac;                           // the DAC as it stands
  // The adapter's refresh it is first shown at, counted from the run's
  // start: one after the last frame's, or more when a pause held that one.
  std::int64_t refresh;
};

// Keys still waiting in the buffer delay the last one by at most a full
// buffer's worth of frames (15 keys, two frames each for keys without a
// character); a run going on this long after its script has stalled.
inline constexpr int kFramesAfterScript = 1000;
inline constexpr int kUnscriptedFrameLimit = 1'000'000;
// Calls to the PC without a new refresh after which a run is stopped: the
// clock moves only when the program waits, so it polls for what never comes.
inline constexpr int kCallsWithoutARefresh = 1'000'000;

struct Options {
  pc::Key startKey = pc::kEnterKey;      // typed at the first wait for a key
  std::vector<ScriptedKey> keys;     // in the order typed; several for one frame wait in the buffer
  int lastFrame = -1;                // >= 0: ESC is typed after this frame
  // A run still going after this many frames is stopped (Result::stalled).
  // Below 0, the default: kFramesAfterScript frames after the script's last
  // key (lastFrame's ESC included), or kUnscriptedFrameLimit with no script.
  int frameLimit = -1;
  bool refuseHeap = false;           // the heap refuses every request
  std::function<void(const Frame&)> onFrame;  // after every frame is shown
};

struct Result {
  int exitCode = 0;             // the program's exit code; -1 when stalled
  bool stalled = false;         // it waited for a key no script would type, passed frameLimit, or
                                // made kCallsWithoutARefresh calls with the clock standing still
  std::uint8_t finalMode = 0;   // the video mode when the program ended
  int frames = 0;               // frames shown in mode 13h
  pc::TextScreen instructionScreen{};  // the text screen at the first wait for a key
  pc::TextScreen finalScreen{};        // the text screen when the program ended
};

// One run of the program on a fresh machine. The heap's refusal switch is
// set for the run and cleared after it.
Result run(const pc::Program& program, const Options& options);

// The 25 rows of a text screen as UTF-8, trailing spaces trimmed.
std::vector<std::string> textLines(const pc::TextScreen& screen);

}  // namespace headless
