// Graphics mode, pages, the retrace wait and the palette upload: the frame
// side of mode 13h, reaching the adapter only through the video BIOS, its
// ports and its frame memory.
#include <algorithm>
#include <cstring>

#include "mode13/mode13.h"
#include "pc/pc.h"

namespace mode13 {

std::array<std::uint16_t, kPageHeight> rowOffset;
std::uint8_t graphicsActive;

namespace {

constexpr int kNoTop = kPageHeight;  // an empty row range: top past bottom
constexpr int kNoBottom = -1;

// What is known of one page's bytes: when known, every byte outside rows
// top..bottom is colour.
struct Known {
  PageBase base = nullptr;  // nullptr: this slot holds no page
  bool known = false;
  std::uint8_t colour = 0;
  int top = kNoTop;
  int bottom = kNoBottom;
};

// The screen, and the pages of allocPage (a program takes one; when more are
// taken than there are slots, the oldest is no longer followed).
Known screen;
std::array<Known, 3> pages;
std::size_t nextPage = 0;

// The slot following base, or nullptr.
Known* slotOf(PageBase base) {
  if (base == pc::frameMemory()) {
    screen.base = base;
    return &screen;
  }
  for (Known& page : pages) {
    if (page.base == base) return &page;
  }
  return nullptr;
}

bool holds(const Known* page) { return page != nullptr && page->known; }

void learn(Known* page, std::uint8_t colour, int top, int bottom) {
  page->known = true;
  page->colour = colour;
  page->top = top;
  page->bottom = bottom;
}

}  // namespace

void buildRowOffsets() {
  graphicsActive = 0;
  screen = Known{};
  pages.fill(Known{});
  // An 8-bit row counter and a 16-bit product: 199 * 320 = 63680 still fits.
  for (std::uint8_t y = 0; y < kPageHeight; ++y) {
    rowOffset[y] = static_cast<std::uint16_t>(y * 320u);
  }
}

// A mode set rewrites the frame memory: nothing is known of the screen then.
void enterGraphics() {
  pc::setVideoMode(pc::kModeGraphics);
  screen.known = false;
  graphicsActive = 1;
}

void leaveGraphics() {
  pc::setVideoMode(pc::kModeText);
  screen.known = false;
  graphicsActive = 0;
}

void allocPage(PageHandle& handle, PageBase& base) {
  void* block = pc::heapAlloc(kPageBytes);
  handle = block;
  base = static_cast<PageBase>(block);
  Known* page = slotOf(base);
  if (page == nullptr) {
    page = &pages[nextPage];
    nextPage = (nextPage + 1) % pages.size();
  }
  *page = Known{};
  page->base = base;
}

void freePage(PageHandle& handle) {
  if (Known* page = slotOf(static_cast<PageBase>(handle)); page != nullptr && page != &screen) *page = Known{};
  pc::heapFree(handle, kPageBytes);
  handle = nullptr;
}

PageBase screenBase() { return pc::frameMemory(); }

// The 386 moved four bytes a store; what counts is the 64000 bytes, and no
// one sees the screen's until the copy is done (the host takes its picture
// at the program's next call), so the C library's widest stores do it, and
// only to the rows that do not hold their bytes already.
void clearPage(std::uint8_t colour, PageBase base) {
  Known* page = slotOf(base);
  if (holds(page) && page->colour == colour) {
    if (page->top <= page->bottom) {
      std::memset(base + page->top * kPageWidth, colour,
                  static_cast<std::size_t>(page->bottom - page->top + 1) * kPageWidth);
    }
  } else {
    std::memset(base, colour, kPageBytes);
  }
  if (page != nullptr) learn(page, colour, kNoTop, kNoBottom);
}

void copyPage(PageBase source, PageBase destination) {
  const Known* from = slotOf(source);
  Known* to = slotOf(destination);
  if (holds(from) && holds(to) && from->colour == to->colour) {
    // Outside both pages' rows both hold the one colour already.
    const int top = std::min(from->top, to->top);
    const int bottom = std::max(from->bottom, to->bottom);
    if (top <= bottom) {
      std::memcpy(destination + top * kPageWidth, source + top * kPageWidth,
                  static_cast<std::size_t>(bottom - top + 1) * kPageWidth);
    }
  } else {
    std::memcpy(destination, source, kPageBytes);
  }
  if (to == nullptr) return;
  if (holds(from)) {
    learn(to, from->colour, from->top, from->bottom);
  } else {
    to->known = false;
  }
}

void touchRows(PageBase base, int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, kPageHeight - 1);
  Known* page = slotOf(base);
  if (top > bottom || !holds(page)) return;
  page->top = std::min(page->top, top);
  page->bottom = std::max(page->bottom, bottom);
}

PageState pageState(PageBase base) {
  const Known* page = slotOf(base);
  if (!holds(page)) return PageState{false, 0, kNoTop, kNoBottom};
  return PageState{true, page->colour, page->top, page->bottom};
}

void waitRetrace() {
  // A retrace already under way is let pass, so the copy that follows always
  // starts at the top of a fresh one.
  while (pc::inByte(pc::kInputStatus1) & pc::kRetraceBit) {
  }
  while (!(pc::inByte(pc::kInputStatus1) & pc::kRetraceBit)) {
  }
}

void setPalette(const Palette& palette) {
  pc::outByte(pc::kDacWriteIndex, 0);
  pc::outBlock(pc::kDacData, palette.data(), palette.size());
}

}  // namespace mode13
