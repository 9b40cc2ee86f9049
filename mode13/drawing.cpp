// drawing.cpp - pixel, span and line into a page.
//
// Every address is rowOffset[y] + x, found only after (x, y) is known to lie
// on the page, so nothing is ever written outside its 64000 bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mode13/mode13.h"
#include "coprocessor/reals.h"

namespace mode13 {

namespace {

bool onPage(int x, int y) { return x >= 0 && x < kPageWidth && y >= 0 && y < kPageHeight; }

std::int16_t sign(std::int16_t value) { return static_cast<std::int16_t>((value > 0) - (value < 0)); }

}  // namespace

void putPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, PageBase base) {
  if (!onPage(x, y)) return;
  touchRows(base, y, y);
  base[rowOffset[y] + x] = colour;
}

void drawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              std::uint8_t colour, PageBase base) {
  // Every quantity is a 16-bit word that wraps, as the screen's own
  // arithmetic: two ends further apart than 32767 give the difference the
  // walk takes, the short way round through the wrap, not across the page.
  const std::int16_t dx = coprocessor::add16(x2, -x1);
  const std::int16_t dy = coprocessor::add16(y2, -y1);
  const std::int16_t diagonalX = sign(dx);
  const std::int16_t diagonalY = sign(dy);
  const std::int16_t sizeX = dx < 0 ? coprocessor::add16(0, -dx) : dx;  // -32768 stays -32768
  const std::int16_t sizeY = dy < 0 ? coprocessor::add16(0, -dy) : dy;
  const bool xMajor = sizeX > sizeY;
  const std::int16_t straightX = xMajor ? diagonalX : std::int16_t{0};
  const std::int16_t straightY = xMajor ? std::int16_t{0} : diagonalY;
  const std::int16_t longLength = xMajor ? sizeX : sizeY;
  const std::int16_t shortLength = xMajor ? sizeY : sizeX;

  // The error term counts how far the true line has drifted off the major
  // axis, in units of 1 / long; starting at half a pixel centres the steps.
  // Past 32767 it wraps negative and the walk takes straight steps there.
  std::int16_t error = static_cast<std::int16_t>(longLength >> 1);
  std::int16_t x = x1;
  std::int16_t y = y1;
  int top = kPageHeight;  // the rows of the pixels set
  int bottom = -1;
  // long + 1 pixels; a long of -32768 (a difference of exactly 32768) gives none.
  for (int pixel = 0; pixel <= longLength; ++pixel) {
    if (onPage(x, y)) {
      base[rowOffset[y] + x] = colour;
      top = std::min<int>(top, y);
      bottom = std::max<int>(bottom, y);
    }
    error = coprocessor::add16(error, shortLength);
    if (error >= longLength) {
      error = coprocessor::add16(error, -longLength);
      x = coprocessor::add16(x, diagonalX);
      y = coprocessor::add16(y, diagonalY);
    } else {
      x = coprocessor::add16(x, straightX);
      y = coprocessor::add16(y, straightY);
    }
  }
  touchRows(base, top, bottom);
}

}  // namespace mode13
