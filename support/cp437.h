// cp437.h - code page 437, the PC's character set, and Unicode.
//
// Every byte has a glyph: 00h is blank, 01h..1Fh and 7Fh are the PC's
// graphic symbols (☺ ☻ ♥ ... ⌂), 20h..7Eh are ASCII, 80h..FFh the PC's
// upper half (Ç ü é ... box drawing, Greek, maths, FFh no-break space).
//
//   char32_t c = support::cp437ToUnicode(0xA2);    // U+00F3 'ó'
//   int byte = support::unicodeToCp437(U'ñ');      // 0xA4; -1 for a character the PC lacks
#pragma once

#include <cstdint>

namespace support {

// The character a byte shows as on the screen (00h gives U+0000, shown blank).
char32_t cp437ToUnicode(std::uint8_t code);

// The byte for a character, or -1 when code page 437 has none. Besides the
// glyphs above, the control characters U+0000..U+001F and U+007F give their
// own bytes, which the PC shares between a control code and a symbol.
int unicodeToCp437(char32_t character);

}  // namespace support
