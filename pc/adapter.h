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
// font; the 9th column is blank except for C0h..DFh, which repeat their 8th
// so lines join; the attribute's low nibble is the foreground and bits 4-6
// the background, both from the 16 text colours, 07h = 0xAAAAAA on black; the
// cursor an underline on lines 13-14 of its cell, as the video BIOS's cursor
// start and end registers put it in mode 3, shown for 16 refreshes and
// hidden for 16), mode 13h at 320 x 200 (each 6-bit DAC value v shown as
// (v << 2) | (v >> 4)). Both are meant to be shown at 4:3.
//
// The core presents the picture itself: at the start of every call to the PC,
// if a refresh has begun that has not been shown, it scans out and calls
// Host::present once, for the newest such refresh. A retrace wait returns at
// a refresh's start without showing it, so the page copied right after the
// wait is the picture of that refresh, shown at the program's next call.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kGraphicsWidth = 320;  // mode 13h, one byte a pixel, row-major
inline constexpr int kGraphicsHeight = 200;
inline constexpr std::int64_t kLineRateHz = 31469;
inline constexpr std::int64_t kLinesPerRefresh = 449;
inline constexpr std::int64_t kSyncLines = 2;

// Nanoseconds from the start of the run to the start of refresh n (n >= 0),
// rounded down. Every 449 seconds hold exactly 31469 refreshes; counting those
// spans apart keeps the product from overflowing in any run.
constexpr std::int64_t refreshStart(std::int64_t n) {
  constexpr std::int64_t kSpan = kLinesPerRefresh * 1'000'000'000;  // 31469 refreshes, in ns
  return n / kLineRateHz * kSpan + n % kLineRateHz * kSpan / kLineRateHz;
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

// A 6-bit DAC value v as 8 bits, (v << 2) | (v >> 4): 0 stays black and 63
// becomes full 255. The scan-out shows it so; files of frames hold it so.
constexpr std::uint8_t eightBitLevel(std::uint8_t sixBit) {
  const unsigned v = sixBit & 0x3Fu;
  return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

// All 256 entries of a DAC, 8-bit red, green, blue.
constexpr std::array<std::uint8_t, 768> eightBitPalette(const Dac& dac) {
  std::array<std::uint8_t, 768> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = eightBitLevel(dac[i]);
  return palette;
}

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

// During Host::present: the picture of the refresh being presented, scanned
// out on the first request. Owned by the core, valid until present returns.
const Picture& presentedPicture();

// How many times presentedPicture() has scanned out a new picture. While it
// stays the same, the picture holds the very pixels it held (a text screen
// whose cells, cursor and blink phase are unchanged is not drawn again), so a
// host can tell an unchanged picture without comparing it.
std::uint64_t pictureScans();

// The first refresh after `refresh` at which the text cursor's blink turns:
// a text screen nobody writes to changes its picture then and only then.
std::int64_t nextBlinkRefresh(std::int64_t refresh);

}  // namespace pc
