// adapter.h - the simulated VGA, as backends and tests see it.
//
// Text mode 3: 80 x 25 cells, each a code-page-437 byte and an attribute
// (07h, grey on black), and a blinking underline cursor. Mode 13h: 64000
// bytes of frame memory shown through a DAC of 256 entries of 6-bit red,
// green, blue.
//
// Timing: VGA's 400-line timing, 449 lines at 31.469 kHz, so a refresh every
// 449 / 31469 s (70.086 a second). Refresh n begins at refreshStart(n) with
// the two-line sync pulse, during which the retrace bit is set.
//
// Scan-out: the adapter turns the active mode into a Picture of 0xRRGGBB
// pixels: text mode at 720 x 400 (9 x 16 cells, glyphs from the packaged VGA
// font), mode 13h at 320 x 200 (each 6-bit DAC value v shown as
// (v << 2) | (v >> 4)). Both are meant to be shown at 4:3.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr std::int64_t kLineRateHz = 31469;
inline constexpr std::int64_t kLinesPerRefresh = 449;
inline constexpr std::int64_t kSyncLines = 2;

// Nanoseconds from the start of the run to the start of refresh n (n >= 0).
constexpr std::int64_t refreshStart(std::int64_t n) {
  return n * kLinesPerRefresh * 1'000'000'000 / kLineRateHz;
}

struct TextCell {
  std::uint8_t character;  // code page 437
  std::uint8_t attribute;  // 07h: grey on black
};
using TextScreen = std::array<TextCell, kTextColumns * kTextRows>;  // row-major
using Dac = std::array<std::uint8_t, 768>;                         // 6-bit r, g, b per entry

struct Picture {
  static constexpr int kMaxWidth = 720;
  static constexpr int kMaxHeight = 400;
  int width;   // 720 in text mode, 320 in mode 13h
  int height;  // 400 in text mode, 200 in mode 13h
  std::array<std::uint32_t, kMaxWidth * kMaxHeight> pixels;  // 0xRRGGBB, row-major, `width` a row
};

// Read access for backends and tests; the core owns the state.
std::uint8_t videoMode();                 // 03h or 13h
const TextScreen& textScreen();
int cursorColumn();
int cursorRow();
const std::uint8_t* frameMemoryBytes();   // kFrameMemoryBytes bytes
const Dac& dac();

// The picture of the active mode as a beam would show it during `refresh`
// (the refresh number decides the cursor's blink phase).
void scanOut(std::int64_t refresh, Picture& picture);

}  // namespace platform
