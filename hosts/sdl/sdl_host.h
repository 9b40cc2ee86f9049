// sdl_host.h - the desktop PC: one window is its screen for the whole run.
//
//   int main(int argc, char** argv) { return sdl::run(distance_demo::program, argc, argv, icon, "Distance Shading Demo"); }
//
// run reads the command line (sdl_options.h: --fullscreen, --window, --record,
// --replay, -h or --help, --version; the program itself reads none), opens a window titled with the
// program's menu name at the size it asks for or one chosen from the desktop
// (sdl_screen.h), with the program's icon, runs the program on it
// (pc::runProgram) and returns its exit code; the window is gone when
// run returns. Text mode and mode 13h are both shown at 4:3, sharp, with
// black bars when the window has another shape. Keys reach the keyboard
// BIOS (sdl_keys.h, pc/keyboard_bios.h), which buffers them as it gave them
// and holds the program on Pause while the window goes on answering.
// Alt+Enter toggles desktop full screen; Print Screen and F12 save the
// adapter's picture as a PNG (sdl_screenshot.h) and name the file on
// standard error and, for two seconds, in the title. Closing the window,
// Ctrl+Break, SIGINT, SIGTERM and SIGHUP (on Windows: the console's Ctrl+C,
// Ctrl+Break and close; sdl_system.h) request a break (exit code 255 at the
// program's next console call, a pause's end included).
//
// --record FILE writes every key the buffer takes, and every pause, to FILE
// as a key script (replay/key_script.h), a line as each comes, and end:N when the run
// ends; a write to it that fails (a full disk, a pipe whose reader has
// gone) gives one line on standard error and the run goes on without it.
// --replay FILE types a key script's keys instead, by the replay's rules
// (replay::KeyReplay): its start key once the instruction screen has been
// shown for a second, each frame's keys at that frame's key check
// (frames.h), so the run is the recorded one, frame for frame, at the
// adapter's pace. The user's keys are not typed until the script is done,
// except ESC, which ends the replay and, once read, the program; after the
// script the user's keys count again.
//
// On Windows, where the programs are GUI executables, standard output and
// error reach the user as sdl_system.h's connectUserMessages says: where
// they lead, else the console the program was started from, else a message box.
//
// -h, --help and --version print on standard output and return 0; a bad command
// line or a --replay file that is not a sound key script for this program
// gives one line on standard error and returns 2, a --record file that cannot
// be made returns 1; none opens a window.
//
// Time is the real monotonic clock; the frames are paced by the adapter's
// 70.086 Hz refresh, not by the display's vsync.
//
// Without a display (SDL cannot start its video, or, with SDL_VIDEODRIVER
// unset, finds only its invisible drivers) run writes one line on standard
// error, "<program>: cannot open a window: <reason>", and returns 1.
//
// For measuring and tests, from the environment: DEMOS_PRESENT_LOG=path logs
// every picture drawn (sdl_present_log.h), DEMOS_FRAME_LOG=path every frame
// with its picture's digest, every key taken and every picture shown
// (sdl_frame_log.h); DEMOS_SCALER=renderer or cpu holds the window to one way
// of scaling. None changes anything else.
#pragma once

#include "pc/run.h"
#include "hosts/sdl/sdl_screen.h"

namespace sdl {

// `title` is the window's title, the program's name in the desktop's menus
// ("Distance Shading Demo"); null for the program's own name.
int run(const pc::Program& program, int argc, char** argv, const Icon& icon = {}, const char* title = nullptr);

}  // namespace sdl
