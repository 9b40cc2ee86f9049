// Pixel, span and line drawing into a page fenced by guard bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "guarded_page.h"
#include "mode13/mode13.h"

namespace {

using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;

class RowOffsetsBuilt : public ::testing::Environment {
 public:
  void SetUp() override { mode13::buildRowOffsets(); }
};
const auto* const rowOffsetsBuilt = ::testing::AddGlobalTestEnvironment(new RowOffsetsBuilt);

constexpr std::uint8_t kInk = 7;

using testing_support::GuardedPage;

// The page's pixels that are not 0.
PixelSet inked(const GuardedPage& page) {
  PixelSet set;
  for (int y = 0; y < mode13::kPageHeight; ++y)
    for (int x = 0; x < mode13::kPageWidth; ++x)
      if (page.at(x, y) != 0) set.insert({x, y});
  return set;
}

// ---- putPixel -----------------------------------------------------------

TEST(PutPixel, WritesTheAddressedByteOnly) {
  const Pixel inside[] = {{0, 0}, {319, 0}, {0, 199}, {319, 199}, {17, 123}};
  for (const Pixel& p : inside) {
    GuardedPage page;
    mode13::putPixel(static_cast<std::int16_t>(p.first), static_cast<std::int16_t>(p.second), kInk, page.base());
    EXPECT_EQ(inked(page), PixelSet{p});
    EXPECT_EQ(page.base()[320 * p.second + p.first], kInk);
  }
}

TEST(PutPixel, SkipsPointsOffThePage) {
  const Pixel outside[] = {{-1, 0}, {320, 0}, {0, -1}, {0, 200}, {-32768, 32767}, {32767, -32768}, {400, 100}};
  GuardedPage page;
  for (const Pixel& p : outside)
    mode13::putPixel(static_cast<std::int16_t>(p.first), static_cast<std::int16_t>(p.second), kInk, page.base());
  EXPECT_TRUE(inked(page).empty());
  EXPECT_TRUE(page.guardsIntact());
}

// ---- drawSpan -----------------------------------------------------------

struct Span {
  int start, end, y;
  int firstSet, lastSet;  // columns expected set; lastSet < firstSet for none
};

TEST(DrawSpan, CountsAndClamping) {
  const std::vector<Span> cases = {
      {10, 10, 5, 0, -1},       // start = end: nothing
      {10, 11, 5, 10, 10},      // one pixel, the odd byte alone
      {10, 13, 5, 10, 12},      // odd count, the end pixel stays
      {10, 14, 5, 10, 13},      // even count
      {0, 320, 0, 0, 319},      // the whole row
      {0, 320, 199, 0, 319},    // the last row
      {-5, 3, 50, 0, 2},        // cut at the left edge
      {315, 400, 50, 315, 319}, // cut at the right edge
      {-32768, 32767, 7, 0, 319},
      {20, 10, 5, 0, -1},       // start past end: nothing
      {-100, -50, 5, 0, -1},
      {330, 340, 5, 0, -1},
      {0, 320, -1, 0, -1},      // rows off the page
      {0, 320, 200, 0, -1},
  };
  for (const Span& c : cases) {
    GuardedPage page;
    mode13::drawSpan(static_cast<std::int16_t>(c.start), static_cast<std::int16_t>(c.end),
                     static_cast<std::int16_t>(c.y), kInk, page.base());
    PixelSet expected;
    for (int x = c.firstSet; x <= c.lastSet; ++x) expected.insert({x, c.y});
    EXPECT_EQ(inked(page), expected) << c.start << ".." << c.end << " row " << c.y;
    EXPECT_TRUE(page.guardsIntact());
  }
}

// ---- drawLine -----------------------------------------------------------

struct Line {
  int x1, y1, x2, y2;
  std::vector<Pixel> pixels;
};

PixelSet drawn(const Line& line) {
  GuardedPage page;
  mode13::drawLine(static_cast<std::int16_t>(line.x1), static_cast<std::int16_t>(line.y1),
                   static_cast<std::int16_t>(line.x2), static_cast<std::int16_t>(line.y2), kInk, page.base());
  EXPECT_TRUE(page.guardsIntact());
  return inked(page);
}

TEST(DrawLine, Examples) {
  const std::vector<Line> cases = {
      {3, 4, 3, 4, {{3, 4}}},
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
      {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {10, 10, 4, 12, {{10, 10}, {9, 10}, {8, 11}, {7, 11}, {6, 11}, {5, 12}, {4, 12}}},
      // Drawn from the other end: the error term favours the start, so
      // some lines differ.
      {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
      {2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
      {1, 2, 0, 0, {{1, 2}, {0, 1}, {0, 0}}},
      {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {4, 12, 10, 10, {{4, 12}, {5, 12}, {6, 11}, {7, 11}, {8, 11}, {9, 10}, {10, 10}}},
  };
  for (const Line& c : cases) {
    EXPECT_EQ(drawn(c), PixelSet(c.pixels.begin(), c.pixels.end()))
        << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
  }
}

// Lines with both ends on the page, from corner to corner, along the edges
// and anywhere, in every direction, against the walk as defined: the error
// term from long div 2, short added each pixel, a diagonal step once it
// reaches long, pixels set where the walk stands. In plain integers, which
// lines on the page never bring near 16 bits' end.
TEST(DrawLine, LinesOnThePageFollowTheDefinition) {
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  std::vector<std::array<int, 4>> lines = {{0, 0, 319, 199}, {319, 199, 0, 0}, {0, 199, 319, 0}, {319, 0, 0, 199},
                                           {0, 0, 319, 0},   {0, 199, 0, 0},   {319, 5, 319, 194}, {7, 7, 7, 7}};
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  auto below = [&state](int n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<int>(state % static_cast<std::uint64_t>(n));
  };
  for (int i = 0; i < 3000; ++i) {
    // Short rays as the star has, and lines across the page.
    const int x1 = below(320), y1 = below(200);
    const int reach = i % 2 == 0 ? 12 : 320;
    lines.push_back({x1, y1, std::clamp(x1 + below(2 * reach + 1) - reach, 0, 319),
                     std::clamp(y1 + below(2 * reach + 1) - reach, 0, 199)});
  }
  GuardedPage page;
  const GuardedPage blank;
  for (const auto& [x1, y1, x2, y2] : lines) {
    page.bytes = blank.bytes;
    mode13::drawLine(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x2),
                     static_cast<std::int16_t>(y2), kInk, page.base());
    std::vector<std::uint8_t> expected(blank.bytes.begin() + GuardedPage::kGuardBytes,
                                       blank.bytes.end() - GuardedPage::kGuardBytes);
    const int dx = x2 - x1, dy = y2 - y1;
    const bool xMajor = std::abs(dx) > std::abs(dy);
    const int longLength = xMajor ? std::abs(dx) : std::abs(dy);
    const int shortLength = xMajor ? std::abs(dy) : std::abs(dx);
    int error = longLength / 2, x = x1, y = y1;
    for (int pixel = 0; pixel <= longLength; ++pixel) {
      expected[static_cast<std::size_t>(320 * y + x)] = kInk;
      error += shortLength;
      if (error >= longLength) {
        error -= longLength;
        x += sign(dx);
        y += sign(dy);
      } else if (xMajor) {
        x += sign(dx);
      } else {
        y += sign(dy);
      }
    }
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), page.base()))
        << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")";
    ASSERT_TRUE(page.guardsIntact());
  }
}

// One pattern in all eight octants: mirroring the ends mirrors the pixels,
// and exchanging x and y exchanges the major axis.
TEST(DrawLine, EightOctants) {
  const std::vector<Pixel> base = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};  // (0,0)-(5,2)
  const int cx = 100, cy = 100;
  for (int mirrorX : {1, -1}) {
    for (int mirrorY : {1, -1}) {
      for (bool exchange : {false, true}) {
        auto place = [&](Pixel p) {
          int x = p.first * mirrorX, y = p.second * mirrorY;
          if (exchange) std::swap(x, y);
          return Pixel{cx + x, cy + y};
        };
        const Pixel end = place(base.back());
        Line line{cx, cy, end.first, end.second, {}};
        for (const Pixel& p : base) line.pixels.push_back(place(p));
        EXPECT_EQ(drawn(line), PixelSet(line.pixels.begin(), line.pixels.end()))
            << mirrorX << " " << mirrorY << " " << exchange;
      }
    }
  }
}

