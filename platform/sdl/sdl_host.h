// sdl_host.h - the desktop PC: one window is its screen for the whole run.
//
//   int main() { return platform::sdl::run(distance_demo::program); }
//
// run opens a 960 x 720 window titled with the program's name, runs the
// program on it (platform::runProgram) and returns its exit code; the window
// is gone when run returns. Text mode and mode 13h are both shown at 4:3,
// crisp, with black bars when the window has another shape; Alt+Enter toggles
// desktop full screen. Keys reach the keyboard buffer as the BIOS gave them.
// Closing the window, Ctrl+Break, SIGINT and SIGTERM request a break (exit
// code 255 at the program's next console call).
//
// Time is the real monotonic clock; the frames are paced by the adapter's
// 70.086 Hz refresh, not by the display's vsync.
//
// Without a display (SDL cannot start its video, or, with SDL_VIDEODRIVER
// unset, finds only its invisible drivers) run writes one line on standard
// error, "<program>: cannot open a window: <reason>", and returns 1.
//
// With DEMOS_PRESENT_LOG=path in the environment, every frame drawn in the
// window is logged and the log written to `path` at the end of the run, one
// line a frame: "<begun> <shown> <refresh> <width> <height>", the first two in
// CLOCK_MONOTONIC nanoseconds: when the refresh's picture was handed to the
// window, and when it had gone to the display server. It is for measuring the
// pacing and changes nothing else.
#pragma once

#include "platform/run.h"

namespace platform::sdl {

int run(const Program& program);

}  // namespace platform::sdl
