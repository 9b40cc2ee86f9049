// web_host.h - the browser backend: the page's canvas is the PC's screen.
//
//   int code = web::run(distance_demo::program, script);   // from a call the page started with
//                                                                    // Module.ccall(..., {async: true})
//
// The program keeps its blocking loops. The build uses Asyncify, so every
// wait (a retrace poll, a key read with the buffer empty) gives the browser
// its turn through emscripten_sleep for the time left, at least 1 ms, and the
// page stays live while the program "waits".
//
// What the page provides, as Module.pc (see hosts/web/pc.js):
//   defineKey(name, event)     <- at the start of every run, once for each named key of
//                                 kNamedKeys: the packed event the key's DOM name stands for
//   nextKey()                  -> -1 when nothing is queued, else one packed event from
//                                 the page's keys (kinds below)
//   show(rgba, width, height, frame)
//                              <- a refresh whose picture differs from the last one shown:
//                                 width * height RGBA bytes (alpha 255), valid during the
//                                 call; the frame it shows (frames.h), -1 for a text screen
//   keyTyped(char, scan, kept, frame)
//                              <- every key of the page's offered to the keyboard buffer;
//                                 the frame whose key check it waits for
//   record(text)               <- the run's key script (key_script.h), line by line as the
//                                 buffer takes each key (its own and a replay's), each call
//                                 whole lines: the header at the start, end:N at the end
//   replayRefused(message)     <- the replay's link or script is not sound: one line,
//                                 replay::kUnreadableLink or "replay:LINE: what"; the
//                                 program does not start
//   replayOver()               <- the replay has typed its last key: the page's keys count again
//   consoleText(text)          <- the text screen's words when they change: its rows as lines,
//                                 trailing blanks and blank rows left out; '' in graphics mode
//   held(holding, frame)       <- the Pause key's hold has begun (holding true) or ended, told
//                                 at the first refresh after; the frame on the screen meanwhile
//                                 (frames.h), -1 for a text screen
//   videoFrame(rgba, width, height, refresh)
//                              <- during replayForVideo only: a frame, sharp-scaled to width x
//                                 height RGBA bytes valid during the call, and the refresh it
//                                 is first shown at; the run goes on once its promise settles
//
// A replay (a key script, empty for none: for run, the page's link to one,
// replay/replay_link.h) types its start key once the instruction screen has
// been shown for a second and each frame's keys at that frame's key check,
// as the desktop's --replay does (both keep replay::KeyReplay's rules);
// meanwhile the page's keys are not typed, but for Esc, which ends the
// replay and, once read, the program.
//
// Time is performance.now() through emscripten_get_now(), counted from the
// start of the run: the adapter's 70.086 Hz refreshes follow the real clock.
#pragma once

#include <string_view>

#include "pc/keyboard.h"
#include "pc/keyboard_bios.h"
#include "pc/run.h"

