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

bool writeIndexedPng(OutputFile& file, const std::uint8_t* pixels, int width, int height, const Palette8& palette);
bool writePicturePng(OutputFile& file, const std::uint32_t* pixels, int width, int height);
bool writeTransparentPng(OutputFile& file, const std::uint32_t* pixels, int width, int height);

// The same by path, replacing a file there. False with a message naming the
// file in `error` when it cannot be written.
bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     const Palette8& palette, std::string& error);

}  // namespace support
