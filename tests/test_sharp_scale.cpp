// The sharp scaling rule and the CPU scaler, against the rule written out
// in real numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/sharp_scale.h"

namespace {

using support::ScaleLayout;
using support::ScaleTap;

struct LayoutCase {
  int outputWidth, outputHeight, pictureWidth, pictureHeight;
  ScaleLayout layout;
  bool wholeMultiple;
};

// Factors by hand: the smallest whole number whose multiple of the picture
// reaches the rectangle (1440 / 320 = 4.5 -> 5, 1080 / 200 = 5.4 -> 6).
TEST(SharpLayout, FourToThreeCentredWithTheSmallestFactorsThatReachIt) {
  const LayoutCase cases[] = {
      {960, 720, 320, 200, {0, 0, 960, 720, 3, 4}, false},
      {960, 720, 720, 400, {0, 0, 960, 720, 2, 2}, false},
      {1200, 720, 320, 200, {120, 0, 960, 720, 3, 4}, false},  // bars left and right
      {960, 900, 320, 200, {0, 90, 960, 720, 3, 4}, false},    // bars above and below
      {1920, 1080, 320, 200, {240, 0, 1440, 1080, 5, 6}, false},
      {1920, 1080, 720, 400, {240, 0, 1440, 1080, 2, 3}, false},
      {1600, 1200, 320, 200, {0, 0, 1600, 1200, 5, 6}, true},
      {1440, 1200, 720, 400, {0, 60, 1440, 1080, 2, 3}, false},
      {2880, 1600, 720, 400, {373, 0, 2133, 1600, 3, 4}, false},
      {720, 400, 720, 400, {93, 0, 533, 400, 1, 1}, false},   // smaller than the picture across: factor 1
      {1001, 750, 320, 200, {0, 0, 1001, 750, 4, 4}, false},  // nearly 4:3: no bar
      {100, 50, 320, 200, {17, 0, 66, 50, 1, 1}, false},
      {1, 1, 320, 200, {0, 0, 1, 1, 1, 1}, false},
  };
  for (const LayoutCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.outputWidth) + "x" + std::to_string(test.outputHeight) + " showing " +
                 std::to_string(test.pictureWidth) + "x" + std::to_string(test.pictureHeight));
    const ScaleLayout got =
        support::sharpLayout(test.outputWidth, test.outputHeight, test.pictureWidth, test.pictureHeight);
    EXPECT_EQ(got.left, test.layout.left);
    EXPECT_EQ(got.top, test.layout.top);
    EXPECT_EQ(got.width, test.layout.width);
    EXPECT_EQ(got.height, test.layout.height);
    EXPECT_EQ(got.factorX, test.layout.factorX);
    EXPECT_EQ(got.factorY, test.layout.factorY);
    EXPECT_EQ(support::isWholeMultiple(got, test.pictureWidth, test.pictureHeight), test.wholeMultiple);
  }
}

// Small cases worked by hand. Two pixels enlarged to four, brought down to
// three: output centres 0.5, 1.5, 2.5 fall at 4/3 x - 1/2 = 1/6, 3/2, 17/6
// of the enlarged pixels, so the middle one is half of each picture pixel
// and the outer ones lie inside one.
TEST(SharpTaps, WorkedByHand) {
  const struct {
    int picture, factor, output;
    std::vector<ScaleTap> taps;
  } cases[] = {
      {2, 2, 3, {{0, 0, 0}, {0, 1, 128}, {1, 1, 0}}},
      {3, 2, 6, {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 2, 0}, {2, 2, 0}}},  // whole: nearest
      {1, 1, 1, {{0, 0, 0}}},
      // Three pixels at factor 1 down to two: centres at 1/4 and 7/4.
      {3, 1, 2, {{0, 1, 64}, {1, 2, 192}}},
      // Two pixels at factor 3 (six) down to five: centres at 0.1, 1.3, 2.5, 3.7, 4.9.
      {2, 3, 5, {{0, 0, 0}, {0, 0, 0}, {0, 1, 128}, {1, 1, 0}, {1, 1, 0}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.picture) + " x " + std::to_string(test.factor) + " -> " +
                 std::to_string(test.output));
    const std::vector<ScaleTap> taps = support::sharpTaps(test.picture, test.factor, test.output);
    ASSERT_EQ(taps.size(), test.taps.size());
    for (std::size_t i = 0; i < taps.size(); ++i) {
      EXPECT_EQ(taps[i].first, test.taps[i].first) << "output " << i;
      EXPECT_EQ(taps[i].second, test.taps[i].second) << "output " << i;
      EXPECT_EQ(taps[i].weight, test.taps[i].weight) << "output " << i;
    }
  }
}

