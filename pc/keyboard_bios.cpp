// The keyboard BIOS's interrupt: presses into keys, Alt with the keypad, the
// Pause key's hold, Ctrl+Break (see keyboard_bios.h).
#include "pc/keyboard_bios.h"

#include <array>

#include "pc/core.h"
#include "pc/frames.h"
#include "pc/run.h"

namespace pc {

namespace {

using K = PhysicalKey;

// The US keyboard's main block: what each key types alone and with Shift,
// by its scan code (0 where a key types no character of its own).
struct Layout {
  std::array<std::uint8_t, 0x60> plain{};
  std::array<std::uint8_t, 0x60> shifted{};
};

constexpr Layout makeUsLayout() {
  Layout layout;
  auto row = [&](const char* plain, const char* shifted, std::uint8_t firstScan) {
    for (int i = 0; plain[i] != '\0'; ++i) {
      layout.plain[static_cast<std::size_t>(firstScan + i)] = static_cast<std::uint8_t>(plain[i]);
      layout.shifted[static_cast<std::size_t>(firstScan + i)] = static_cast<std::uint8_t>(shifted[i]);
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
  row("\\", "|", 0x56);
  return layout;
}

constexpr Layout kUs = makeUsLayout();

// The scan code of the key that types each character on a US keyboard,
// shifted or not; Ctrl with a letter types 01h..1Ah on the letter's key.
constexpr std::array<std::uint8_t, 128> makeUsScanCodes() {
  std::array<std::uint8_t, 128> scan{};
  for (std::size_t code = 0; code < kUs.plain.size(); ++code) {
    if (kUs.plain[code] != 0 && code != 0x56) scan[kUs.plain[code]] = static_cast<std::uint8_t>(code);
    if (kUs.shifted[code] != 0 && code != 0x56) scan[kUs.shifted[code]] = static_cast<std::uint8_t>(code);
  }
  for (int letter = 'a'; letter <= 'z'; ++letter) {
    scan[static_cast<std::size_t>(letter - 'a' + 1)] = scan[static_cast<std::size_t>(letter)];
  }
  scan[0x08] = 0x0E;  // Backspace
  scan[0x09] = 0x0F;  // Tab
  scan[0x0D] = 0x1C;  // Enter
  scan[0x1B] = 0x01;  // Esc
  scan[0x20] = 0x39;  // Space
  return scan;
}

constexpr std::array<std::uint8_t, 128> kUsScanCodes = makeUsScanCodes();

constexpr std::uint8_t scanOf(K key) { return static_cast<std::uint8_t>(static_cast<std::uint16_t>(key) & 0xFF); }
constexpr bool grey(K key) { return static_cast<std::uint16_t>(key) >> 8 != 0; }

bool letter(std::uint8_t scan) {
  const std::uint8_t plain = scan < kUs.plain.size() ? kUs.plain[scan] : 0;
  return plain >= 'a' && plain <= 'z';
}

bool shiftOrLock(K key) {
  switch (key) {
    case K::kLeftShift: case K::kRightShift: case K::kLeftCtrl: case K::kRightCtrl:
    case K::kLeftAlt: case K::kRightAlt: case K::kCapsLock: case K::kNumLock: case K::kScrollLock:
      return true;
    default:
      return false;
  }
}

// The keypad's digit keys (not the grey keys beside them): their digit, or -1.
int keypadDigit(K key) {
  switch (key) {
    case K::kKeypad0: return 0;
    case K::kKeypad1: return 1;
    case K::kKeypad2: return 2;
    case K::kKeypad3: return 3;
    case K::kKeypad4: return 4;
    case K::kKeypad5: return 5;
    case K::kKeypad6: return 6;
    case K::kKeypad7: return 7;
    case K::kKeypad8: return 8;
    case K::kKeypad9: return 9;
    default: return -1;
  }
}

bool functionKey(K key) { return key >= K::kF1 && key <= K::kF10; }
int functionNumber(K key) { return scanOf(key) - scanOf(K::kF1); }  // F1 is 0

// With Ctrl, the keypad's and the grey block's cursor keys that have a code
// of the standard read: Home, PgUp, Left, Right, End, PgDn.
std::optional<std::uint8_t> ctrlCursorCode(std::uint8_t scan) {
  switch (scan) {
    case 0x47: return 0x77;  // Home
    case 0x49: return 0x84;  // PgUp
    case 0x4B: return 0x73;  // Left
    case 0x4D: return 0x74;  // Right
    case 0x4F: return 0x75;  // End
    case 0x51: return 0x76;  // PgDn
    default: return std::nullopt;
  }
}

constexpr Key key(std::uint8_t character, std::uint8_t scan) { return Key{character, scan}; }

std::optional<Key> altKey(K pressed, std::uint8_t scan) {
  if (grey(pressed)) return std::nullopt;  // the extended read's alone
  if (letter(scan)) return key(0, scan);
  if (pressed >= K::k1 && pressed <= K::kEquals) return key(0, static_cast<std::uint8_t>(scan + 0x76));  // 78h..83h
  if (functionKey(pressed)) return key(0, static_cast<std::uint8_t>(0x68 + functionNumber(pressed)));
  if (pressed == K::kSpace) return key(' ', scan);
  return std::nullopt;
}

std::optional<Key> ctrlKey(K pressed, std::uint8_t scan) {
  if (!grey(pressed) && letter(scan)) return key(static_cast<std::uint8_t>(kUs.plain[scan] - 'a' + 1), scan);
  if (functionKey(pressed)) return key(0, static_cast<std::uint8_t>(0x5E + functionNumber(pressed)));
  switch (pressed) {
    case K::kEsc: return key(0x1B, scan);
    case K::kBackspace: return key(0x7F, scan);
    case K::kEnter: case K::kKeypadEnter: return key(0x0A, 0x1C);
    case K::kSpace: return key(' ', scan);
    case K::k2: return key(0x00, scan);
    case K::k6: return key(0x1E, scan);
    case K::kMinus: return key(0x1F, scan);
    case K::kLeftBracket: return key(0x1B, scan);
    case K::kRightBracket: return key(0x1D, scan);
    case K::kBackslash: return key(0x1C, scan);
    case K::kPrintScreen: return key(0, 0x72);
    default: break;
  }
  if (keypadDigit(pressed) >= 0 || (grey(pressed) && scan >= 0x47 && scan <= 0x53)) {
    if (const std::optional<std::uint8_t> code = ctrlCursorCode(scan)) return key(0, *code);
  }
  return std::nullopt;
}

std::optional<Key> plainKey(K pressed, std::uint8_t scan, ShiftState state) {
  if (functionKey(pressed)) {
    return key(0, static_cast<std::uint8_t>((state.shift ? 0x54 : 0x3B) + functionNumber(pressed)));
  }
  switch (pressed) {
    case K::kEsc: return key(0x1B, scan);
    case K::kBackspace: return key(0x08, scan);
    case K::kTab: return key(state.shift ? 0x00 : 0x09, scan);
    case K::kEnter: case K::kKeypadEnter: return key(0x0D, 0x1C);
    case K::kSpace: return key(' ', scan);
    case K::kKeypadMultiply: return key('*', scan);
    case K::kKeypadMinus: return key('-', scan);
    case K::kKeypadPlus: return key('+', scan);
    case K::kKeypadDivide: return key('/', 0x35);
    case K::kF11: case K::kF12: return std::nullopt;  // the extended read's alone
    default: break;
  }
  if (grey(pressed)) {
    // The grey cursor and editing keys: 0 and the keypad key's scan code.
    if (scan >= 0x47 && scan <= 0x53) return key(0, scan);
    return std::nullopt;
  }
  if (pressed >= K::kKeypad7 && pressed <= K::kKeypadPeriod) {
    // Num Lock turns the keypad to digits, Shift the other way for a while.
    if (state.numLock != state.shift) {
      constexpr char kDigits[] = "789-456+1230.";
      return key(static_cast<std::uint8_t>(kDigits[scan - 0x47]), scan);
    }
    if (pressed == K::kKeypad5) return std::nullopt;  // no cursor key there
    return key(0, scan);
  }
  if (scan < kUs.plain.size() && kUs.plain[scan] != 0) {
    // Caps Lock capitalises the letters alone; with Shift they go small again.
    const bool upper = letter(scan) ? state.shift != state.capsLock : state.shift;
    return key(upper ? kUs.shifted[scan] : kUs.plain[scan], scan);
  }
  return std::nullopt;
}

// The Pause key's hold, from the key to the press that ends it.
struct Pause {
  bool pending = false;
  std::int64_t refreshes = -1;  // a replay's hold; -1: until a key
  std::int64_t endedAt = 0;     // the clock when it ended
};
Pause pause;

// The number typed on the keypad with Alt held; -1 when none.
int altNumber = -1;

Press type(Key typed) { return typeKey(typed) ? Press::kTyped : Press::kDropped; }

}  // namespace

Key keyForCharacter(std::uint8_t character) {
  return Key{character, character < kUsScanCodes.size() ? kUsScanCodes[character] : std::uint8_t{0}};
}

std::optional<Key> biosKey(PhysicalKey pressed, ShiftState state) {
  if (shiftOrLock(pressed) || pressed == K::kPause) return std::nullopt;
  const std::uint8_t scan = scanOf(pressed);
  if (pressed == K::kPrintScreen && !(state.ctrl && !state.alt)) return std::nullopt;  // print screen, SysReq
  if (state.alt) return altKey(pressed, scan);
  if (state.ctrl) return ctrlKey(pressed, scan);
  return plainKey(pressed, scan, state);
}

Press pressKey(PhysicalKey pressed, ShiftState state) {
  if (breakKey(pressed, state)) {
    // Ctrl+Break: the run time's break, which ends a hold too.
    altNumber = -1;
    if (pause.pending) endPause();
    requestBreak();
    return Press::kBreak;
  }
  if (shiftOrLock(pressed)) return Press::kNothing;
  if (pressed == K::kPause) {
    if (!pause.pending) pause = Pause{true, -1, 0};
    return Press::kHeld;
  }
  if (pressed == K::kPrintScreen && !(state.ctrl && !state.alt)) return Press::kNothing;
  if (pause.pending) {
    altNumber = -1;
    endPause();
    return Press::kResumed;
  }
  if (state.alt) {
    const int digit = keypadDigit(pressed);
    if (digit >= 0) {
      altNumber = ((altNumber < 0 ? 0 : altNumber) * 10 + digit) % 256;
      return Press::kNothing;
    }
    altNumber = -1;  // any other key starts the number afresh
  }
  const std::optional<Key> typed = biosKey(pressed, state);
  return typed ? type(*typed) : Press::kNothing;
}

Press pressCharacter(std::uint8_t character) {
  altNumber = -1;
  if (pause.pending) {
    endPause();
    return Press::kResumed;
  }
  return type(keyForCharacter(character));
}

Press releaseAlt() {
  const int number = altNumber;
  altNumber = -1;
  if (number <= 0) return Press::kNothing;
  return type(Key{static_cast<std::uint8_t>(number), 0});
}

void typePause(std::int64_t refreshes) { pause = Pause{true, refreshes < 0 ? 0 : refreshes, 0}; }

void endPause() {
  if (!pause.pending) return;
  pause.pending = false;
  pause.endedAt = core::host().now();
}

namespace core {

bool pausePending() { return pause.pending; }
std::int64_t pauseLength() { return pause.refreshes; }
std::int64_t pauseEndedAt() { return pause.endedAt; }

void resetKeyboardBios() {
  pause = Pause{};
  altNumber = -1;
}

}  // namespace core

}  // namespace pc
