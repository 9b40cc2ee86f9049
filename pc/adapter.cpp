// The simulated VGA: text screen, frame memory, DAC, the retrace clock and
// the scan-out. Every emulated quirk of the adapter sits here with its reason.
#include <algorithm>
#include <array>
#include <cstring>

#include "pc/core.h"
#include "pc/font.h"
#include "pc/pc.h"

namespace pc {

namespace {

constexpr std::uint8_t kBlankAttribute = 0x07;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int kCellWidth = 9;  // 8 glyph pixels and the gap column of the VGA's 9-dot text
// The cursor start and end registers (CRTC 0Ah and 0Bh) as the video BIOS
// sets them for mode 3's 16-line cells: 0Dh and 0Eh, so the underline lies on
// lines 13 and 14, with the cell's last line below it left blank.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;
constexpr int kCursorBlinkRefreshes = 16;  // on for 16 refreshes, off for 16

// The 16 colours of the text attributes, as the VGA's text-mode DAC shows them.
constexpr std::array<std::uint32_t, 16> kTextColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The palette the video BIOS loads with mode 13h: the 16 text colours, 16
// greys, then nine rings of 24 hues (three intensities, each at three
// saturations), and 8 black entries.
constexpr Dac makeDefaultPalette() {
  Dac dac{};
  int entry = 0;
  auto put = [&](int red, int green, int blue) {
    dac[static_cast<std::size_t>(entry * 3)] = static_cast<std::uint8_t>(red);
    dac[static_cast<std::size_t>(entry * 3 + 1)] = static_cast<std::uint8_t>(green);
    dac[static_cast<std::size_t>(entry * 3 + 2)] = static_cast<std::uint8_t>(blue);
    ++entry;
  };
  for (std::uint32_t colour : kTextColours) {
    // The 8-bit text colours are 6-bit 0, 21, 42, 63 scaled up.
    put(static_cast<int>(colour >> 16 & 0xFF) >> 2, static_cast<int>(colour >> 8 & 0xFF) >> 2,
        static_cast<int>(colour & 0xFF) >> 2);
  }
  constexpr std::array<int, 16> kGreys = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int grey : kGreys) put(grey, grey, grey);
  // Each ring: the five levels from the ring's low to its high value; the hue
  // walks blue -> magenta -> red -> yellow -> green -> cyan -> blue, one
  // component moving a level at a time.
  constexpr std::array<std::array<int, 5>, 9> kRings = {{
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},  // high intensity
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},  // medium intensity
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},  // low intensity
  }};
  for (const auto& level : kRings) {
    const int low = level[0];
    const int high = level[4];
    for (int step = 0; step < 4; ++step) put(level[static_cast<std::size_t>(step)], low, high);       // red rises
    for (int step = 0; step < 4; ++step) put(high, low, level[static_cast<std::size_t>(4 - step)]);   // blue falls
    for (int step = 0; step < 4; ++step) put(high, level[static_cast<std::size_t>(step)], low);       // green rises
    for (int step = 0; step < 4; ++step) put(level[static_cast<std::size_t>(4 - step)], high, low);   // red falls
    for (int step = 0; step < 4; ++step) put(low, high, level[static_cast<std::size_t>(step)]);       // blue rises
    for (int step = 0; step < 4; ++step) put(low, level[static_cast<std::size_t>(4 - step)], high);   // green falls
  }
  while (entry < 256) put(0, 0, 0);
  return dac;
}

constexpr Dac kDefaultPalette = makeDefaultPalette();

struct Adapter {
  std::uint8_t mode = kModeText;
  TextScreen text{};
  int cursorColumn = 0;
  int cursorRow = 0;
  std::array<std::uint8_t, kFrameMemoryBytes> frame{};
  Dac dac = kDefaultPalette;
  std::uint8_t dacIndex = 0;
  int dacComponent = 0;       // 0 red, 1 green, 2 blue of the entry at dacIndex
  int lastStatus = -1;        // the previous read of the status register; -1 before the first
  std::int64_t lastReadTime = 0;  // the moment that read answered for
  std::int64_t pendingEdge = -1;  // the edge the previous read slept to, answered by the next read
  std::int64_t lastShown = -1;  // the newest refresh presented
};