// At the sizes the window meets: the taps walk the picture in order, each
// blends two neighbours, every boundary between two picture pixels is
// blended at most once (one soft pixel at most at each edge), and every
// picture pixel reaches the output.
TEST(SharpTaps, AtMostOneBlendAtEachBoundaryAndNothingSkipped) {
  const struct {
    int picture, output;
  } cases[] = {{720, 960},  {720, 1080}, {720, 1440}, {400, 720}, {400, 810},  {400, 1080},
               {320, 1440}, {200, 1080}, {320, 1001}, {200, 751}, {720, 2133}, {400, 1600}};
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.picture) + " -> " + std::to_string(test.output));
    const int factor = (test.output + test.picture - 1) / test.picture;
    const std::vector<ScaleTap> taps = support::sharpTaps(test.picture, factor, test.output);
    std::vector<int> blendsAt(static_cast<std::size_t>(test.picture), 0);  // boundary i: pixels i and i + 1
    std::vector<bool> reached(static_cast<std::size_t>(test.picture), false);
    int previous = 0;
    for (const ScaleTap& tap : taps) {
      ASSERT_GE(tap.first, previous);
      ASSERT_LE(tap.first, previous + 1);
      previous = tap.first;
      reached[static_cast<std::size_t>(tap.first)] = true;
      reached[static_cast<std::size_t>(tap.second)] = true;
      if (tap.weight == 0) {
        EXPECT_EQ(tap.second, tap.first);
      } else {
        ASSERT_EQ(tap.second, tap.first + 1);
        EXPECT_GT(tap.weight, 0);
        EXPECT_LT(tap.weight, 256);
        ++blendsAt[static_cast<std::size_t>(tap.first)];
      }
    }
    EXPECT_LE(*std::max_element(blendsAt.begin(), blendsAt.end()), 1);
    EXPECT_EQ(std::count(reached.begin(), reached.end(), false), 0);
    EXPECT_EQ(taps.front().first, 0);
    EXPECT_EQ(taps.back().second, test.picture - 1);
  }
}

// The rule in real numbers: the picture enlarged by the layout's factors,
// sampled linearly at the output pixel's centre, the edges clamped.
double ideal(const std::vector<std::uint32_t>& picture, int width, int height, const ScaleLayout& layout, int x, int y,
             int channel) {
  const int enlargedWidth = width * layout.factorX;
  const int enlargedHeight = height * layout.factorY;
  const auto axis = [](int output, int size, int enlarged, int& first, int& second, double& fraction) {
    const double centre = std::clamp((output + 0.5) * enlarged / size - 0.5, 0.0, enlarged - 1.0);
    first = static_cast<int>(std::floor(centre));
    second = std::min(first + 1, enlarged - 1);
    fraction = centre - first;
  };
  int x0, x1, y0, y1;
  double fx, fy;
  axis(x, layout.width, enlargedWidth, x0, x1, fx);
  axis(y, layout.height, enlargedHeight, y0, y1, fy);
  const auto at = [&](int u, int v) {
    const std::uint32_t pixel = picture[static_cast<std::size_t>(v / layout.factorY * width + u / layout.factorX)];
    return static_cast<double>(pixel >> (8 * channel) & 0xFF);
  };
  const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
  const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
  return top * (1 - fy) + bottom * fy;
}

