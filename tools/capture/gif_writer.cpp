#include "tools/capture/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>


namespace capture {
namespace {

constexpr int kFrameWidth = platform::kGraphicsWidth;
constexpr int kFrameHeight = platform::kGraphicsHeight;
constexpr int kPixels = kFrameWidth * kFrameHeight;

// A colour map over the DAC, in storage the caller keeps alive.
struct ColourTable {
  std::array<GifColorType, 256> colours;
  ColorMapObject map;
};

void fillTable(const platform::Dac& dac, ColourTable& table) {
  for (int i = 0; i < 256; ++i) {
    table.colours[i] = GifColorType{platform::eightBitLevel(dac[3 * i]), platform::eightBitLevel(dac[3 * i + 1]),
                                    platform::eightBitLevel(dac[3 * i + 2])};
  }
  table.map = ColorMapObject{256, 8, false, table.colours.data()};
}

bool sameEntry(const platform::Dac& a, const platform::Dac& b, int index) {
  return std::memcmp(&a[3 * index], &b[3 * index], 3) == 0;
}

}  // namespace

GifWriter::~GifWriter() { close(); }

void GifWriter::close() {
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
  framesSeen_ = 0;
  pendingFirst_ = -1;
  started_ = false;
  if (!file_.create(path)) {
    return false;
  }
  int error = 0;
  gif_ = EGifOpenFileHandle(file_.descriptor(), &error);
  if (gif_ == nullptr) {
    file_.fail(GifErrorString(error));
    file_.discard();
    return false;
  }
  file_.releaseDescriptor();
  EGifSetGifVersion(gif_, true);  // GIF89a: delays, transparency and the loop need it
  pending_.resize(kPixels);
  canvas_.resize(kPixels);
  rectangle_.resize(kPixels);
  changed_.resize(kPixels);
  return true;
}

void GifWriter::addFrame(const std::uint8_t* pixels, const platform::Dac& dac) {
  const int number = framesSeen_++;
  if (gif_ == nullptr || number % kGifFrameStride != 0) {
    return;
  }
  writePending(number);
  std::copy(pixels, pixels + kPixels, pending_.begin());
  pendingDac_ = dac;
  pendingFirst_ = number;
}

void GifWriter::writePending(int end) {
  if (pendingFirst_ >= 0) {
    writeFrame(pending_.data(), pendingDac_, gifDelay(pendingFirst_, end));
    pendingFirst_ = -1;
  }
}

void GifWriter::writeFrame(const std::uint8_t* pixels, const platform::Dac& dac, int delay) {
  if (gif_ == nullptr || !file_.error().empty()) {
    return;
  }
  auto check = [this](int status) {
    if (status != GIF_OK) {
      file_.fail(GifErrorString(gif_->Error));
    }
    return status == GIF_OK;
  };

  ColourTable table;
  fillTable(dac, table);
  int left = 0;
  int top = 0;
  int width = kFrameWidth;
  int height = kFrameHeight;
  int transparent = NO_TRANSPARENT_COLOR;
  std::vector<std::uint8_t>& changed = changed_;
  if (!started_) {
    global_ = dac;
    if (!check(EGifPutScreenDesc(gif_, kFrameWidth, kFrameHeight, 8, 0, &table.map))) {
      return;
    }
    // NETSCAPE2.0 application block: sub-block 1 holds the loop count, 0 = forever.
    const GifByteType loop[3] = {1, 0, 0};
    if (!check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE)) ||
        !check(EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0")) || !check(EGifPutExtensionBlock(gif_, 3, loop)) ||
        !check(EGifPutExtensionTrailer(gif_))) {
      return;
    }
    started_ = true;
    std::fill(changed.begin(), changed.end(), 1);
  } else {
    // The rectangle around every pixel whose colour on the canvas would change.
    std::array<bool, 256> entrySame;
    for (int i = 0; i < 256; ++i) {
      entrySame[i] = sameEntry(canvasDac_, dac, i);
    }
    int minX = kFrameWidth, maxX = -1, minY = kFrameHeight, maxY = -1;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        const int i = y * kFrameWidth + x;
        changed[i] = pixels[i] != canvas_[i] || !entrySame[pixels[i]] ? 1 : 0;
        if (changed[i]) {
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
      }
    }
    if (maxX < 0) {
      // Nothing changed: one transparent pixel still carries the delay.
      minX = maxX = minY = maxY = 0;
    }
    left = minX;
    top = minY;
    width = maxX - minX + 1;
    height = maxY - minY + 1;
    std::array<bool, 256> used{};
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) {
        const int i = y * kFrameWidth + x;
        if (changed[i]) {
          used[pixels[i]] = true;
        }
      }
    }
    const auto unused = std::find(used.begin(), used.end(), false);
    if (unused != used.end()) {
      transparent = static_cast<int>(unused - used.begin());
    }
  }

  int written = 0;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      const int i = y * kFrameWidth + x;
      rectangle_[written++] = transparent != NO_TRANSPARENT_COLOR && !changed[i]
                                  ? static_cast<std::uint8_t>(transparent)
                                  : pixels[i];
    }
  }

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = transparent;
  GifByteType extension[4];
  const std::size_t extensionBytes = EGifGCBToExtension(&control, extension);
  const bool local = dac != global_;
  if (!local && gif_->Image.ColorMap != nullptr) {
    // giflib drops, without freeing, the previous image's local table when
    // the next image has none.
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  if (!check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionBytes), extension)) ||
      !check(EGifPutImageDesc(gif_, left, top, width, height, false, local ? &table.map : nullptr)) ||
      !check(EGifPutLine(gif_, rectangle_.data(), width * height))) {
    return;
  }
  std::copy(pixels, pixels + kPixels, canvas_.begin());
  canvasDac_ = dac;
}

bool GifWriter::finish() {
  if (gif_ == nullptr) {
    file_.fail("not open");
    return false;
  }
  if (framesSeen_ == 0) {
    file_.fail("no frame to write");
  }
  writePending(framesSeen_);
  close();
  return file_.commit();
}

}  // namespace capture
