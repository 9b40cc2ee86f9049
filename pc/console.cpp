// The text console: output at the cursor of the adapter's text screen, input
// from the keyboard buffer, and the break request.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "pc/core.h"
#include "pc/frames.h"
#include "pc/keyboard_bios.h"
#include "pc/pc.h"
#include "pc/run.h"

namespace pc {

namespace {

// Set from signal handlers and other threads, read by the program's thread.
std::atomic<bool> breakRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "requestBreak must be async-signal-safe");

// The second code of an extended key, read after its 0.
int pendingScanCode = -1;

// The frames by their key checks (frames.h).
int nextKeyCheck = 0;
int newest = -1;

// The program stands still in a Pause key's hold.
bool holding = false;

// What every console call does first: a break ends the program here; then
// the screen is brought up to date and the host's input taken in.
void beginConsoleCall() {
  if (breakRequested.load()) exitProgram(255);
  core::atEntry();
  core::host().pollInput();
}

// The Pause key held the machine inside the keyboard interrupt until the
// next key. Here the program stops at its next console call, in mode 13h at
// its next frame's key check (`frame`; -1 elsewhere), and waits for the key
// that ends the hold, or a replay's hold to run out, or a break. The adapter
// keeps showing its screen meanwhile and the host keeps taking its events.
void holdWhilePaused(int frame) {
  if (!core::pausePending()) return;
  holding = true;
  const std::int64_t began = core::refreshAt(core::atEntry());
  const std::int64_t length = core::pauseLength();
  const std::int64_t end = length >= 0 ? refreshStart(began + length) : 0;
  std::int64_t ended = -1;
  while (core::pausePending() && !breakRequested.load()) {
    const std::int64_t time = core::atEntry();
    if (length >= 0 && time >= end) {
      ended = end;
      endPause();
      break;
    }
    if (length >= 0) {
      core::host().sleepUntil(std::min(end, core::nextRefreshDue()));
    } else {
      core::host().waitForKey(core::nextRefreshDue());
    }
  }
  endPause();  // a break ends it too
  if (ended < 0) ended = core::pauseEndedAt();
  holding = false;
  if (frame >= 0) core::pauseMade(frame, core::refreshAt(ended) - began);
  if (breakRequested.load()) exitProgram(255);
}

// Every console call but a frame's key check holds for a Pause key in text
// mode; in mode 13h the machine holds only at a key check, so a recorded run
// replays its holds at the same frames.
void holdOutsideAKeyCheck() {
  if (videoMode() != kModeGraphics) holdWhilePaused(-1);
}

void lineFeed() {
  int row = cursorRow() + 1;
  if (row == kTextRows) {
    TextScreen& screen = core::textScreenForWriting();
    std::memmove(screen.data(), screen.data() + kTextColumns, sizeof(TextCell) * kTextColumns * (kTextRows - 1));
    for (int column = 0; column < kTextColumns; ++column) {
      screen[static_cast<std::size_t>((kTextRows - 1) * kTextColumns + column)] = TextCell{' ', 0x07};
    }
    row = kTextRows - 1;
  }
  core::setCursor(0, row);
}

}  // namespace

void requestBreak() { breakRequested.store(true); }

void startConsole() {
  beginConsoleCall();
  holdOutsideAKeyCheck();
  if (videoMode() != kModeText) setVideoMode(kModeText);
}

void consoleClear() {
  beginConsoleCall();
  holdOutsideAKeyCheck();
  core::textScreenForWriting().fill(TextCell{' ', 0x07});
  core::setCursor(0, 0);
}

void consoleWriteLine(std::string_view cp437) {
  beginConsoleCall();
  holdOutsideAKeyCheck();
  // Every byte is a glyph, control codes included; the cursor wraps to the
  // next line after the last column, scrolling the screen at the bottom.
  for (const char byte : cp437) {
    TextCell& cell =
        core::textScreenForWriting()[static_cast<std::size_t>(cursorRow() * kTextColumns + cursorColumn())];
    cell = TextCell{static_cast<std::uint8_t>(byte), 0x07};
    if (cursorColumn() + 1 == kTextColumns) {
      lineFeed();
    } else {
      core::setCursor(cursorColumn() + 1, cursorRow());
    }
  }
  lineFeed();
}

bool consoleKeyPressed() {
  // In mode 13h this is a frame's key check, made right after its copy.
  const bool keyCheck = videoMode() == kModeGraphics;
  const int frame = nextKeyCheck;
  if (keyCheck) newest = frame;
  beginConsoleCall();
  if (keyCheck) {
    core::host().keyCheck(frame);  // a replay types the frame's keys here
    holdWhilePaused(frame);
    core::keyCheckMade(frame);
  } else {
    holdWhilePaused(-1);
  }
  const bool waiting = pendingScanCode >= 0 || !core::keyboardEmpty();
  if (keyCheck) nextKeyCheck = frame + 1;
  return waiting;
}

std::uint8_t consoleReadKey() {
  for (;;) {
    beginConsoleCall();
    holdOutsideAKeyCheck();
    if (pendingScanCode >= 0) {
      const auto scanCode = static_cast<std::uint8_t>(pendingScanCode);
      pendingScanCode = -1;
      return scanCode;
    }
    if (!core::keyboardEmpty()) {
      const Key key = core::takeKey();
      if (key.character == 0) pendingScanCode = key.scanCode;
      return key.character;
    }
    // Wake for the next refresh at the latest, so the screen (the cursor's
    // blink) keeps being shown while the program waits.
    core::host().waitForKey(core::nextRefreshDue());
  }
}

namespace core {

void resetConsole() {
  holding = false;
  pendingScanCode = -1;
  nextKeyCheck = 0;
  newest = -1;
  breakRequested.store(false);
}

}  // namespace core

int frameOfNextKeyCheck() { return nextKeyCheck; }

bool pauseHeld() { return holding; }

int newestFrame() { return newest; }

}  // namespace pc