Adapter adapter;
Picture picture{};  // the scan-out of presentedPicture; 1.1 MB, so never on the stack
bool pictureScanned = false;  // `picture` holds the refresh being presented
std::uint64_t scans = 0;      // pictureScans()

// What `picture` shows when it holds a text screen. A console waiting for a
// key presents 70 refreshes a second of a screen that rarely changes, so the
// text is drawn again only when the cells, the cursor or its blink phase have.
struct TextPictureState {
  bool valid = false;
  TextScreen text{};
  int cursorColumn = 0;
  int cursorRow = 0;
  bool cursorShown = false;
};

TextPictureState shownText;
static_assert(sizeof(TextScreen) == 2 * kTextColumns * kTextRows, "cells compare as bytes");

// The moment line `line` of the run begins, counting lines from the start of
// refresh 0. Split into whole seconds (exactly kLineRateHz lines each) so the
// product never overflows.
constexpr std::int64_t lineStart(std::int64_t line) {
  return line / kLineRateHz * kNanosecondsPerSecond + line % kLineRateHz * kNanosecondsPerSecond / kLineRateHz;
}
static_assert(lineStart(kLinesPerRefresh * 12345) == refreshStart(12345));

// The refresh under way at `time`: the largest n with refreshStart(n) <= time.
std::int64_t refreshUnderWay(std::int64_t time) {
  if (time <= 0) return 0;
  // Every 449 seconds hold exactly 31469 refreshes; within such a span the
  // estimate below is off by at most one either way.
  constexpr std::int64_t kSpan = kLinesPerRefresh * kNanosecondsPerSecond;
  std::int64_t refresh = time / kSpan * kLineRateHz + time % kSpan * kLineRateHz / kSpan;
  while (refreshStart(refresh + 1) <= time) ++refresh;
  while (refresh > 0 && refreshStart(refresh) > time) --refresh;
  return refresh;
}

std::int64_t syncEnd(std::int64_t refresh) { return lineStart(refresh * kLinesPerRefresh + kSyncLines); }

int retraceStatus(std::int64_t time) {
  return time < syncEnd(refreshUnderWay(time)) ? kRetraceBit : 0;
}

// The first moment after `time` at which the retrace bit changes.
std::int64_t nextEdge(std::int64_t time) {
  const std::int64_t refresh = refreshUnderWay(time);
  return time < syncEnd(refresh) ? syncEnd(refresh) : refreshStart(refresh + 1);
}

void clearText() {
  adapter.text.fill(TextCell{' ', kBlankAttribute});
  adapter.cursorColumn = 0;
  adapter.cursorRow = 0;
}

bool cursorShownDuring(std::int64_t refresh) { return refresh / kCursorBlinkRefreshes % 2 == 0; }

void scanOutText(std::int64_t refresh, Picture& out) {
  out.width = kTextColumns * kCellWidth;
  out.height = kTextRows * kGlyphHeight;
  const bool cursorShown = cursorShownDuring(refresh);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell cell = adapter.text[static_cast<std::size_t>(row * kTextColumns + column)];
      const std::uint32_t foreground = kTextColours[cell.attribute & 0x0F];
      const std::uint32_t background = kTextColours[cell.attribute >> 4 & 0x07];
      const Glyph& glyph = kFontGlyphs[cell.character];
      // The line-drawing characters C0h..DFh carry their 8th column into the
      // gap column, so horizontal lines join up; all others leave it blank.
      const bool extendsIntoGap = cell.character >= 0xC0 && cell.character <= 0xDF;
      const bool cursorHere = cursorShown && row == adapter.cursorRow && column == adapter.cursorColumn;
      for (int line = 0; line < kGlyphHeight; ++line) {
        unsigned bits = glyph[static_cast<std::size_t>(line)];
        bits = bits << 1 | (extendsIntoGap ? (bits & 1) : 0);  // 9 bits, leftmost pixel in bit 8
        if (cursorHere && line >= kCursorFirstLine && line <= kCursorLastLine) bits = 0x1FF;
        std::uint32_t* pixel =
            &out.pixels[static_cast<std::size_t>((row * kGlyphHeight + line) * out.width + column * kCellWidth)];
        for (int x = 0; x < kCellWidth; ++x) pixel[x] = (bits >> (kCellWidth - 1 - x) & 1) ? foreground : background;
      }
    }
  }
}

