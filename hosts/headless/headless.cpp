// The headless machine: a virtual clock, scripted keys, frames handed to the
// caller as they are shown.
#include "hosts/headless/headless.h"

#include <algorithm>

#include "support/cp437.h"
#include "pc/heap.h"
#include "pc/host.h"
#include "pc/keyboard_bios.h"
#include "pc/pc.h"
#include "support/utf8.h"

namespace headless {

using pc::Key;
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
using pc::typeKey;
using pc::videoMode;
using support::appendUtf8;
using support::cp437ToUnicode;

namespace {

// Not an exit code a program can give (those are 0..255): the run was stopped.
constexpr int kStalledExitCode = -1;
constexpr Key kEscKey{27, 0x01};

class HeadlessHost final : public pc::Host {
 public:
  HeadlessHost(const Options& options, Result& result) : options_(options), result_(result) {
    // Keys are typed frame by frame; those for one frame in the order given.
    script_ = options.keys;
    std::stable_sort(script_.begin(), script_.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
    frameLimit_ = options.frameLimit;
    if (frameLimit_ < 0) {
      const int lastKey = std::max(options.lastFrame, script_.empty() ? -1 : script_.back().frame);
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

  void waitForKey(std::int64_t) override {
    if (!startKeyTyped_) {
      // The program waits at its instruction screen: keep it and type the
      // start key at once, without moving the clock, so no refresh in mode 13h
      // can be shown before the program's first copy to the screen.
      result_.instructionScreen = textScreen();
      startKeyTyped_ = true;
      typeKey(options_.startKey);
      return;
    }
    stall();
  }

  void pollInput() override {}

  void present(std::int64_t) override {
    callsSinceRefresh_ = 0;
    // A Pause key's hold shows the same frame refresh after refresh.
    if (videoMode() != kModeGraphics || pc::pauseHeld()) return;
    const int number = result_.frames;
    if (number >= frameLimit_) stall();
    result_.frames = number + 1;
    if (options_.onFrame) options_.onFrame(Frame{number, frameMemoryBytes(), &dac()});
    for (; next_ < script_.size() && script_[next_].frame <= number; ++next_) {
      if (script_[next_].frame != number) continue;
      if (script_[next_].pauseRefreshes >= 0) {
        pc::typePause(script_[next_].pauseRefreshes);  // held at this frame's key check
      } else {
        typeKey(script_[next_].key);  // a full buffer drops it, as the BIOS did
      }
    }
    if (number == options_.lastFrame) typeKey(kEscKey);
  }

 private:
  [[noreturn]] void stall() {
    result_.stalled = true;
    exitProgram(kStalledExitCode);
  }

  const Options& options_;
  Result& result_;
  std::vector<ScriptedKey> script_;
  std::size_t next_ = 0;
  int frameLimit_ = 0;
  int callsSinceRefresh_ = 0;
  std::int64_t now_ = 0;
  bool startKeyTyped_ = false;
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
