// keyboard_bios.h - the keyboard BIOS's interrupt: the keys of the 101/102-key
// keyboard, pressed with the shift keys and locks as they stand, become the
// keyboard buffer's keys (keyboard.h), or nothing, as the PC's BIOS made them.
//
// The console's reads stand for the BIOS's standard reads (interrupt 16h,
// functions 00h and 01h), so what a press gives is what those return:
//   - the grey cursor and editing keys give 0 and their scan code, as the
//     keypad's keys do with Num Lock off (the extended read's E0h in place of
//     the 0 never reaches the standard one); the grey Enter and / give the
//     main keys' 13 and '/';
//   - F11, F12 and the combinations only the extended read returns (Ctrl+Up,
//     Ctrl+Tab, Alt+Esc, Alt+Enter, Alt with the grey keys, ...) were thrown
//     away by the standard read: here they never enter the buffer;
//   - Alt before Ctrl before Shift; Caps Lock turns the letters to capitals
//     and Num Lock the keypad to digits, Shift reversing either; Ctrl with a
//     letter gives 1..26, Alt with a letter or a digit 0 and a scan code;
//   - Alt held while digits are typed on the keypad gives that number, modulo
//     256, as a character with scan code 0 when Alt is let go;
//   - the keys the BIOS dealt with itself give nothing: Shift, Ctrl, Alt and
//     the locks, Print Screen (it printed the screen), Alt+Print Screen
//     (System Request), Ctrl+Alt+Del (it restarted the machine);
//   - Ctrl+Break (Ctrl with Pause or Scroll Lock) requests a break (run.h);
//   - Pause holds the machine: the program stops at its next console call
//     (in mode 13h its next frame's key check) until a key is pressed; that
//     key is thrown away, a shift or lock key does not count, and Ctrl+Break
//     ends the hold with its break. While held the adapter keeps showing its
//     screen and the host keeps answering its window.
//
// A host whose keyboard layout types a character (text input) hands it over
// with pressCharacter, which stands for the key that typed it; every other
// key, and every key with Ctrl or Alt, goes through pressKey. Hosts tell the
// state of Shift, Ctrl, Alt and the locks with each press; only the release
// of Alt is told apart (releaseAlt).
//
//   pc::pressKey(pc::PhysicalKey::kF7, pc::ShiftState{.shift = true});   // reads 0, then 90
//   pc::pressCharacter(0xA4);                                            // n with tilde
#pragma once

#include <cstdint>
#include <optional>

#include "pc/keyboard.h"

namespace pc {

// The keys by their scan codes as the keyboard sends them (set 1): the
// make code, with E0h in the high byte for the grey keys the 101/102-key
// keyboard added, and E1h for Pause.
enum class PhysicalKey : std::uint16_t {
  kEsc = 0x01,
  k1 = 0x02, k2, k3, k4, k5, k6, k7, k8, k9, k0,
  kMinus = 0x0C, kEquals = 0x0D, kBackspace = 0x0E, kTab = 0x0F,
  kQ = 0x10, kW, kE, kR, kT, kY, kU, kI, kO, kP,
  kLeftBracket = 0x1A, kRightBracket = 0x1B, kEnter = 0x1C, kLeftCtrl = 0x1D,
  kA = 0x1E, kS, kD, kF, kG, kH, kJ, kK, kL,
  kSemicolon = 0x27, kApostrophe = 0x28, kGrave = 0x29, kLeftShift = 0x2A, kBackslash = 0x2B,
  kZ = 0x2C, kX, kC, kV, kB, kN, kM,
  kComma = 0x33, kPeriod = 0x34, kSlash = 0x35, kRightShift = 0x36, kKeypadMultiply = 0x37,
  kLeftAlt = 0x38, kSpace = 0x39, kCapsLock = 0x3A,
  kF1 = 0x3B, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
  kNumLock = 0x45, kScrollLock = 0x46,
  kKeypad7 = 0x47, kKeypad8 = 0x48, kKeypad9 = 0x49, kKeypadMinus = 0x4A,
  kKeypad4 = 0x4B, kKeypad5 = 0x4C, kKeypad6 = 0x4D, kKeypadPlus = 0x4E,
  kKeypad1 = 0x4F, kKeypad2 = 0x50, kKeypad3 = 0x51, kKeypad0 = 0x52, kKeypadPeriod = 0x53,
  kIntlBackslash = 0x56,  // the 102-key keyboard's key left of Z
  kF11 = 0x57, kF12 = 0x58,
  kKeypadEnter = 0xE01C, kRightCtrl = 0xE01D, kKeypadDivide = 0xE035, kPrintScreen = 0xE037,
  kRightAlt = 0xE038,
  kHome = 0xE047, kUp = 0xE048, kPageUp = 0xE049, kLeft = 0xE04B, kRight = 0xE04D,
  kEnd = 0xE04F, kDown = 0xE050, kPageDown = 0xE051, kInsert = 0xE052, kDelete = 0xE053,
  kPause = 0xE145,
};

// The shift keys held and the locks on at a press. Either Shift, Ctrl or Alt.
struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsLock = false;
  bool numLock = false;
};

// What the standard read gives for `key` pressed in `state`: its key for the
// buffer, or nothing (a key the BIOS dealt with itself, or one it gave
// nothing for; Alt with a keypad digit, whose character comes at releaseAlt).
std::optional<Key> biosKey(PhysicalKey key, ShiftState state);

// Ctrl+Break: Ctrl with Pause (the 101-key keyboard's Break) or Scroll Lock
// (the old keyboards' Break).
constexpr bool breakKey(PhysicalKey key, ShiftState state) {
  return state.ctrl && (key == PhysicalKey::kPause || key == PhysicalKey::kScrollLock);
}

// What became of a press.
enum class Press {
  kTyped,    // its key is in the buffer
  kDropped,  // the buffer was full: the BIOS beeped and kept nothing
  kNothing,  // it gives no key (or an Alt digit was taken in)
  kHeld,     // Pause: the machine holds
  kResumed,  // it ended a hold, and was thrown away
  kBreak,    // Ctrl+Break: a break was requested
};

// The keyboard interrupt for a key pressed (a repeat included).
Press pressKey(PhysicalKey key, ShiftState state);
// A key the host's layout typed as `character` (code page 437): into the
// buffer as keyForCharacter(character), unless it ends a hold.
Press pressCharacter(std::uint8_t character);
// Alt let go: a number typed on the keypad meanwhile, modulo 256, is typed
// as that character with scan code 0 (nothing for 0).
Press releaseAlt();

// The Pause key as a replay types it: the machine holds at this frame's key
// check (frames.h) for `refreshes` refreshes of the adapter, then goes on as
// if a key had ended the hold. Ended sooner by endPause or a break.
void typePause(std::int64_t refreshes);
// Ends a hold at once, as the key that ends a pause does (the replay's
// user taking over).
void endPause();
// True while the program stands still in a hold: the adapter's refreshes
// then show the same picture, and none is a frame of the program's.
bool pauseHeld();

}  // namespace pc
