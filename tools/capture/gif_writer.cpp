#include "tools/capture/gif_writer.h"

#include <unistd.h>

#include <cerrno>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/system_files.h"
#include "tools/capture/gif_lzw.h"

namespace capture {
namespace {

constexpr int kFrameWidth = pc::kGraphicsWidth;
constexpr int kFrameHeight = pc::kGraphicsHeight;
constexpr int kPixels = kFrameWidth * kFrameHeight;

// A colour map over the DAC, in storage the caller keeps alive.
struct ColourTable {
  std::array<GifColorType, 256> colours;
  ColorMapObject map;
};

void fillTable(const pc::Dac& dac, ColourTable& table) {
  for (int i = 0; i < 256; ++i) {
    table.colours[i] = GifColorType{pc::eightBitLevel(dac[3 * i]), pc::eightBitLevel(dac[3 * i + 1]),
                                    pc::eightBitLevel(dac[3 * i + 2])};
  }
  table.map = ColorMapObject{256, 8, false, table.colours.data()};
}

bool sameEntry(const pc::Dac& a, const pc::Dac& b, int index) {
  return std::memcmp(&a[3 * index], &b[3 * index], 3) == 0;
}

// Sixteen indices side by side, for the loops over a rectangle's rows.
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));

// Which of sixteen bytes differ, a bit each, lowest first.
#if defined(__SSE2__)
unsigned differingBytes(const std::uint8_t* a, const std::uint8_t* b) {
  const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(left, right))) & 0xFFFF;
}
#else
unsigned differingBytes(const std::uint8_t* a, const std::uint8_t* b) {
  unsigned bits = 0;
  for (int k = 0; k < 16; ++k) bits |= static_cast<unsigned>(a[k] != b[k]) << k;
  return bits;
}
#endif

// The first and the last column where two rows of 320 (20 times sixteen)
// differ; they must differ somewhere.
int firstDifference(const std::uint8_t* a, const std::uint8_t* b) {
  for (int x = 0;; x += 16) {
    if (const unsigned bits = differingBytes(a + x, b + x)) return x + std::countr_zero(bits);
  }
}

int lastDifference(const std::uint8_t* a, const std::uint8_t* b) {
  for (int x = kFrameWidth - 16;; x -= 16) {
    if (const unsigned bits = differingBytes(a + x, b + x)) return x + 31 - std::countl_zero(bits);
  }
}

// Whether pixel i shows another colour than the canvas: under the same
// table when its index changes, under another also when its entry does.
struct IndexChanged {
  static constexpr bool kIndicesOnly = true;
  const std::uint8_t* pixels;
  const std::uint8_t* canvas;
  bool operator()(int i) const { return pixels[i] != canvas[i]; }
};

struct ColourChanged {
  static constexpr bool kIndicesOnly = false;
  const std::uint8_t* pixels;
  const std::uint8_t* canvas;
  const std::array<bool, 256>& entrySame;
  bool operator()(int i) const { return pixels[i] != canvas[i] || !entrySame[pixels[i]]; }
};

// A rectangle of the frame by its first and last column and row: the one
// around the pixels that change, maxX < 0 when none does.
struct Bounds {
  int minX = kFrameWidth, maxX = -1, minY = kFrameHeight, maxY = -1;
};

// Under the same table: the first and the last row that differ at all;
// between them a row matters only where it differs left or right of the
// columns so far. Rows are compared eight at a time until a block of them
// differs.
Bounds changedRows(const std::uint8_t* pixels, const std::uint8_t* canvas) {
  Bounds changes;
  auto rowsDiffer = [&](int y, int rows) {
    return std::memcmp(pixels + y * kFrameWidth, canvas + y * kFrameWidth,
                       static_cast<std::size_t>(rows) * kFrameWidth) != 0;
  };
  constexpr int kBlock = 8;  // 200 rows are 25 blocks
  int minY = 0;
  while (minY < kFrameHeight && !rowsDiffer(minY, kBlock)) minY += kBlock;
  while (minY < kFrameHeight && !rowsDiffer(minY, 1)) ++minY;
  if (minY == kFrameHeight) return changes;
  int maxY = kFrameHeight - 1;
  while (maxY - kBlock >= minY && !rowsDiffer(maxY - kBlock + 1, kBlock)) maxY -= kBlock;
  while (!rowsDiffer(maxY, 1)) --maxY;
  changes.minY = minY;
  changes.maxY = maxY;
  for (int y = minY; y <= maxY; ++y) {
    const std::uint8_t* now = pixels + y * kFrameWidth;
    const std::uint8_t* before = canvas + y * kFrameWidth;
    if (changes.minX > 0 && std::memcmp(now, before, static_cast<std::size_t>(changes.minX)) != 0) {
      changes.minX = firstDifference(now, before);
    }
    const int right = changes.maxX + 1;
    if (right < kFrameWidth &&
        std::memcmp(now + right, before + right, static_cast<std::size_t>(kFrameWidth - right)) != 0) {
      changes.maxX = lastDifference(now, before);
    }
  }
  return changes;
}