namespace web {

// A packed event from the page: kind in bits 24..25, value in bits 0..23.
inline constexpr int kEventKindShift = 24;
inline constexpr int kEventValueMask = (1 << kEventKindShift) - 1;
inline constexpr int kEventCharacter = 0;  // value: the Unicode code point the key typed
inline constexpr int kEventKey = 1;        // value: a key of the PC's keyboard (keyboard_bios.h) in bits
                                           // 0..15, bit 16 with Shift, bit 17 with Ctrl
inline constexpr int kEventBreak = 2;      // Ctrl+Break: end the program with exit code 255
inline constexpr int kEventShift = 1 << 16;
inline constexpr int kEventCtrl = 1 << 17;

constexpr int characterEvent(char32_t character) { return static_cast<int>(character); }
constexpr int keyEvent(pc::PhysicalKey key, int shifts = 0) {
  return kEventKey << kEventKindShift | shifts | static_cast<int>(key);
}
inline constexpr int kBreakEvent = kEventBreak << kEventKindShift;

// The page's named keys (KeyboardEvent.key, "Ctrl+" or "Shift+" before it
// when that is part of the key) and the key of the PC's keyboard each is,
// which its BIOS translates as it did (Shift+F7 0 then 90, Pause holds the
// program). Left out on purpose, they stay the browser's: Tab (it moves the
// page's focus), F5 and Shift+F5 (reload), F11 (full screen), F12 (the
// developer tools), and every Ctrl, Alt or Meta combination but Ctrl+Break
// (pc.js). Every other key whose name is one character types that
// character.
struct NamedKey {
  const char* name;
  int event;
};
inline constexpr NamedKey kNamedKeys[] = {
    {"Enter", keyEvent(pc::PhysicalKey::kEnter)}, {"Escape", keyEvent(pc::PhysicalKey::kEsc)},
    {"Backspace", keyEvent(pc::PhysicalKey::kBackspace)}, {"F1", keyEvent(pc::PhysicalKey::kF1)},
    {"F2", keyEvent(pc::PhysicalKey::kF2)}, {"F3", keyEvent(pc::PhysicalKey::kF3)},
    {"F4", keyEvent(pc::PhysicalKey::kF4)}, {"F6", keyEvent(pc::PhysicalKey::kF6)}, {"F7", keyEvent(pc::PhysicalKey::kF7)},
    {"F8", keyEvent(pc::PhysicalKey::kF8)}, {"F9", keyEvent(pc::PhysicalKey::kF9)},
    {"F10", keyEvent(pc::PhysicalKey::kF10)}, {"Shift+F1", keyEvent(pc::PhysicalKey::kF1, kEventShift)},
    {"Shift+F2", keyEvent(pc::PhysicalKey::kF2, kEventShift)},
    {"Shift+F3", keyEvent(pc::PhysicalKey::kF3, kEventShift)},
    {"Shift+F4", keyEvent(pc::PhysicalKey::kF4, kEventShift)},
    {"Shift+F6", keyEvent(pc::PhysicalKey::kF6, kEventShift)},
    {"Shift+F7", keyEvent(pc::PhysicalKey::kF7, kEventShift)},
    {"Shift+F8", keyEvent(pc::PhysicalKey::kF8, kEventShift)},
    {"Shift+F9", keyEvent(pc::PhysicalKey::kF9, kEventShift)},
    {"Shift+F10", keyEvent(pc::PhysicalKey::kF10, kEventShift)}, {"Home", keyEvent(pc::PhysicalKey::kHome)},
    {"ArrowUp", keyEvent(pc::PhysicalKey::kUp)}, {"PageUp", keyEvent(pc::PhysicalKey::kPageUp)},
    {"ArrowLeft", keyEvent(pc::PhysicalKey::kLeft)}, {"ArrowRight", keyEvent(pc::PhysicalKey::kRight)},
    {"End", keyEvent(pc::PhysicalKey::kEnd)}, {"ArrowDown", keyEvent(pc::PhysicalKey::kDown)},
    {"PageDown", keyEvent(pc::PhysicalKey::kPageDown)}, {"Insert", keyEvent(pc::PhysicalKey::kInsert)},
    {"Delete", keyEvent(pc::PhysicalKey::kDelete)}, {"Pause", keyEvent(pc::PhysicalKey::kPause)},
    // Ctrl+Break: Ctrl+Pause on most keyboards; some browsers name it Cancel.
    {"Ctrl+Pause", keyEvent(pc::PhysicalKey::kPause, kEventCtrl)}, {"Ctrl+Cancel", kBreakEvent}, {"Cancel", kBreakEvent},
};

// What a replay's script is called in its errors, and the exit code of a run
// refused for it.
inline constexpr const char* kReplayScriptName = "replay";
inline constexpr int kReplayRefused = 2;

// Runs the program on the page's PC, replaying the key script `replayLink`
// carries when it is not empty (the page's address after "#replay=", as it
// stands: replay/replay_link.h), then shows the screen as the program left
// it; returns the exit code, kReplayRefused for a link or script not sound.
// One run at a time.
int run(const pc::Program& program, std::string_view replayLink = {});

// The run of a key script made again for a video of it, not shown: on the
// page's PC with a clock of its own, as the headless machine runs one (each
// wait ends at once, the start key is typed at once, each frame's keys at
// its key check, ESC after the last frame the script shows), each frame
// handed to the page's videoFrame, scaled by the window's rule to width x
// height (4:3). A pause's held refreshes add no frame: the next one comes
// that much later. Returns the exit code, kReplayRefused when the script is
// not sound. One run at a time, never beside run().
int replayForVideo(const pc::Program& program, std::string_view script, int width, int height);

}  // namespace web
