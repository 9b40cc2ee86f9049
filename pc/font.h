// font.h - the text mode's character generator: 8 x 16 glyphs for the 256
// bytes of code page 437, taken at build time from the packaged VGA console
// font (see font_generator.cpp).
//
// Glyph layout: kFontGlyphs[code][row], rows 0 (top) to 15; in each row byte
// bit 7 is the leftmost of the 8 pixels. Code 00h is blank.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

using Glyph = std::array<std::uint8_t, kGlyphHeight>;
extern const std::array<Glyph, 256> kFontGlyphs;

}  // namespace pc