// Under another table: pixel by pixel, from each row's ends inward.
template <class Changed>
Bounds changedPixels(Changed changed) {
  Bounds changes;
  for (int y = 0; y < kFrameHeight; ++y) {
    const int row = y * kFrameWidth;
    int first = 0;
    while (first < kFrameWidth && !changed(row + first)) ++first;
    if (first == kFrameWidth) continue;
    int last = kFrameWidth - 1;
    while (!changed(row + last)) --last;
    changes.minX = std::min(changes.minX, first);
    changes.maxX = std::max(changes.maxX, last);
    changes.minY = std::min(changes.minY, y);
    changes.maxY = std::max(changes.maxY, y);
  }
  return changes;
}

// A row of the image under the same table: the indices that change, and
// `stand` in place of the others; the lanes of `clashes` turn 0xFF where a
// changed pixel has the index `stand` itself. Sixteen at a time, the last
// sixteen again, overlapping, when the width is no multiple of them.
void fillIndexRow(const std::uint8_t* now, const std::uint8_t* before, int width, std::uint8_t stand, std::uint8_t* out,
                  Bytes16& clashes) {
  const Bytes16 stands = Bytes16{} + stand;
  auto sixteen = [&](int x) {
    Bytes16 a, b;
    std::memcpy(&a, now + x, 16);
    std::memcpy(&b, before + x, 16);
    const Bytes16 differs = reinterpret_cast<Bytes16>(a != b);  // 0xFF where the index changes
    clashes |= differs & reinterpret_cast<Bytes16>(a == stands);
    const Bytes16 indices = (a & differs) | (stands & ~differs);
    std::memcpy(out + x, &indices, 16);
  };
  if (width >= 16) {
    int x = 0;
    for (; x + 16 <= width; x += 16) sixteen(x);
    if (x < width) sixteen(width - 16);  // the same bytes again where they overlap
    return;
  }
  for (int x = 0; x < width; ++x) {
    const bool differs = now[x] != before[x];
    if (differs && now[x] == stand) clashes[0] = 0xFF;
    out[x] = differs ? now[x] : stand;
  }
}

// A row of the image under another table, pixel by pixel; true when a
// changed pixel has the index `stand`.
template <class Changed>
bool fillColourRow(Changed changed, int row, const std::uint8_t* now, int width, std::uint8_t stand,
                   std::uint8_t* out) {
  unsigned clash = 0;
  for (int x = 0; x < width; ++x) {
    const bool differs = changed(row + x);
    clash |= static_cast<unsigned>(differs & (now[x] == stand));
    out[x] = differs ? now[x] : stand;
  }
  return clash != 0;
}

// The image of the rectangle `area`, row after row: the changed pixels, and
// in place of the others `transparent` (every pixel as it is when that is
// NO_TRANSPARENT_COLOR). True when a changed pixel itself has the index
// `transparent`, which then cannot stand for the unchanged ones.
template <class Changed>
bool fillImage(const std::uint8_t* pixels, const std::uint8_t* canvas, const Bounds& area, int transparent,
               Changed changed, std::uint8_t* image) {
  const int left = area.minX;
  const int width = area.maxX - area.minX + 1;
  const auto stand = static_cast<std::uint8_t>(transparent);
  bool clash = false;
  Bytes16 clashes{};
  std::uint8_t* out = image;
  for (int y = area.minY; y <= area.maxY; ++y, out += width) {
    const int row = y * kFrameWidth + left;
    const std::uint8_t* now = pixels + row;
    if (transparent == NO_TRANSPARENT_COLOR) {
      std::copy(now, now + width, out);
    } else if constexpr (Changed::kIndicesOnly) {
      fillIndexRow(now, canvas + row, width, stand, out, clashes);
    } else {
      clash |= fillColourRow(changed, row, now, width, stand, out);
    }
  }
  for (int k = 0; k < 16; ++k) clash |= clashes[k] != 0;
  return clash;
}