std::vector<std::uint32_t> noise(int width, int height) {
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::uint32_t state = 12345;
  for (std::uint32_t& pixel : picture) {
    state = state * 1664525u + 1013904223u;
    pixel = state >> 8;  // 0xRRGGBB, the top byte 0
  }
  return picture;
}

constexpr std::uint32_t kUntouched = 0xDEADBEEF;

struct ScaleCase {
  int pictureWidth, pictureHeight, outputWidth, outputHeight;
};

std::string named(const ScaleCase& size) {
  return std::to_string(size.pictureWidth) + "x" + std::to_string(size.pictureHeight) + " in " +
         std::to_string(size.outputWidth) + "x" + std::to_string(size.outputHeight);
}

// A picture of noise, the same with the pixels of `area` inverted, and those
// pixels marked white on black, for the rule in real numbers to tell which
// output pixels the change reaches.
struct Change {
  std::vector<std::uint32_t> before, after, marked;
};

Change changed(const ScaleCase& size, const support::Area& area) {
  Change change{noise(size.pictureWidth, size.pictureHeight), {}, {}};
  change.after = change.before;
  change.marked.assign(change.before.size(), 0);
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const auto at = static_cast<std::size_t>(y * size.pictureWidth + x);
      change.after[at] = ~change.before[at] & 0xFFFFFF;
      change.marked[at] = 0xFFFFFF;
    }
  }
  return change;
}

// The change redrawn by `redraw(scaler, output)` over the output the same
// scaler made of the picture before it must be the picture after it scaled
// afresh; gives what `redraw` returned (the part it says it touched).
template <typename Redraw>
auto redrawnOver(const ScaleCase& size, const ScaleLayout& layout, const Change& change, Redraw redraw) {
  const auto count = static_cast<std::size_t>(size.outputWidth) * static_cast<std::size_t>(size.outputHeight);
  std::vector<std::uint32_t> redrawn(count, kUntouched);
  std::vector<std::uint32_t> whole(count, kUntouched);
  support::SharpScaler scaler;
  scaler.scale(change.before.data(), size.pictureWidth, size.pictureHeight, layout, redrawn.data(), size.outputWidth);
  const auto touched = redraw(scaler, redrawn.data());
  support::SharpScaler fresh;
  fresh.scale(change.after.data(), size.pictureWidth, size.pictureHeight, layout, whole.data(), size.outputWidth);
  EXPECT_TRUE(redrawn == whole);
  return touched;
}

