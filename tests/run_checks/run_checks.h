// run_checks.h - a key stream for a whole program on the headless machine,
// and the checks made on every frame it shows. The soak tests and the fuzz
// targets both run their streams through these (key_stream.h makes the fuzz
// targets' streams from bytes).
//
//   reliability::Stream stream{...};            // start key, keys by frame, last frame
//   reliability::RunChecker checker(reliability::Demo::distance, stream);
//   headless::Options options = checker.options();
//   headless::Result result = headless::run(program, options);
//   checker.finish(result);                     // then checker.violations(), checker.counts()
//
// The checker keeps its own model of the keyboard: the BIOS buffer of 15
// entries (a key typed while it is full is dropped) and the console's second
// code of a key without a character. The frame loop reads one character a
// frame, so the model knows which character was acted on between two frames,
// and from that what may have changed: ENTER moves colourBase to the next ramp
// and nothing else, SPACE turns the light 2 degrees about Y, Q and
// A scale it by 0.99 and 1.01, each unless a frame's arithmetic fails at the
// place it gives (light_reach.h; then the light stays exactly where it was),
// R puts it back at its
// start, and every other character changes nothing. The frame after which ESC
// is read is the last one shown.
//
// On every frame: the frame numbers follow on; every pixel is 0 or within the
// ramp in use (colourBase .. colourBase + shadeMax); the light is finite and
// (distance demo) where the frame's arithmetic holds, (flat demo) a unit direction;
// the DAC still holds the palette loaded at the first frame; the heap holds
// exactly the one page. At the end: exit code 0, not stalled, text mode,
// graphics flag cleared, the number of frames the model predicts.
//
// colourBase and the light are read in the frame callback: the frame loop
// draws, copies the page to the screen, and only then polls the keyboard.
// The headless machine shows the frame before that poll and types the
// frame's keys at it, so at the callback colourBase and the light are still
// those the frame was drawn with.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "math3d/math3d.h"
#include "pc/adapter.h"
#include "hosts/headless/headless.h"
#include "pc/keyboard.h"
#include "pc/run.h"

namespace reliability {

enum class Demo { distance, flat };

const pc::Program& programOf(Demo demo);
const char* nameOf(Demo demo);

// What is typed during a run. Keys for one frame are typed in the order given.
struct Stream {
  pc::Key startKey = pc::kEnterKey;
  std::vector<headless::ScriptedKey> keys;
  int lastFrame = -1;  // >= 0: ESC is typed after this frame, behind that frame's keys
};

// Frames a full buffer needs to drain: 15 keys without a character, two reads each.
inline constexpr int kDrainFrames = 2 * pc::kKeyboardBufferEntries;

// The keyboard buffer and the console's pending second code, as the program sees them.
class KeyboardModel {
 public:
  // False when the buffer is full and the key is dropped.
  bool type(pc::Key key);
  bool keyWaiting() const { return pending_.has_value() || !buffer_.empty(); }
  bool full() const { return buffer_.size() == static_cast<std::size_t>(pc::kKeyboardBufferEntries); }
  // Only when keyWaiting().
  std::uint8_t read();

 private:
  std::deque<pc::Key> buffer_;
  std::optional<std::uint8_t> pending_;
};

// How often each kind of event happened in a run: proof that a stream reached
// what it was meant to reach.
struct Counts {
  long frames = 0;
  long keysTyped = 0;
  long keysDropped = 0;      // typed into a full buffer
  long charactersRead = 0;   // by the frame loop
  long rampChanges = 0;
  long turns = 0;
  long nearerMoves = 0;
  long fartherMoves = 0;
  long nearerRefused = 0;    // Q where the arithmetic would fail nearer: the light stayed
  long fartherRefused = 0;   // A where it would fail farther
  long turnsRefused = 0;     // SPACE where it would fail at the turned place
  long resets = 0;
  double nearestSeen = INFINITY;
  double farthestSeen = 0.0;
};

// True when every pixel of the frame (kFrameMemoryBytes of them) is 0 or in
// the 64-colour ramp from `base`, a multiple of 64.
bool frameWithinRamp(const std::uint8_t* pixels, std::uint8_t base);

class RunChecker {
 public:
  // Violations kept in full; later ones are only counted.
  static constexpr std::size_t kKeptViolations = 20;

  RunChecker(Demo demo, Stream stream);

  // Set to abort the process at the first violation, after printing it.
  bool abortOnViolation = false;

  // The headless options for this stream, with this checker as the frame callback.
  // A run that goes on past the frame after which it must have ended is stopped.
  headless::Options options();
  void onFrame(const headless::Frame& frame);
  // After the run: how it ended.
  void finish(const headless::Result& result);

  const std::vector<std::string>& violations() const { return violations_; }
  long violationCount() const { return violationCount_; }
  const Counts& counts() const { return counts_; }

 private:
  void typeKey(pc::Key key);
  void checkState(int number);
  void checkLightMove(int number, const math3d::Point3& light);
  void checkPixels(const headless::Frame& frame);
  void checkDac(const headless::Frame& frame);
  void fail(int frame, const std::string& what);

  Demo demo_;
  Stream stream_;
  KeyboardModel model_;
  std::size_t nextKey_ = 0;
  int nextFrame_ = 0;
  bool ended_ = false;
  std::optional<std::uint8_t> acted_;  // the character read after the previous frame
  math3d::Point3 previousLight_{};
  std::uint8_t previousColourBase_ = 0;
  pc::Dac firstDac_{};
  Counts counts_;
  std::vector<std::string> violations_;
  long violationCount_ = 0;
};

}  // namespace reliability
