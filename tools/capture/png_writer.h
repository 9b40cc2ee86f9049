// png_writer.h - one mode-13h frame as a PNG file.
//
// 320 x 200, 8-bit indexed: the pixels are the frame memory's bytes as they
// are, the palette is the DAC at that frame (all 256 entries, 8-bit, see
// dac_colours.h). The file appears whole or not at all (output_file.h).
//
//   std::string error;
//   if (!capture::writePng(capture::pngFramePath("out", 12), pixels, dac, error)) ...
#pragma once

#include <cstdint>
#include <string>

#include "platform/adapter.h"

namespace capture {

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;

// DIRECTORY/frame-NNNNNN.png, the frame number in six digits.
std::string pngFramePath(const std::string& directory, int frame);

// `pixels` holds kFrameWidth * kFrameHeight bytes. False with a message
// naming the file in `error` when it cannot be written.
bool writePng(const std::string& path, const std::uint8_t* pixels, const platform::Dac& dac, std::string& error);

}  // namespace capture