// Lines with ends far off the page: only their points on the page are set,
// and they are those of the whole line. The expected points follow from the
// error term: (-16000, -8000)-(16000, 8000) steps diagonally after every
// even-numbered pixel, so pixel x lies on row ceil(x / 2); the steep line
// (-500, -15000)-(500, 15000) has made floor((y + 15) / 30) diagonal steps
// by the time it reaches row y of the page.
TEST(DrawLine, EndsFarOffThePage) {
  PixelSet shallow;
  for (int x = 0; x < 320; ++x) shallow.insert({x, (x + 1) / 2});
  EXPECT_EQ(drawn({-16000, -8000, 16000, 8000, {}}), shallow);

  PixelSet steep;
  for (int y = 0; y < 200; ++y) steep.insert({(y + 15) / 30, y});
  EXPECT_EQ(drawn({-500, -15000, 500, 15000, {}}), steep);

  EXPECT_TRUE(drawn({-500, -500, -10, -300, {}}).empty());
  EXPECT_TRUE(drawn({320, 0, 32767, 199, {}}).empty());
}

// The line's words are 16 bits and wrap. Ends more than 32767 apart give the
// difference modulo 65536: the walk goes the short way, through the wrap from
// 32767 to -32768, and never crosses the page between the two ends.
TEST(DrawLine, SixteenBitWordsWrap) {
  // dx = 65535 wraps to -1 and dy likewise: two pixels, (-32768, -32768) and
  // one diagonal step on to (32767, 32767), both off the page.
  EXPECT_TRUE(drawn({-32768, -32768, 32767, 32767, {}}).empty());
  // dx = 60000 wraps to -5536: x walks left from -30000 through the wrap to
  // 30000 while y climbs 30000 rows; x is never on the page.
  EXPECT_TRUE(drawn({-30000, -15000, 30000, 15000, {}}).empty());
  // dx = 33000 wraps to -32536: the walk goes left from -32700, wraps to
  // 32767 and comes down to the end at 300, setting only columns 319..300.
  PixelSet lastColumns;
  for (int x = 300; x < 320; ++x) lastColumns.insert({x, 5});
  EXPECT_EQ(drawn({-32700, 5, 300, 5, {}}), lastColumns);
  // A difference of exactly 32768 is -32768, whose size is -32768 too:
  // with dx so, y is the major axis of length 0 and one pixel is set; with
  // both so, the major length is -32768 and not a pixel is set.
  EXPECT_EQ(drawn({100, 50, -32668, 50, {}}), (PixelSet{{100, 50}}));
  EXPECT_EQ(drawn({50, 100, 50, -32668, {}}), (PixelSet{{50, 100}}));
  EXPECT_TRUE(drawn({100, 100, -32668, -32668, {}}).empty());
}

// The error term wraps too. For (0, 0)-(30000, 20000) it starts at 15000;
// adding 20000 gives 35000, which wraps to -30536, below the long length, so
// the first move is straight, not diagonal; then -10536, 9464, 29464 (all
// straight) and 49464, which wraps to -16072 (straight again): the first six
// pixels lie on row 0, where 32-bit arithmetic would have stepped to (1, 1).
TEST(DrawLine, ErrorTermWrapsPastSixteenBits) {
  const PixelSet pixels = drawn({0, 0, 30000, 20000, {}});
  for (int x = 0; x <= 5; ++x) EXPECT_EQ(pixels.count({x, 0}), 1u) << x;
  EXPECT_EQ(pixels.count({1, 1}), 0u);
}

}  // namespace