// The lowest index no changed pixel of the rectangle `area` has, or
// NO_TRANSPARENT_COLOR when they have all 256.
template <class Changed>
int unusedIndex(const std::uint8_t* pixels, const Bounds& area, Changed changed) {
  std::array<bool, 256> used{};
  for (int y = area.minY; y <= area.maxY; ++y) {
    for (int i = y * kFrameWidth + area.minX, end = y * kFrameWidth + area.maxX + 1; i < end; ++i) {
      if (changed(i)) used[pixels[i]] = true;
    }
  }
  const auto unused = std::find(used.begin(), used.end(), false);
  return unused == used.end() ? NO_TRANSPARENT_COLOR : static_cast<int>(unused - used.begin());
}

}  // namespace

GifWriter::~GifWriter() { close(); }

void GifWriter::close() {
  stopCoding();
  if (gif_ != nullptr) {
    int error = 0;
    if (EGifCloseFile(gif_, &error) != GIF_OK) {
      file_.fail(GifErrorString(error));
    }
    gif_ = nullptr;
  }
}

bool GifWriter::open(const std::string& path) {
  close();
  standardOutput_ = false;
  if (!file_.create(path)) {
    return false;
  }
  if (!start(file_.descriptor())) {
    file_.discard();
    return false;
  }
  file_.releaseDescriptor();
  return true;
}

bool GifWriter::openStandardOutput() {
  close();
  standardOutput_ = true;
  const int descriptor = support::system_files::standardOutputAsBytes() ? ::dup(STDOUT_FILENO) : -1;
  if (descriptor < 0) {
    file_.fail(std::string("standard output: ") + std::strerror(errno));
    return false;
  }
  if (!start(descriptor)) {
    ::close(descriptor);
    return false;
  }
  return true;
}

bool GifWriter::start(int descriptor) {
  framesSeen_ = 0;
  pendingFirst_ = -1;
  started_ = false;
  int error = 0;
  gif_ = EGifOpenFileHandle(descriptor, &error);
  if (gif_ == nullptr) {
    file_.fail(GifErrorString(error));
    return false;
  }
  EGifSetGifVersion(gif_, true);  // GIF89a: delays, transparency and the loop need it
  canvas_.resize(kPixels);
  transparent_ = NO_TRANSPARENT_COLOR;
  for (Image& image : images_.slots()) image.indices.resize(kPixels);
  images_.reset();
  coding_ = std::thread([this] { codeImages(); });
  return true;
}

void GifWriter::addFrame(const std::uint8_t* pixels, const pc::Dac& dac) {
  const int number = framesSeen_++;
  if (gif_ == nullptr || number % kGifFrameStride != 0) {
    return;
  }
  // The changes are found here, while the frame is still in this
  // processor's cache; only the image goes on to the coding thread.
  Image& image = images_.fill();
  if (number == 0) {
    image.area = {0, 0, kFrameWidth, kFrameHeight};
    image.transparent = NO_TRANSPARENT_COLOR;
    std::copy(pixels, pixels + kPixels, image.indices.begin());
  } else {
    image.transparent = differences(pixels, dac, image.area, image.indices.data());
  }
  image.dac = dac;
  image.number = number;
  // The canvas shows the frame now: outside the rectangle it did already.
  for (int y = image.area.top; y < image.area.top + image.area.height; ++y) {
    const int row = y * kFrameWidth + image.area.left;
    std::copy(pixels + row, pixels + row + image.area.width, canvas_.begin() + row);
  }
  canvasDac_ = dac;
  images_.handOn();
}

void GifWriter::codeImages() {
  while (const Image* image = images_.take()) {
    // The image before this one is written now that its delay is known;
    // this one is coded and waits in turn.
    writePending(image->number);
    coder_.code(image->indices.data(),
                static_cast<std::size_t>(image->area.width) * static_cast<std::size_t>(image->area.height));
    pendingArea_ = image->area;
    pendingTransparent_ = image->transparent;
    pendingDac_ = image->dac;
    pendingFirst_ = image->number;
    images_.release();
  }
}

void GifWriter::stopCoding() {
  if (!coding_.joinable()) {
    return;
  }
  images_.close();
  coding_.join();
}

void GifWriter::writePending(int end) {
  if (pendingFirst_ >= 0) {
    writeImage(gifDelay(pendingFirst_, end));
    pendingFirst_ = -1;
  }
}

