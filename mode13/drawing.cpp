// drawing.cpp - pixel, span and line into a page.
//
// Every address is rowOffset[y] + x, found only after (x, y) is known to lie
// on the page, so nothing is ever written outside its 64000 bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mode13/mode13.h"

namespace mode13 {

namespace {

bool onPage(int x, int y) { return x >= 0 && x < kPageWidth && y >= 0 && y < kPageHeight; }

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

void putPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, PageBase base) {
  if (!onPage(x, y)) return;
  base[rowOffset[y] + x] = colour;
}

void drawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              std::uint8_t colour, PageBase base) {
  // Differences in 32 bits: two 16-bit ends can lie up to 65535 apart.
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  const int diagonalX = sign(dx);
  const int diagonalY = sign(dy);
  const bool xMajor = std::abs(dx) > std::abs(dy);
  const int straightX = xMajor ? diagonalX : 0;
  const int straightY = xMajor ? 0 : diagonalY;
  const int longLength = xMajor ? std::abs(dx) : std::abs(dy);
  const int shortLength = xMajor ? std::abs(dy) : std::abs(dx);

  // The error term counts how far the true line has drifted off the major
  // axis, in units of 1 / long; starting at half a pixel centres the steps.
  int error = longLength >> 1;
  int x = x1;
  int y = y1;
  for (int pixel = 0; pixel <= longLength; ++pixel) {
    // Every drawn point lies between the two ends, so it fits 16 bits.
    putPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), colour, base);
    error += shortLength;
    if (error >= longLength) {
      error -= longLength;
      x += diagonalX;
      y += diagonalY;
    } else {
      x += straightX;
      y += straightY;
    }
  }
}

}  // namespace mode13
