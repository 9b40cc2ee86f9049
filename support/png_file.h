// png_file.h - pictures as PNG files, the one PNG writer of the tools and the
// desktop backend.
//
// An indexed picture (a mode-13h frame: 320 x 200): 8-bit indexed, the pixels
// the bytes as they are, the palette 256 entries of 8-bit red, green, blue
// (pc::eightBitPalette of the DAC). Any other picture (the 720 x 400 text
// screen): 8-bit RGB from 0xRRGGBB words; with transparency (an icon), RGBA
// from 0xAARRGGBB words. Every file appears whole or not at all
// (output_file.h).
//
// Every file says the shape of its pixels (a pHYs chunk, no unit: an aspect
// only). The adapter's pictures were shown at 4:3 whatever their size, so a
// picture of width x height has pixels 4 * height wide to 3 * width tall:
// 320 x 200 gives pixels 5 wide to 6 tall, which pHYs writes as 6 pixels a
// unit across and 5 down; 720 x 400 gives 20 to 27 (27 and 20); a picture
// already in the 4:3 shape (capture --scale, --aspect) has square pixels, 1
// and 1. Icons are square pictures of square pixels.
//
//   support::OutputFile file;
//   if (!file.create(path, support::Replace::kNever) ||
//       !support::writeIndexedPng(file, frame, 320, 200, pc::eightBitPalette(pc::dac()))) {
//     report file.error();
//   }
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "support/output_file.h"

namespace support {

// Fill `file` (created, not yet committed) and commit it. False with
// file.error() when it cannot be written.
// 256 entries of 8-bit red, green, blue.
using Palette8 = std::array<std::uint8_t, 768>;

// pHYs's pixels a unit across and down for a picture shown at 4:3: the
// ratio 3 * width : 4 * height in lowest terms.
struct PixelsPerUnit {
  std::uint32_t across;
  std::uint32_t down;
};
PixelsPerUnit fourByThreePixels(int width, int height);

bool writeIndexedPng(OutputFile& file, const std::uint8_t* pixels, int width, int height, const Palette8& palette);
bool writePicturePng(OutputFile& file, const std::uint32_t* pixels, int width, int height);
bool writeTransparentPng(OutputFile& file, const std::uint32_t* pixels, int width, int height);

// The same by path, replacing a file there. False with a message naming the
// file in `error` when it cannot be written.
bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     const Palette8& palette, std::string& error);

}  // namespace support
