// core.h - how the parts of the PC reach each other (adapter, keyboard,
// console, heap, run time). Not for the system's code, nor for hosts: they
// use pc.h, adapter.h, keyboard.h, heap.h and run.h.
#pragma once

#include <cstdint>

#include "pc/adapter.h"
#include "pc/host.h"
#include "pc/keyboard.h"

namespace pc::core {

// Thrown by exitProgram and caught by runProgram alone, so a run unwinds to
// its start in every backend and the next run starts from a clean machine.
struct ProgramExit {
  int code;
};

// The run's host; outside a run a built-in one whose clock stands still.
Host& host();
bool runActive();

// Adapter. atEntry is the first step of every call to the PC: if a refresh has
// begun that has not been shown yet, the newest such is scanned out and
// presented (older ones were missed, as by a monitor nobody looked at).
// It returns the clock's reading, so the call sees one moment throughout.
std::int64_t atEntry();
// The start of the first refresh not yet shown: when a waiting console
// must look again.
std::int64_t nextRefreshDue();
// The refresh under way at `time`.
std::int64_t refreshAt(std::int64_t time);
void resetAdapter();
TextScreen& textScreenForWriting();
void setCursor(int column, int row);

// Keyboard buffer.
bool keyboardEmpty();
Key takeKey();  // the oldest key; only when !keyboardEmpty()
// Frame `frame`'s key check is being made: the keys first waiting at it are
// in the buffer (tells the run's key listener).
void keyCheckMade(int frame);
// The machine was held at frame `frame`'s key check for `refreshes`
// refreshes (tells the run's key listener).
void pauseMade(int frame, std::int64_t refreshes);
void resetKeyboard();

// Keyboard BIOS (keyboard_bios.h): the Pause key's hold, from the key until a
// key ends it; how long a replay's lasts (-1: until a key), and when it ended.
bool pausePending();
std::int64_t pauseLength();
std::int64_t pauseEndedAt();
void resetKeyboardBios();

// Console: the pending second code of an extended key and the break flag.
void resetConsole();

// Heap: every block is given back, the refusal switch stays as the host set it.
void resetHeap();

// The run-time error report for a failure at `place`, a code address.
[[noreturn]] void runtimeErrorAt(int code, const void* place);

}  // namespace pc::core
