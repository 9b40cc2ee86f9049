// host.h - what a backend gives the PC: a clock, a way to wait, input, and a
// place to show the adapter's picture. Every host (hosts/headless, hosts/sdl,
// hosts/web) implements Host; the PC calls it from the program's thread.
//
// The adapter itself lives in the core (adapter.h): it keeps the text screen,
// the frame memory and the DAC, times the retrace from Host::now(), and turns
// whichever mode is active into an RGB picture, so a backend only presents
// pixels and feeds keys into the keyboard buffer (keyboard.h).
#pragma once

#include <cstdint>

namespace pc {

class Host {
 public:
  virtual ~Host() = default;

  // The adapter's clock in nanoseconds since the run started; never goes back.
  // The only source of time for the whole system.
  virtual std::int64_t now() = 0;

  // The program polls the retrace and nothing can change until `deadline`:
  // return once now() >= deadline. A real host sleeps (pumping its events);
  // a virtual clock simply moves there.
  virtual void sleepUntil(std::int64_t deadline) = 0;

  // The program waits for a key with the keyboard buffer empty: return when a
  // key has been typed, a break has been requested, or now() >= deadline.
  virtual void waitForKey(std::int64_t deadline) = 0;

  // Called at every console call: move pending input into the keyboard buffer
  // without waiting.
  virtual void pollInput() = 0;

  // Frame `frame`'s key check (frames.h), after pollInput, before the program
  // tests for a key: a host that replays a run types that frame's keys here.
  virtual void keyCheck(int /*frame*/) {}

  // Called once for each refresh of the adapter that is shown, with its
  // number. A host that shows pixels asks for them with presentedPicture()
  // (adapter.h) during the call; one that never looks costs no scan-out.
  virtual void present(std::int64_t refresh) = 0;
};

}  // namespace pc