void scanOutGraphics(Picture& out) {
  out.width = kGraphicsWidth;
  out.height = kGraphicsHeight;
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t entry = 0; entry < colours.size(); ++entry) {
    std::uint32_t rgb = 0;
    for (std::size_t component = 0; component < 3; ++component) {
      rgb = rgb << 8 | eightBitLevel(adapter.dac[entry * 3 + component]);
    }
    colours[entry] = rgb;
  }
  for (std::size_t i = 0; i < kFrameMemoryBytes; ++i) out.pixels[i] = colours[adapter.frame[i]];
}

// True when `picture` already holds what refresh `refresh` would show; else
// notes what it is about to hold. Only text screens are kept: a program in
// mode 13h copies a new page every frame.
bool pictureStillShows(std::int64_t refresh) {
  if (adapter.mode == kModeGraphics) {
    shownText.valid = false;
    return false;
  }
  const bool cursorShown = cursorShownDuring(refresh);
  if (shownText.valid && std::memcmp(adapter.text.data(), shownText.text.data(), sizeof(TextScreen)) == 0 &&
      adapter.cursorColumn == shownText.cursorColumn && adapter.cursorRow == shownText.cursorRow &&
      cursorShown == shownText.cursorShown) {
    return true;
  }
  shownText = TextPictureState{true, adapter.text, adapter.cursorColumn, adapter.cursorRow, cursorShown};
  return false;
}

}  // namespace

// --- read access ---------------------------------------------------------

std::uint8_t videoMode() { return adapter.mode; }
const TextScreen& textScreen() { return adapter.text; }
int cursorColumn() { return adapter.cursorColumn; }
int cursorRow() { return adapter.cursorRow; }
const std::uint8_t* frameMemoryBytes() { return adapter.frame.data(); }
const Dac& dac() { return adapter.dac; }

const Picture& presentedPicture() {
  if (!pictureScanned) {
    if (!pictureStillShows(adapter.lastShown)) {
      scanOut(adapter.lastShown, picture);
      ++scans;
    }
    pictureScanned = true;
  }
  return picture;
}

std::uint64_t pictureScans() { return scans; }

std::int64_t nextBlinkRefresh(std::int64_t refresh) {
  return (refresh / kCursorBlinkRefreshes + 1) * kCursorBlinkRefreshes;
}

void scanOut(std::int64_t refresh, Picture& out) {
  if (adapter.mode == kModeGraphics) {
    scanOutGraphics(out);
  } else {
    scanOutText(refresh, out);
  }
}

// --- the system's side ---------------------------------------------------

void setVideoMode(std::uint8_t mode) {
  core::atEntry();
  if (mode == kModeText) {
    clearText();
    adapter.mode = kModeText;
  } else if (mode == kModeGraphics) {
    adapter.frame.fill(0);
    adapter.dac = kDefaultPalette;
    adapter.mode = kModeGraphics;
  }
}

std::uint8_t* frameMemory() { return adapter.frame.data(); }

