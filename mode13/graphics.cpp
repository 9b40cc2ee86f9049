#include "mode13/mode13.h"

namespace mode13 {

std::array<std::uint16_t, kPageHeight> rowOffset;
std::uint8_t graphicsActive;

void buildRowOffsets() {
  graphicsActive = 0;
  // An 8-bit row counter and a 16-bit product: 199 * 320 = 63680 still fits.
  for (std::uint8_t y = 0; y < kPageHeight; ++y) {
    rowOffset[y] = static_cast<std::uint16_t>(y * 320u);
  }
}

}  // namespace mode13
