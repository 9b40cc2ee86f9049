// sdl_system.h - what the desktop host needs of the operating system around
// its window; the build takes sdl_system_posix.cpp or sdl_system_windows.cpp.
//
//   sdl::system::connectUserMessages(program.name);   // first thing in a run
//   const sdl::system::BreakRequests breaks;           // for the run's length
//   ... if (sdl::system::BreakRequests::pending()) pc::requestBreak();
//   ... sdl::system::awaitWindow(screen, milliseconds); // between refreshes
#pragma once

#include "hosts/sdl/sdl_screen.h"

namespace sdl::system {

// A break requested from outside the window while it lives: SIGINT, SIGTERM
// and SIGHUP (the terminal or the session it was started from has gone) on
// POSIX, where SIGPIPE is ignored too (a write to a pipe whose
// reader has gone fails with EPIPE and is reported like any other); Ctrl+C,
// Ctrl+Break and closing the console on Windows, and Ctrl+Break typed in
// the window there (which SDL would report as another key). Each calls
// pc::requestBreak() and leaves pending() true, so a request that came
// before the run began (while the window opened) is made again from the
// host's calls. The previous handlers come back when it is destroyed.
class BreakRequests {
 public:
  BreakRequests();
  ~BreakRequests();
  BreakRequests(const BreakRequests&) = delete;
  BreakRequests& operator=(const BreakRequests&) = delete;
  static bool pending();
};

enum class Woken {
  kEarly,       // the window has something to read, or a break was requested
  kTimedOut,    // the time passed with neither
  kCannotWait,  // nothing here to wait on: the caller looks again shortly
};

// Waits up to `milliseconds` for the window's events or a break request. On
// POSIX: poll on the display connection itself (Screen::eventDescriptor(),
// X11's or Wayland's), which a signal also ends, not SDL's wait, which wakes
// a window by a message of its own that can reach it after it is gone
// (kCannotWait where there is no descriptor). On Windows: the thread's
// message queue, where the window's input and messages arrive, and the
// console's break events.
Woken awaitWindow(const Screen& screen, int milliseconds);

// The frame the system draws around `window`, which is made but not yet
// shown. POSIX: none known (all 0), the window manager adds its own once the
// window is mapped and places it with it. Windows: the title bar and the
// borders SDL's window has, by SDL_GetWindowBordersSize.
WindowFrame windowFrame(SDL_Window* window);

// Standard error held back while SDL looks for a display, and passed on only
// if the window opens: without a display, the one line of our own is all that
// is written (POSIX, where the Wayland client library complains when
// XDG_RUNTIME_DIR is unset; Windows' drivers write nothing, and nothing is held).
class HeldStandardError {
 public:
  HeldStandardError();
  ~HeldStandardError() { release(false); }
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;
  void release(bool passOn);

 private:
  void* held_ = nullptr;
  int saved_ = -1;
};

// Where what the program prints (--help, --version, a bad command line, a
// window that cannot open, a run-time error, a saved screenshot) reaches its
// user; called first in a run. On POSIX: standard output and error, as they
// are, and nothing to do. On Windows, where the programs are GUI executables
// with no console of their own: standard output and error where they lead
// somewhere (a file, a pipe, a console they were given); else the console of
// the program that started this one (a command prompt), attached to; else,
// with neither, everything printed is shown in one message box when the run
// ends, titled with the program's name, with an error's icon for an exit
// code other than 0. (For that the run is a child process of this one,
// whose output goes to a file, and the call ends the process once the box
// is answered, with the child's exit code.)
void connectUserMessages(const char* title);

}  // namespace sdl::system
