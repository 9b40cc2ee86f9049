// frames.h - the program's frames as the keyboard sees them: what recording,
// replaying and measuring a run count by.
//
// A frame is one turn of the program's loop in mode 13h: its page copied to
// the screen right after a retrace, then the key check, the program's test
// for a waiting key (consoleKeyPressed). Both programs make exactly one key
// check a frame, right after the copy, so frame N's key check is the
// (N + 1)-th in mode 13h, and it is the headless machine's frame N too
// (headless.h), whatever refreshes a window missed meanwhile.
//
// A key the keyboard buffer takes is first waiting at the key check of
// frameOfNextKeyCheck(): taken before frame N's test for a key and after
// frame N - 1's, it is frame N's. A replay types frame N's keys at that key
// check (Host::keyCheck), on every host, the headless machine included, and
// meets the buffer as it was: so the run's keys, each with its frame, replay
// the run exactly, keys left waiting across frames and keys a full buffer
// dropped (never taken, never heard of) alike. The run's first key is its
// start key, read by the instruction screen; the keys after it that come
// before frame 0's test are frame 0's.
//
// The core tells the run's host of every key check (Host::keyCheck) and a
// listener of every key taken and every key check; all are called on the
// program's thread.
#pragma once

#include <cstdint>

#include "pc/keyboard.h"

namespace pc {

class KeyListener {
 public:
  virtual ~KeyListener() = default;
  // The buffer took `key`, first waiting at frame `frame`'s key check; `start`
  // for the run's first key, the one the instruction screen reads.
  virtual void keyTaken(Key key, int frame, bool start) = 0;
  // Frame `frame`'s key check is being made, with every key of that frame in
  // the buffer. A key taken after a run's last key check has no frame.
  virtual void keyCheckMade(int /*frame*/) {}
  // The Pause key held the machine at frame `frame`'s key check for
  // `refreshes` refreshes, before that check went on (keyboard_bios.h).
  virtual void pauseMade(int /*frame*/, std::int64_t /*refreshes*/) {}
};

// Set by a backend before runProgram, cleared (nullptr) before the listener goes.
void listenToKeys(KeyListener* listener);

// The frame whose key check comes next: 0 until frame 0's test, N + 1 from
// the end of frame N's.
int frameOfNextKeyCheck();

// The newest frame copied to the screen: N from the start of frame N's key
// check until frame N + 1's; -1 before frame 0's.
int newestFrame();

}  // namespace pc
