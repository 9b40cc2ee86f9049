// The sharp scaling rule and its CPU scaler (see sharp_scale.h).
//
// The scaler never forms the enlarged picture of step 2: a tap of step 3
// names the picture pixels under the enlarged ones directly. It works in two
// passes that run over bytes, each colour channel alike, in memory order:
//   1. across: each picture row a rectangle row uses is scaled to the
//      rectangle's width, once a frame (the gathers of this pass are few,
//      height x width at most), into one of two rows kept, as the rectangle's
//      rows go down the picture in order;
//   2. down: an output row that lies inside one picture row is that row
//      copied; one between two is their blend, a loop over contiguous bytes
//      that the compiler turns into vector code.
#include "support/sharp_scale.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <cstring>

namespace support {

ScaleLayout sharpLayout(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight) {
  // The largest 4:3 rectangle inside the output, bars on the longer sides.
  int width = outputWidth;
  int height = outputWidth * 3 / 4;
  if (height > outputHeight) {
    height = outputHeight;
    width = outputHeight * 4 / 3;
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
  const auto factor = [](int size, int picture) { return std::max(1, (size + picture - 1) / picture); };
  const int left = (outputWidth - width) / 2;
  const int top = (outputHeight - height) / 2;
  return ScaleLayout{left, top, width, height, factor(width, pictureWidth), factor(height, pictureHeight)};
}

std::vector<ScaleTap> sharpTaps(int pictureSize, int factor, int outputSize) {
  std::vector<ScaleTap> taps(static_cast<std::size_t>(std::max(outputSize, 0)));
  const std::int64_t enlarged = static_cast<std::int64_t>(pictureSize) * factor;
  for (int i = 0; i < outputSize; ++i) {
    // The centre of output pixel i, in enlarged pixels whose centres stand at
    // whole numbers: ((2i + 1) * enlarged - output) / (2 * output). Kept as a
    // fraction, so the taps are exact; it is never negative, as the enlarged
    // picture is at least the output's size.
    const std::int64_t numerator = (2 * i + 1) * enlarged - outputSize;
    const std::int64_t denominator = 2 * static_cast<std::int64_t>(outputSize);
    std::int64_t left = numerator / denominator;
    std::int64_t weight = ((numerator % denominator) * 256 + outputSize) / denominator;  // rounded 256ths
    if (weight == 256) {
      ++left;
      weight = 0;
    }
    const std::int64_t right = std::min(left + 1, enlarged - 1);  // the edge is clamped
    const auto first = static_cast<int>(std::min(left, enlarged - 1) / factor);
    const auto second = static_cast<int>(right / factor);
    taps[static_cast<std::size_t>(i)] =
        first == second || weight == 0 ? ScaleTap{first, first, 0} : ScaleTap{first, second, static_cast<int>(weight)};
  }
  return taps;
}

void SharpScaler::prepare(int width, int height, const ScaleLayout& layout) {
  const bool same = width == width_ && height == height_ && layout.width == layout_.width &&
                    layout.height == layout_.height && layout.factorX == layout_.factorX &&
                    layout.factorY == layout_.factorY;
  layout_ = layout;
  for (WideRow& wide : wide_) wide.row = -1;  // a new picture
  if (same) return;
  width_ = width;
  height_ = height;
  columns_ = sharpTaps(width, layout.factorX, layout.width);
  rows_ = sharpTaps(height, layout.factorY, layout.height);
  for (WideRow& wide : wide_) {
    wide.fine.assign(static_cast<std::size_t>(layout.width) * 4, 0);
    wide.rounded.assign(static_cast<std::size_t>(layout.width), 0);
  }
}

const SharpScaler::WideRow& SharpScaler::widened(const std::uint32_t* picture, int y) {
  for (const WideRow& wide : wide_) {
    if (wide.row == y) return wide;
  }
  // The rows come in order: the one kept for the higher row is still wanted.
  WideRow& wide = wide_[0].row < wide_[1].row ? wide_[0] : wide_[1];
  wide.row = y;
  const auto* bytes = reinterpret_cast<const unsigned char*>(picture + static_cast<std::ptrdiff_t>(y) * width_);
  auto* rounded = reinterpret_cast<unsigned char*>(wide.rounded.data());
  const auto* words = reinterpret_cast<const std::uint32_t*>(bytes);
  for (std::size_t x = firstColumn_; x < endColumn_; ++x) {
    const ScaleTap tap = columns_[x];
    if (tap.weight == 0) {
      // Most of a row: one picture pixel, copied (times 256 in the fine row).
      const std::uint32_t word = words[tap.first];
      wide.rounded[x] = word;
      std::uint16_t* fine = wide.fine.data() + x * 4;
      const auto* parts = reinterpret_cast<const unsigned char*>(&word);
      for (std::size_t c = 0; c < 4; ++c) fine[c] = static_cast<std::uint16_t>(parts[c] << 8);
      continue;
    }
    const unsigned char* left = bytes + static_cast<std::size_t>(tap.first) * 4;
    const unsigned char* right = bytes + static_cast<std::size_t>(tap.second) * 4;
    const auto keep = static_cast<unsigned>(256 - tap.weight);
    const auto take = static_cast<unsigned>(tap.weight);
    for (std::size_t c = 0; c < 4; ++c) {
      const unsigned value = left[c] * keep + right[c] * take;  // at most 255 * 256
      wide.fine[x * 4 + c] = static_cast<std::uint16_t>(value);
      rounded[x * 4 + c] = static_cast<unsigned char>((value + 128) >> 8);
    }
  }
  return wide;
}

void SharpScaler::scale(const std::uint32_t* picture, int width, int height, const ScaleLayout& layout,
                        std::uint32_t* output, int pitch) {
  scaleRows(picture, width, height, layout, output, pitch, 0, height);
}

RowRange SharpScaler::scaleRows(const std::uint32_t* picture, int width, int height, const ScaleLayout& layout,
                                std::uint32_t* output, int pitch, int firstRow, int endRow) {
  const Area drawn = scaleArea(picture, width, height, layout, output, pitch, Area{0, firstRow, width, endRow});
  return RowRange{drawn.top, drawn.bottom};
}

namespace {

// The run of output pixels whose taps read picture pixels first .. end - 1:
// one run, as the taps go across (or down) the picture in order.
std::pair<std::size_t, std::size_t> tapsReading(const std::vector<ScaleTap>& taps, int first, int end) {
  const auto begin = std::find_if(taps.begin(), taps.end(), [&](const ScaleTap& tap) { return tap.second >= first; });
  const auto after = std::find_if(begin, taps.end(), [&](const ScaleTap& tap) { return tap.first >= end; });
  return {static_cast<std::size_t>(begin - taps.begin()), static_cast<std::size_t>(after - taps.begin())};
}

}  // namespace

Area SharpScaler::scaleArea(const std::uint32_t* picture, int width, int height, const ScaleLayout& layout,
                            std::uint32_t* output, int pitch, Area changed) {
  changed = Area{std::max(changed.left, 0), std::max(changed.top, 0), std::min(changed.right, width),
                 std::min(changed.bottom, height)};
  const Area none{layout.left, layout.top, layout.left, layout.top};
  if (width <= 0 || height <= 0 || layout.width <= 0 || layout.height <= 0 || changed.left >= changed.right ||
      changed.top >= changed.bottom) {
    return none;
  }
  prepare(width, height, layout);
  const auto [top, bottom] = tapsReading(rows_, changed.top, changed.bottom);
  std::tie(firstColumn_, endColumn_) = tapsReading(columns_, changed.left, changed.right);
  if (top >= bottom || firstColumn_ >= endColumn_) return none;
  const std::size_t bytes = (endColumn_ - firstColumn_) * 4;
  for (std::size_t y = top; y < bottom; ++y) {
    const ScaleTap tap = rows_[y];
    std::uint32_t* target = output + static_cast<std::ptrdiff_t>(layout.top + static_cast<int>(y)) * pitch +
                            layout.left + static_cast<std::ptrdiff_t>(firstColumn_);
    const WideRow& upper = widened(picture, tap.first);
    if (tap.weight == 0) {
      std::memcpy(target, upper.rounded.data() + firstColumn_, bytes);
      continue;
    }
    const WideRow& lower = widened(picture, tap.second);
    const std::uint16_t* above = upper.fine.data() + firstColumn_ * 4;
    const std::uint16_t* below = lower.fine.data() + firstColumn_ * 4;
    auto* out = reinterpret_cast<unsigned char*>(target);
    const auto keep = static_cast<std::uint32_t>(256 - tap.weight);
    const auto take = static_cast<std::uint32_t>(tap.weight);
    // 1/65536ths of a level, rounded once.
    for (std::size_t i = 0; i < bytes; ++i) {
      out[i] = static_cast<unsigned char>((above[i] * keep + below[i] * take + 32768) >> 16);
    }
  }
  return Area{layout.left + static_cast<int>(firstColumn_), layout.top + static_cast<int>(top),
              layout.left + static_cast<int>(endColumn_), layout.top + static_cast<int>(bottom)};
}

}  // namespace support
