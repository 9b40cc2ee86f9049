// Graphics mode, pages, the retrace wait and the palette upload: the frame
// side of mode 13h, reaching the adapter only through the video BIOS, its
// ports and its frame memory.
#include <cstring>

#include "mode13/mode13.h"
#include "platform/platform.h"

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

void enterGraphics() {
  platform::setVideoMode(platform::kModeGraphics);
  graphicsActive = 1;
}

void leaveGraphics() {
  platform::setVideoMode(platform::kModeText);
  graphicsActive = 0;
}

void allocPage(PageHandle& handle, PageBase& base) {
  void* block = platform::heapAlloc(kPageBytes);
  handle = block;
  base = static_cast<PageBase>(block);
}

void freePage(PageHandle& handle) {
  platform::heapFree(handle, kPageBytes);
  handle = nullptr;
}

PageBase screenBase() { return platform::frameMemory(); }

// The 386 moved four bytes a store; what counts is the 64000 bytes, and no
// one sees the screen's until the copy is done (the host takes its picture
// at the program's next call), so the C library's widest stores do it.
void clearPage(std::uint8_t colour, PageBase base) {
  std::memset(base, colour, kPageBytes);
}

void copyPage(PageBase source, PageBase destination) {
  std::memcpy(destination, source, kPageBytes);
}

void waitRetrace() {
  // A retrace already under way is let pass, so the copy that follows always
  // starts at the top of a fresh one.
  while (platform::inByte(platform::kInputStatus1) & platform::kRetraceBit) {
  }
  while (!(platform::inByte(platform::kInputStatus1) & platform::kRetraceBit)) {
  }
}

void setPalette(const Palette& palette) {
  platform::outByte(platform::kDacWriteIndex, 0);
  platform::outBlock(platform::kDacData, palette.data(), palette.size());
}

}  // namespace mode13
