// web_host.h - the browser backend: the page's canvas is the PC's screen.
//
//   int code = platform::web::run(distance_demo::program);   // from a call the page started with
//                                                            // Module.ccall(..., {async: true})
//
// The program keeps its blocking loops. The build uses Asyncify, so every
// wait (a retrace poll, a key read with the buffer empty) gives the browser
// its turn through emscripten_sleep for the time left, at least 1 ms, and the
// page stays live while the program "waits".
//
// What the page provides, as Module.pc (see web/pc.js):
//   nextKey()                  -> -1 when nothing is queued, else one packed event from
//                                 the page's keydown handler (kinds below)
//   show(rgba, width, height)  <- a refresh whose picture differs from the last one shown:
//                                 width * height RGBA bytes (alpha 255), valid during the call
//   keyTyped(char, scan, kept) <- every key offered to the keyboard buffer
//
// Time is performance.now() through emscripten_get_now(), counted from the
// start of the run: the adapter's 70.086 Hz refreshes follow the real clock.
#pragma once

#include "platform/run.h"

namespace platform::web {

// A packed event from the page: kind in bits 24..25, value in bits 0..23.
inline constexpr int kEventKindShift = 24;
inline constexpr int kEventValueMask = (1 << kEventKindShift) - 1;
inline constexpr int kEventCharacter = 0;  // value: the Unicode code point the key typed
inline constexpr int kEventScanCode = 1;   // value: the scan code of a key without a character
inline constexpr int kEventBreak = 2;      // Ctrl+Break: end the program with exit code 255

// Runs the program on the page's PC, then shows the screen as the program
// left it; returns the exit code. One run at a time.
int run(const Program& program);

}  // namespace platform::web
