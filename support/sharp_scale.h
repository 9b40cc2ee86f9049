// sharp_scale.h - how the adapter's picture is shown at any size, and a CPU
// scaler that does it.
//
// One rule on every path (the GPU's and this one):
//   1. the picture (720 x 400 text, 320 x 200 graphics) goes into the largest
//      4:3 rectangle of the output, centred; the rest of the output is black;
//   2. in each axis it is enlarged, nearest neighbour, by the smallest whole
//      factor that reaches at least the rectangle's size (never below 1);
//   3. one linear step brings that down to the rectangle, sampling at the
//      centre of each output pixel with the edges clamped.
// So every picture pixel becomes an equal block, and between two of them at
// most one output pixel in each axis is a blend; where the rectangle is a
// whole multiple of the picture, none is ("sharp" scaling).
//
//   const support::ScaleLayout layout = support::sharpLayout(1920, 1080, 320, 200);
//   support::SharpScaler scaler;
//   scaler.scale(picture.pixels.data(), 320, 200, layout, surfacePixels, surfacePitchInPixels);
//
// The CPU scaler writes 0x00RRGGBB words (the top byte is carried through, so
// a picture of 0xRRGGBB words gives 0 there) and touches nothing outside the
// rectangle: the caller blacks the bars once, when the layout changes.
// Weights are in 256ths, rounded; the result is the exact rounding of that
// blend, so it lies within one level of the ideal two-step picture.
#pragma once

#include <cstdint>
#include <vector>

namespace support {

struct ScaleLayout {
  int left;  // the 4:3 rectangle, in output pixels
  int top;
  int width;
  int height;
  int factorX;  // the whole factors of step 2
  int factorY;
};

ScaleLayout sharpLayout(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight);

// True when step 3 changes nothing: the rectangle is a whole multiple of the
// picture in both axes, so the picture is pure nearest neighbour.
constexpr bool isWholeMultiple(const ScaleLayout& layout, int pictureWidth, int pictureHeight) {
  return layout.width == pictureWidth * layout.factorX && layout.height == pictureHeight * layout.factorY;
}

// Step 3 along one axis: output pixel i is picture pixel `first` blended with
// `second` by weight / 256 (weight 0: `first` alone, and second == first).
struct ScaleTap {
  int first;
  int second;
  int weight;
};
std::vector<ScaleTap> sharpTaps(int pictureSize, int factor, int outputSize);

// Output rows, from `first` up to but not including `end`.
struct RowRange {
  int first;
  int end;
};

// A rectangle: columns left .. right - 1, rows top .. bottom - 1.
struct Area {
  int left;
  int top;
  int right;
  int bottom;
};

class SharpScaler {
 public:
  // Draws `picture` (width x height words, row-major) into `layout`'s
  // rectangle of `output` (`pitch` words a row).
  void scale(const std::uint32_t* picture, int width, int height, const ScaleLayout& layout, std::uint32_t* output,
             int pitch);

  // Draws only the output rows that picture rows firstRow .. endRow - 1 take
  // part in, exactly as scale() draws them, and returns those rows (in
  // output coordinates, the rectangle's top included; empty when none). The
  // rest of the output is left as it was: after a picture that differs from
  // the one drawn last only in those rows, the output is scale()'s.
  RowRange scaleRows(const std::uint32_t* picture, int width, int height, const ScaleLayout& layout,
                     std::uint32_t* output, int pitch, int firstRow, int endRow);

  // The same for the picture's pixels in `changed`: only the output pixels
  // they take part in are drawn, and returned (in output coordinates; an
  // empty area when none).
  Area scaleArea(const std::uint32_t* picture, int width, int height, const ScaleLayout& layout,
                 std::uint32_t* output, int pitch, Area changed);

 private:
  // A picture row scaled across to the rectangle's width, in 1/256ths of a
  // level per byte (a blend of two rows needs the precision) and rounded.
  struct WideRow {
    int row = -1;  // the picture row it holds; -1 for none
    std::vector<std::uint16_t> fine;
    std::vector<std::uint32_t> rounded;
  };

  void prepare(int width, int height, const ScaleLayout& layout);
  const WideRow& widened(const std::uint32_t* picture, int y);

  int width_ = 0;
  int height_ = 0;
  ScaleLayout layout_{};
  std::vector<ScaleTap> columns_;
  std::vector<ScaleTap> rows_;
  std::size_t firstColumn_ = 0;  // the output columns being drawn
  std::size_t endColumn_ = 0;
  // The rows go down the picture in order, two at a time at most: two are kept.
  WideRow wide_[2];
};

}  // namespace support