void GifWriter::writeImage(int delay) {
  if (gif_ == nullptr || !file_.error().empty()) {
    return;
  }
  ColourTable table;
  fillTable(pendingDac_, table);
  if (!started_) {
    global_ = pendingDac_;
    if (!writeScreen(&table.map)) {
      return;
    }
    started_ = true;
  }
  if (writeImageHeader(delay, pendingDac_ != global_ ? &table.map : nullptr)) {
    writeCodes();
  }
}

bool GifWriter::succeeded(int status) {
  if (status != GIF_OK) {
    file_.fail(GifErrorString(gif_->Error));
  }
  return status == GIF_OK;
}

bool GifWriter::writeScreen(ColorMapObject* global) {
  // The frame's pixels at 4:3: 4 * 200 wide to 3 * 320 tall, that is 5 to 6.
  gif_->AspectByte = gifAspectByte(4 * kFrameHeight, 3 * kFrameWidth);
  if (!succeeded(EGifPutScreenDesc(gif_, kFrameWidth, kFrameHeight, 8, 0, global))) {
    return false;
  }
  // NETSCAPE2.0 application block: sub-block 1 holds the loop count, 0 = forever.
  const GifByteType loop[3] = {1, 0, 0};
  return succeeded(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE)) &&
         succeeded(EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0")) && succeeded(EGifPutExtensionBlock(gif_, 3, loop)) &&
         succeeded(EGifPutExtensionTrailer(gif_));
}

bool GifWriter::writeImageHeader(int delay, ColorMapObject* local) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = pendingTransparent_;
  GifByteType extension[4];
  const std::size_t extensionBytes = EGifGCBToExtension(&control, extension);
  if (local == nullptr && gif_->Image.ColorMap != nullptr) {
    // giflib drops, without freeing, the previous image's local table when
    // the next image has none.
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  const Rectangle& area = pendingArea_;
  return succeeded(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionBytes), extension)) &&
         succeeded(EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false, local));
}

void GifWriter::writeCodes() {
  // The sub-blocks as they stand.
  const std::vector<std::uint8_t>& blocks = coder_.blocks();
  for (std::size_t at = 0; at < blocks.size(); at += blocks[at] + 1u) {
    if (!succeeded(at == 0 ? EGifPutCode(gif_, 8, &blocks[at]) : EGifPutCodeNext(gif_, &blocks[at]))) {
      return;
    }
  }
  succeeded(EGifPutCodeNext(gif_, nullptr));
}

int GifWriter::differences(const std::uint8_t* pixels, const pc::Dac& dac, Rectangle& area, std::uint8_t* image) {
  if (dac == canvasDac_) {
    // The same table: a pixel changes when its index does.
    return differencesBy(pixels, area, image, IndexChanged{pixels, canvas_.data()});
  }
  std::array<bool, 256> entrySame;
  for (int i = 0; i < 256; ++i) {
    entrySame[i] = sameEntry(canvasDac_, dac, i);
  }
  return differencesBy(pixels, area, image, ColourChanged{pixels, canvas_.data(), entrySame});
}

template <class Changed>
int GifWriter::differencesBy(const std::uint8_t* pixels, Rectangle& area, std::uint8_t* image, Changed changed) {
  const std::uint8_t* canvas = canvas_.data();
  Bounds changes;
  if constexpr (Changed::kIndicesOnly) {
    changes = changedRows(pixels, canvas);
  } else {
    changes = changedPixels(changed);
  }
  if (changes.maxX < 0) {
    // Nothing changed: one transparent pixel still carries the delay.
    changes = {0, 0, 0, 0};
  }
  area = {changes.minX, changes.minY, changes.maxX - changes.minX + 1, changes.maxY - changes.minY + 1};

  // The unchanged pixels take the last image's transparent index again
  // while no changed pixel uses it, else the lowest index none uses.
  if (transparent_ != NO_TRANSPARENT_COLOR && !fillImage(pixels, canvas, changes, transparent_, changed, image)) {
    return transparent_;
  }
  transparent_ = unusedIndex(pixels, changes, changed);
  fillImage(pixels, canvas, changes, transparent_, changed, image);
  return transparent_;
}

bool GifWriter::finish() {
  if (gif_ == nullptr) {
    file_.fail("not open");
    return false;
  }
  if (framesSeen_ == 0) {
    file_.fail("no frame to write");
  }
  stopCoding();  // every image handed on is written, but the last
  writePending(framesSeen_);
  close();
  return standardOutput_ ? file_.error().empty() : file_.commit();
}

}  // namespace capture
