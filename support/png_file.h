// png_file.h - the adapter's pictures as PNG files, the one PNG writer of the
// tools and the desktop backend.
//
// A mode-13h frame: 320 x 200, 8-bit indexed, the pixels the frame memory's
// bytes as they are, the palette the DAC's 256 entries in 8 bits
// (eightBitPalette, adapter.h). Any other picture (the 720 x 400 text
// screen): 8-bit RGB from the Picture's 0xRRGGBB words; with transparency
// (an icon), RGBA from 0xAARRGGBB words. Every file appears whole or not at
// all (output_file.h).
//
//   platform::OutputFile file;
//   if (!file.create(path, platform::Replace::kNever) || !platform::writeFramePng(file, frame, dac)) {
//     report file.error();
//   }
#pragma once

#include <cstdint>
#include <string>

#include "platform/adapter.h"
#include "platform/files/output_file.h"

namespace platform {

// Fill `file` (created, not yet committed) and commit it. False with
// file.error() when it cannot be written.
bool writeFramePng(OutputFile& file, const std::uint8_t* frame, const Dac& dac);  // kFrameMemoryBytes bytes
bool writePicturePng(OutputFile& file, const std::uint32_t* pixels, int width, int height);
bool writeTransparentPng(OutputFile& file, const std::uint32_t* pixels, int width, int height);

// The same by path, replacing a file there. False with a message naming the
// file in `error` when it cannot be written.
bool writeFramePng(const std::string& path, const std::uint8_t* frame, const Dac& dac, std::string& error);

}  // namespace platform
