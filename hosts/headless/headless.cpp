// The headless machine: a virtual clock, scripted keys, frames handed to the
// caller as they are shown.
#include "hosts/headless/headless.h"

#include <algorithm>

#include "pc/heap.h"
#include "pc/host.h"
#include "pc/keyboard_bios.h"
#include "pc/pc.h"
#include "replay/key_record.h"
#include "support/cp437.h"
#include "support/utf8.h"

namespace headless {

using pc::Program;
using pc::TextScreen;
using pc::dac;
using pc::exitProgram;
using pc::frameMemoryBytes;
using pc::kModeGraphics;
using pc::kTextColumns;
using pc::kTextRows;
using pc::runProgram;
using pc::setHeapRefused;
using pc::textScreen;
using pc::videoMode;
using support::appendUtf8;
using support::cp437ToUnicode;

namespace {

// Not an exit code a program can give (those are 0..255): the run was stopped.
constexpr int kStalledExitCode = -1;

// The options' keys as a script: by frame, those of one frame in the order
// given, lastFrame's ESC behind that frame's keys.
replay::KeyScript scriptOf(const Options& options) {
  replay::KeyScript script;
  script.startKey = options.startKey;
  script.keys = options.keys;
  if (options.lastFrame >= 0) script.keys.push_back({options.lastFrame, pc::kEscKey});
  std::stable_sort(script.keys.begin(), script.keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
  return script;
}

class HeadlessHost final : public pc::Host {
 public:
  // The clock stands still while the program waits for its start key, so
  // it is typed at once: no refresh in mode 13h can be shown before the
  // program's first copy to the screen.
  HeadlessHost(const Options& options, Result& result)
      : options_(options), result_(result), replay_(scriptOf(options), 0) {
    frameLimit_ = options.frameLimit;
    if (frameLimit_ < 0) {
      int lastKey = options.lastFrame;
      for (const ScriptedKey& key : options.keys) lastKey = std::max(lastKey, key.frame);
      frameLimit_ = lastKey >= 0 ? lastKey + kFramesAfterScript : kUnscriptedFrameLimit;
    }
  }

  // A program that keeps calling without the clock reaching a new refresh
  // polls for something that never comes (time moves only when it sleeps).
  std::int64_t now() override {
    if (++callsSinceRefresh_ > kCallsWithoutARefresh) stall();
    return now_;
  }

  // Nothing happens while the program waits, so time jumps to the deadline.
  void sleepUntil(std::int64_t deadline) override { now_ = std::max(now_, deadline); }

  void waitForKey(std::int64_t deadline) override {
    if (!replay_.startKeyDue()) stall();
    // The program waits at its instruction screen: keep it, and the start key is typed.
    result_.instructionScreen = textScreen();
    replay_.waitForKey(now_, deadline);
  }

  void pollInput() override {}

  void keyCheck(int frame) override { replay_.keyCheck(frame); }

  void present(std::int64_t refresh) override {
    callsSinceRefresh_ = 0;
    // A Pause key's hold shows the same frame refresh after refresh.
    if (videoMode() != kModeGraphics || pc::pauseHeld()) return;
    const int number = result_.frames;
    if (number >= frameLimit_) stall();
    result_.frames = number + 1;
    if (options_.onFrame) options_.onFrame(Frame{number, frameMemoryBytes(), &dac(), refresh});
  }

 private:
  [[noreturn]] void stall() {
    result_.stalled = true;
    exitProgram(kStalledExitCode);
  }

  const Options& options_;
  Result& result_;
  replay::KeyReplay replay_;
  int frameLimit_ = 0;
  int callsSinceRefresh_ = 0;
  std::int64_t now_ = 0;
};

}  // namespace

Result run(const Program& program, const Options& options) {
  Result result;
  HeadlessHost host(options, result);
  setHeapRefused(options.refuseHeap);
  struct ClearRefusal {
    ~ClearRefusal() { setHeapRefused(false); }
  } clearRefusal;
  const int code = runProgram(host, program);
  result.exitCode = result.stalled ? kStalledExitCode : code;
  result.finalMode = videoMode();
  result.finalScreen = textScreen();
  return result;
}

std::vector<std::string> textLines(const TextScreen& screen) {
  std::vector<std::string> lines;
  for (int row = 0; row < kTextRows; ++row) {
    std::string line;
    for (int column = 0; column < kTextColumns; ++column) {
      const std::uint8_t code = screen[static_cast<std::size_t>(row * kTextColumns + column)].character;
      appendUtf8(line, code == 0 ? U' ' : cp437ToUnicode(code));  // 00h shows blank
    }
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace headless