namespace {

void writePort(std::uint16_t port, std::uint8_t value) {
  if (port == kDacWriteIndex) {
    adapter.dacIndex = value;
    adapter.dacComponent = 0;
  } else if (port == kDacData) {
    adapter.dac[static_cast<std::size_t>(adapter.dacIndex * 3 + adapter.dacComponent)] = value & 0x3F;
    if (++adapter.dacComponent == 3) {
      adapter.dacComponent = 0;
      adapter.dacIndex = static_cast<std::uint8_t>(adapter.dacIndex + 1);  // 255 wraps to 0
    }
  }
}

}  // namespace

void outByte(std::uint16_t port, std::uint8_t value) {
  core::atEntry();
  writePort(port, value);
}

void outBlock(std::uint16_t port, const std::uint8_t* bytes, std::size_t count) {
  // One repeated output instruction: the same port written once per byte.
  core::atEntry();
  for (std::size_t i = 0; i < count; ++i) writePort(port, bytes[i]);
}

// Reading the status register. A polling loop that re-reads an unchanged
// answer would spin until the next edge; here a read that would repeat the
// previous answer, with no edge since, sleeps until the edge and still gives
// the old answer (it stands for a read just before the edge), and the read
// right after it gives the answer at the edge itself, however late the host
// woke. Every answer is the status at a moment no earlier than the previous
// answer's, as a polling loop could have seen it, and a loop that keeps
// polling sees every edge, the short sync pulse included.
std::uint8_t inByte(std::uint16_t port) {
  if (port == kInputStatus1 && adapter.pendingEdge >= 0) {
    // No other call since the sleeping read: this one is answered at its edge,
    // and shows no refresh yet, so a copy made right after a retrace starts
    // is the picture of that refresh.
    const std::int64_t edge = adapter.pendingEdge;
    adapter.pendingEdge = -1;
    adapter.lastStatus = retraceStatus(edge);
    adapter.lastReadTime = edge;
    return static_cast<std::uint8_t>(adapter.lastStatus);
  }
  const std::int64_t time = core::atEntry();
  if (port != kInputStatus1) return 0xFF;
  if (adapter.lastStatus >= 0 && nextEdge(adapter.lastReadTime) > time) {
    const std::int64_t edge = nextEdge(time);
    core::host().sleepUntil(edge);
    adapter.pendingEdge = edge;
    adapter.lastReadTime = edge - 1;
    return static_cast<std::uint8_t>(adapter.lastStatus);
  }
  adapter.lastStatus = retraceStatus(time);
  adapter.lastReadTime = time;
  return static_cast<std::uint8_t>(adapter.lastStatus);
}

// --- the core's side -----------------------------------------------------

namespace core {

std::int64_t atEntry() {
  adapter.pendingEdge = -1;  // a call between two reads: the next read answers for its own moment
  Host& current = host();
  const std::int64_t time = current.now();
  const std::int64_t refresh = refreshUnderWay(time);
  if (refresh > adapter.lastShown) {
    adapter.lastShown = refresh;
    pictureScanned = false;
    current.present(refresh);
  }
  return time;
}

std::int64_t nextRefreshDue() { return refreshStart(adapter.lastShown + 1); }

std::int64_t refreshAt(std::int64_t time) { return refreshUnderWay(time); }

void resetAdapter() {
  clearText();
  adapter.mode = kModeText;
  adapter.frame.fill(0);
  adapter.dac = kDefaultPalette;
  adapter.dacIndex = 0;
  adapter.dacComponent = 0;
  adapter.lastStatus = -1;
  adapter.lastReadTime = 0;
  adapter.pendingEdge = -1;
  adapter.lastShown = -1;
  shownText.valid = false;
}

TextScreen& textScreenForWriting() { return adapter.text; }

void setCursor(int column, int row) {
  adapter.cursorColumn = std::clamp(column, 0, kTextColumns - 1);
  adapter.cursorRow = std::clamp(row, 0, kTextRows - 1);
}

}  // namespace core

}  // namespace pc
