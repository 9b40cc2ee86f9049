// sdl_display_clock.h - the display's vertical blanks, as the X server sees them.
//
// The X server's Present extension tells a client the moment of each blank
// of the display a window is on (an MSC and its time, CLOCK_MONOTONIC in
// microseconds), when asked one blank ahead each time. The clock keeps a
// connection of its own to the window's server, so asking and answering
// never mix with SDL's events, and returns the blanks as they come. Xvfb
// answers too, with blanks of its own at 60 Hz.
//
//   sdl::DisplayClock clock;
//   if (clock.start(window)) ...
//   for (std::int64_t blank : clock.blanks()) ...   // since the last call, oldest first
//   clock.nextBlank();                              // when the next one is due, to wake for it
//
// Nothing on another video driver (Wayland has no such clock through SDL 2),
// nor in a build without X11 (Windows: sdl_display_clock_absent.cpp):
// start() is false there, and unavailable() says why in a few words.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

struct _XDisplay;  // Xlib's Display, without Xlib's header here

namespace sdl {

class DisplayClock {
 public:
  DisplayClock() = default;
  ~DisplayClock();
  DisplayClock(const DisplayClock&) = delete;
  DisplayClock& operator=(const DisplayClock&) = delete;

  // Starts following the blanks of `window`'s display; false where it cannot.
  bool start(SDL_Window* window);
  bool running() const { return display_ != nullptr; }
  // Why there is none where start() fails, for the user's line.
  static const char* unavailable();

  // The blanks reported since the last call, in CLOCK_MONOTONIC nanoseconds.
  std::vector<std::int64_t> blanks();

  // When the next blank is due (the last one and the interval between the
  // last two), -1 before two are known.
  std::int64_t nextBlank() const;

 private:
  void askForNext(std::uint64_t msc);

  ::_XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  int opcode_ = 0;
  std::uint32_t serial_ = 0;
  std::int64_t last_ = -1;
  std::int64_t interval_ = -1;
};

}  // namespace sdl
