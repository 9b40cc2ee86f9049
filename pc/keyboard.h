// keyboard.h - the keyboard BIOS's buffer, fed by backends through the
// BIOS's translation of the keys (keyboard_bios.h) and by replays.
//
// 15 entries, each a character and a scan code, read in the order typed. A key
// without a character (cursor and function keys) has character 0: the console
// then reads 0 first and the scan code on its next read. A key typed while the
// buffer is full is dropped, as the BIOS did (it beeped).
//
// Scan codes of keys without a character: F1-F10 59-68, Home 71, Up 72,
// PgUp 73, Left 75, Right 77, End 79, Down 80, PgDn 81, Ins 82, Del 83 (with
// Shift, Ctrl and Alt more: keyboard_bios.h). The keys the programs and key
// scripts name have constants of their own: their characters (kEnter, kEsc,
// kSpace: what a console read gives) and the keys themselves as a US
// keyboard types them (kEnterKey...).
#pragma once

#include <cstdint>

namespace pc {

inline constexpr int kKeyboardBufferEntries = 15;

struct Key {
  std::uint8_t character;  // code page 437; 0 for a key without one
  std::uint8_t scanCode;
};

inline constexpr std::uint8_t kScanF1 = 59;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanInsert = 82;
inline constexpr std::uint8_t kScanDelete = 83;

inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kSpace = 32;
inline constexpr std::uint8_t kScanEnter = 0x1C;
inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kScanSpace = 0x39;
inline constexpr Key kEnterKey{kEnter, kScanEnter};
inline constexpr Key kEscKey{kEsc, kScanEsc};
inline constexpr Key kSpaceKey{kSpace, kScanSpace};

// Puts a key at the end of the buffer; false (and nothing kept) when full.
// A key kept is told to the run's key listener (frames.h).
bool typeKey(Key key);

// The key a character is typed with on a US keyboard (its scan code filled
// in where the character has a key; 0 otherwise).
Key keyForCharacter(std::uint8_t character);

// A key without a character: {0, scanCode}.
constexpr Key extendedKey(std::uint8_t scanCode) { return Key{0, scanCode}; }

}  // namespace pc
