// mode13.h - the VGA's 320 x 200 mode with 256 colours: graphics and text
// mode, off-screen pages, whole-page fill and copy, the vertical-retrace wait,
// palette upload, and the pixel, span and line primitives.
//
// Page layout: 64000 bytes, 320 columns by 200 rows, one palette index a
// pixel, row-major from the top-left corner with no gap between rows. Pixel
// (x, y) is byte rowOffset[y] + x = 320 y + x. A page is handed around by its
// base, the address of its first byte; the screen (the adapter's frame memory)
// is a page too, reached through screenBase().
//
// Palette layout: 768 bytes, for colour 0 to 255 in turn its red, green and
// blue, each a 6-bit intensity 0..63.
//
// Frame order, as both programs run it:
//   allocPage(handle, base); enterGraphics(); setPalette(palette);
//   each frame: clearPage(0, base); draw...; waitRetrace(); copyPage(base, screenBase());
//   freePage(handle); ... leaveGraphics();
//
// Clear and copy cost only the rows drawing touched. For the page of
// allocPage and for the screen, mode13 knows either nothing of the bytes or
// that every byte outside rows top..bottom is one colour; clearPage and
// copyPage leave out the rows that hold their result already, so the bytes
// are exactly those of a whole-page fill and copy. Each drawing routine here
// widens its page's rows; any other writer names its rows with touchRows.
// What is known starts at the module's start-up (buildRowOffsets, the first
// step of every run) and holds while only mode13 writes the bytes: its mode
// sets void what is known of the screen, a page of allocPage starts unknown,
// and any other page is always cleared and copied whole.
//
// Safety: the drawing primitives never write outside the page. Pixels and
// line points outside it are skipped one by one, so the pixels of a line that
// do fall inside are exactly those of the unclipped line; a span is clamped
// to its row, and a span whose start lies past its end writes nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace mode13 {

inline constexpr int kPageWidth = 320;
inline constexpr int kPageHeight = 200;
inline constexpr int kPageBytes = kPageWidth * kPageHeight;

using PageBase = std::uint8_t*;  // address of byte 0 of a page
using PageHandle = void*;        // the heap block holding a page; nullptr is nil
using Palette = std::array<std::uint8_t, 768>;

// Entry y is 320 y; filled by buildRowOffsets at start-up, then only read.
extern std::array<std::uint16_t, kPageHeight> rowOffset;
// 1 from enterGraphics until leaveGraphics, 0 otherwise.
extern std::uint8_t graphicsActive;

// Module start-up: graphicsActive := 0, rowOffset filled, nothing known of
// any page or of the screen.
void buildRowOffsets();

// Video BIOS set-mode 13h; graphicsActive := 1. The adapter's default
// palette is loaded, so setPalette comes after.
void enterGraphics();
// Video BIOS set-mode 3: the 80 x 25 text console again, cleared.
void leaveGraphics();

// Takes the 64000 bytes of a page from the heap; the contents are as the
// heap had them. When the heap refuses, the run-time error 203 ends the
// program here, so call it before enterGraphics.
void allocPage(PageHandle& handle, PageBase& base);
// Gives the page back; the handle becomes nil, the caller's base keeps its value.
void freePage(PageHandle& handle);

// The screen: the adapter's frame memory as a page.
PageBase screenBase();

// All 64000 bytes := colour.
void clearPage(std::uint8_t colour, PageBase base);
// Offsets 0..63999 of source to the same offsets of destination.
void copyPage(PageBase source, PageBase destination);

// Rows top..bottom of the page at base may change (cut to rows 0..199): for
// writes that do not go through the routines here.
void touchRows(PageBase base, int top, int bottom);
// What is known of the page at base: when known, every byte outside rows
// top..bottom is colour (top > bottom: no such rows).
struct PageState {
  bool known;
  std::uint8_t colour;
  int top;
  int bottom;
};
PageState pageState(PageBase base);

// Returns at a fresh start of a vertical retrace: one under way is let pass.
void waitRetrace();
// Loads all 256 DAC entries: 0 to port 3C8h, then the 768 bytes to 3C9h.
void setPalette(const Palette& palette);

// Pixel (x, y) := colour.
void putPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, PageBase base);
// Pixels start .. end - 1 of row y := colour; the pixel at end is not set.
// Inline (below): it is the inner loop of every polygon fill.
inline void drawSpan(std::int16_t startX, std::int16_t endX, std::int16_t y, std::uint8_t colour,
                     PageBase base);
// count bytes from first := colour, unchecked: for fills that have kept
// their rows on the page themselves, and named them with touchRows.
inline void fillBytes(std::uint8_t* first, std::uint8_t colour, int count);
// The max(|dx|, |dy|) + 1 pixels from (x1, y1) to (x2, y2), both ends
// included, set in that order. Drawn from the other end a line may differ in
// some pixels: the end points are not interchangeable.
void drawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              std::uint8_t colour, PageBase base);

// --- inline definitions -------------------------------------------------

// count bytes from first := colour, in stores of up to 16 bytes that may
// overlap: a row's span is short, and a call or a string instruction would
// cost more than the stores.
inline void fillBytes(std::uint8_t* first, std::uint8_t colour, int count) {
  const std::uint64_t eight = colour * std::uint64_t{0x0101010101010101};
  const std::uint64_t sixteen[2] = {eight, eight};
  if (count >= 32) {
    for (int offset = 0; offset < count - 32; offset += 32) {
      std::memcpy(first + offset, sixteen, 16);
      std::memcpy(first + offset + 16, sixteen, 16);
    }
    std::memcpy(first + count - 32, sixteen, 16);
    std::memcpy(first + count - 16, sixteen, 16);
  } else if (count >= 16) {
    std::memcpy(first, sixteen, 16);
    std::memcpy(first + count - 16, sixteen, 16);
  } else if (count >= 8) {
    std::memcpy(first, &eight, 8);
    std::memcpy(first + count - 8, &eight, 8);
  } else if (count >= 4) {
    const auto four = static_cast<std::uint32_t>(eight);
    std::memcpy(first, &four, 4);
    std::memcpy(first + count - 4, &four, 4);
  } else if (count > 0) {
    first[0] = colour;
    first[count - 1] = colour;
    first[count / 2] = colour;
  }
}

inline void drawSpan(std::int16_t startX, std::int16_t endX, std::int16_t y, std::uint8_t colour,
                     PageBase base) {
  if (y < 0 || y >= kPageHeight) return;
  const int start = std::clamp<int>(startX, 0, kPageWidth);
  const int end = std::clamp<int>(endX, 0, kPageWidth);
  if (start >= end) return;
  touchRows(base, y, y);
  fillBytes(base + rowOffset[static_cast<std::size_t>(y)] + start, colour, end - start);
}

}  // namespace mode13