TEST(SharpScaler, WithinOneLevelOfTheRuleAndNothingOutsideTheRectangle) {
  const ScaleCase cases[] = {
      {7, 5, 16, 12},   {7, 5, 20, 15},     {7, 5, 31, 17},    {7, 5, 13, 40},     {3, 2, 4, 3},
      {32, 20, 96, 72}, {32, 20, 144, 108}, {72, 40, 108, 81}, {72, 40, 200, 150}, {72, 40, 50, 37},
  };
  for (const ScaleCase& test : cases) {
    SCOPED_TRACE(named(test));
    const std::vector<std::uint32_t> picture = noise(test.pictureWidth, test.pictureHeight);
    const ScaleLayout layout =
        support::sharpLayout(test.outputWidth, test.outputHeight, test.pictureWidth, test.pictureHeight);
    const int pitch = test.outputWidth + 3;  // rows longer than the output, as a surface's may be
    std::vector<std::uint32_t> output(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(test.outputHeight),
                                      kUntouched);
    support::SharpScaler scaler;
    scaler.scale(picture.data(), test.pictureWidth, test.pictureHeight, layout, output.data(), pitch);
    int worst = 0;
    for (int y = 0; y < test.outputHeight; ++y) {
      for (int x = 0; x < pitch; ++x) {
        const std::uint32_t got = output[static_cast<std::size_t>(y * pitch + x)];
        const bool inside =
            x >= layout.left && x < layout.left + layout.width && y >= layout.top && y < layout.top + layout.height;
        if (!inside) {
          ASSERT_EQ(got, kUntouched) << "at " << x << ", " << y;
          continue;
        }
        ASSERT_EQ(got >> 24, 0u) << "the top byte is carried through";
        for (int channel = 0; channel < 3; ++channel) {
          const double want =
              ideal(picture, test.pictureWidth, test.pictureHeight, layout, x - layout.left, y - layout.top, channel);
          const int level = static_cast<int>(got >> (8 * channel) & 0xFF);
          worst = std::max(worst, static_cast<int>(std::ceil(std::abs(level - want) - 1e-9)));
        }
      }
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(SharpScaler, AtWholeMultiplesEveryPixelIsItsPicturePixel) {
  const ScaleCase cases[] = {{320, 200, 960, 800}, {320, 200, 1600, 1200}, {7, 5, 28, 20}, {8, 6, 8, 6}};
  for (const ScaleCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.outputWidth) + "x" + std::to_string(test.outputHeight));
    const std::vector<std::uint32_t> picture = noise(test.pictureWidth, test.pictureHeight);
    // A 4:3 output of a 16:10 picture: the whole multiple is in the rectangle.
    const ScaleLayout layout{0,
                             0,
                             test.outputWidth,
                             test.outputHeight,
                             test.outputWidth / test.pictureWidth,
                             test.outputHeight / test.pictureHeight};
    std::vector<std::uint32_t> output(static_cast<std::size_t>(test.outputWidth) *
                                      static_cast<std::size_t>(test.outputHeight));
    support::SharpScaler scaler;
    // Twice, the second time from the scaler's kept tables.
    for (int pass = 0; pass < 2; ++pass) {
      scaler.scale(picture.data(), test.pictureWidth, test.pictureHeight, layout, output.data(), test.outputWidth);
      int wrong = 0;
      for (int y = 0; y < test.outputHeight; ++y) {
        for (int x = 0; x < test.outputWidth; ++x) {
          const std::uint32_t want =
              picture[static_cast<std::size_t>(y / layout.factorY * test.pictureWidth + x / layout.factorX)];
          wrong += output[static_cast<std::size_t>(y * test.outputWidth + x)] != want;
        }
      }
      EXPECT_EQ(wrong, 0) << "pass " << pass;
    }
  }
}

// Rows redrawn over the previous picture's output give the new picture's
// output, and only the rows the rule has read the changed rows into are
// touched: found independently, as the output rows whose ideal value depends
// on the band (a changed band made white against black).
TEST(SharpScaler, ChangedRowsRedrawnGiveTheWholePictureAndTouchNoOtherRow) {
  struct BandCase {
    ScaleCase size;
    int first, end;
  };
  const BandCase cases[] = {
      {{320, 200, 1080, 810}, 0, 1},     {{320, 200, 1080, 810}, 60, 140}, {{320, 200, 1080, 810}, 199, 200},
      {{320, 200, 1920, 1080}, 100, 101}, {{720, 400, 1080, 810}, 32, 48},  {{720, 400, 3840, 2160}, 384, 400},
      {{7, 5, 31, 17}, 2, 3},             {{7, 5, 13, 40}, 0, 5},           {{72, 40, 50, 37}, 10, 30},
  };
  for (const BandCase& test : cases) {
    const ScaleCase& size = test.size;
    SCOPED_TRACE(named(size) + ", rows " + std::to_string(test.first) + ".." + std::to_string(test.end - 1));
    const ScaleLayout layout =
        support::sharpLayout(size.outputWidth, size.outputHeight, size.pictureWidth, size.pictureHeight);
    const Change change = changed(size, {0, test.first, size.pictureWidth, test.end});
    const support::RowRange rows =
        redrawnOver(size, layout, change, [&](support::SharpScaler& scaler, std::uint32_t* output) {
          return scaler.scaleRows(change.after.data(), size.pictureWidth, size.pictureHeight, layout, output,
                                  size.outputWidth, test.first, test.end);
        });
    // The rows of the rectangle where the marked band shows at all.
    int top = -1;
    int end = -1;
    for (int y = 0; y < layout.height; ++y) {
      if (ideal(change.marked, size.pictureWidth, size.pictureHeight, layout, 0, y, 0) > 0.0) {
        if (top < 0) top = y + layout.top;
        end = y + layout.top + 1;
      }
    }
    EXPECT_EQ(rows.first, top);
    EXPECT_EQ(rows.end, end);
  }
}

// By hand: a 4 x 6 picture twice as large in a 8 x 12 rectangle (whole
// multiples, so each picture row is two output rows), and an empty band.
TEST(SharpScaler, ChangedRowsWorkedByHand) {
  const std::vector<std::uint32_t> picture = noise(4, 3);
  const ScaleLayout layout{2, 3, 8, 6, 2, 2};
  std::vector<std::uint32_t> output(12 * 12, kUntouched);
  support::SharpScaler scaler;
  const support::RowRange middle = scaler.scaleRows(picture.data(), 4, 3, layout, output.data(), 12, 1, 2);
  EXPECT_EQ(middle.first, 3 + 2);
  EXPECT_EQ(middle.end, 3 + 4);
  EXPECT_EQ(output[5 * 12 + 2], picture[4]);
  EXPECT_EQ(output[4 * 12 + 2], kUntouched);
  EXPECT_EQ(output[7 * 12 + 2], kUntouched);
  const support::RowRange none = scaler.scaleRows(picture.data(), 4, 3, layout, output.data(), 12, 2, 2);
  EXPECT_EQ(none.first, none.end);
}

// The same for a rectangle of changed pixels: the output pixels it reaches,
// in both axes, found independently from the rule in real numbers.
TEST(SharpScaler, AChangedAreaRedrawnGivesTheWholePictureAndTouchesNothingElse) {
  struct AreaCase {
    ScaleCase size;
    support::Area changed;
  };
  const AreaCase cases[] = {
      {{320, 200, 1080, 810}, {100, 60, 220, 140}}, {{320, 200, 1080, 810}, {0, 0, 1, 1}},
      {{320, 200, 1080, 810}, {319, 199, 320, 200}}, {{320, 200, 1920, 1080}, {150, 20, 151, 180}},
      {{720, 400, 1080, 810}, {0, 32, 9, 48}},       {{7, 5, 31, 17}, {2, 1, 5, 3}},
      {{72, 40, 50, 37}, {10, 10, 30, 30}},
  };
  for (const AreaCase& test : cases) {
    const ScaleCase& size = test.size;
    const support::Area& area = test.changed;
    SCOPED_TRACE(named(size) + ", area " + std::to_string(area.left) + "," + std::to_string(area.top) + " to " +
                 std::to_string(area.right) + "," + std::to_string(area.bottom));
    const ScaleLayout layout =
        support::sharpLayout(size.outputWidth, size.outputHeight, size.pictureWidth, size.pictureHeight);
    const Change change = changed(size, area);
    const support::Area drawn =
        redrawnOver(size, layout, change, [&](support::SharpScaler& scaler, std::uint32_t* output) {
          return scaler.scaleArea(change.after.data(), size.pictureWidth, size.pictureHeight, layout, output,
                                  size.outputWidth, area);
        });
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < layout.height; ++y) {
      for (int x = 0; x < layout.width; ++x) {
        if (ideal(change.marked, size.pictureWidth, size.pictureHeight, layout, x, y, 0) <= 0.0) continue;
        left = left < 0 ? x + layout.left : std::min(left, x + layout.left);
        right = std::max(right, x + layout.left + 1);
        top = top < 0 ? y + layout.top : top;
        bottom = y + layout.top + 1;
      }
    }
    EXPECT_EQ(drawn.left, left);
    EXPECT_EQ(drawn.right, right);
    EXPECT_EQ(drawn.top, top);
    EXPECT_EQ(drawn.bottom, bottom);
  }
}

}  // namespace
