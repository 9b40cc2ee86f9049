// dac_colours.h - the DAC's 6-bit components as the 8-bit colours files hold.
//
// The adapter shows a 6-bit value v as (v << 2) | (v >> 4): 0 stays black and
// 63 becomes full 255, as the scan-out does, so pictures match the screen.
#pragma once

#include <array>
#include <cstdint>

#include "platform/adapter.h"

namespace capture {

constexpr std::uint8_t eightBitComponent(std::uint8_t sixBit) {
  const unsigned v = sixBit & 0x3Fu;
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// 256 entries of 8-bit red, green, blue.
inline std::array<std::uint8_t, 768> eightBitPalette(const platform::Dac& dac) {
  std::array<std::uint8_t, 768> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = eightBitComponent(dac[i]);
  }
  return palette;
}

}  // namespace capture
