// The fill's edge walk in plain doubles against the coprocessor's arithmetic.
//
// The walk forms each x + step as the coprocessor did: the exact sum rounded
// to a 64-bit significand, then to a double. The reference here computes that
// from the definition, in integers: the two doubles as whole multiples of a
// power of two, their exact sum, and two roundings to nearest with ties to
// even; it is checked against the system's own extended type too. Against
// it stand the one-sum routine, the plain adds of edges on the page, whole
// walks, and whole faces filled, on the page and off it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <vector>

#include "exact_reals.h"
#include "guarded_page.h"
#include "mode13/mode13.h"
#include "coprocessor/extended.h"
#include "random.h"
#include "solids/edge_walk.h"
#include "solids/polygon_fill.h"

namespace {

using solids::edge_walk::bitsOf;
using solids::edge_walk::storedSum;
using testing_support::Exact;
using testing_support::Wide;
using testing_support::exactSum;
using testing_support::roundTo;
using testing_support::split;
using testing_support::toDouble;

// ---- the reference: exact sums and quotients, rounded twice --------------

// x + step as the coprocessor formed and stored it.
double coprocessorSum(double x, double step) {
  return toDouble(roundTo(exactSum(split(x), split(step)), 64));
}

// numerator / denominator as the coprocessor formed it and stored it as a double.
double coprocessorQuotient(int numerator, int denominator) {
  const Wide magnitude = static_cast<Wide>(std::abs(numerator)) << 80;
  const Wide quotient = magnitude / static_cast<Wide>(denominator);
  const bool sticky = quotient * static_cast<Wide>(denominator) != magnitude;
  if (quotient == 0) return 0.0;
  const Exact exact{(numerator < 0) != (denominator < 0), quotient, -80};
  return toDouble(roundTo(exact, 64, sticky));
}

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// ---- the reference's own check ----------------------------------------

// Cases worked by hand: a midpoint between doubles, approached within and
// beyond half a 64-bit unit; the second column is the coprocessor's stored
// sum, the third the sum rounded once.
TEST(EdgeWalkReference, HandWorkedSums) {
  struct Case {
    double x, step, stored, once;
  };
  const double u = 0x1p-52;  // the last place of 1.x
  const Case cases[] = {
      // 1 + u is odd; the exact sum lies 2^-64 below the midpoint 1 + 1.5 u:
      // to 64 bits that is a tie, which goes to the midpoint, and the midpoint
      // then goes to the even 1 + 2 u. Rounded once it stays 1 + u.
      {1 + u, 0x1p-53 - 0x1p-64, 1 + 2 * u, 1 + u},
      // 2^-63 below the midpoint is a 64-bit number itself: no double rounding.
      {1 + u, 0x1p-53 - 0x1p-63, 1 + u, 1 + u},
      // From the even 1 the midpoint's even neighbour is 1 again.
      {1.0, 0x1p-53 - 0x1p-64, 1.0, 1.0},
      // Just above the midpoint above the even 1 + 2 u: once it goes up to
      // 1 + 3 u, twice it comes back to 1 + 2 u.
      {1 + 2 * u, 0x1p-53 + 0x1p-64, 1 + 2 * u, 1 + 3 * u},
      // The same in negative numbers.
      {-(1 + u), -(0x1p-53 - 0x1p-64), -(1 + 2 * u), -(1 + u)},
      // Under a power of two: twice rounded, the sum climbs into the next binade.
      {2 - u, 0x1p-53 - 0x1p-64, 2.0, 2 - u},
      // Exactly at a midpoint both roundings agree: ties to even.
      {1 + u, 0x1p-53, 1 + 2 * u, 1 + 2 * u},
      {1.0, 0x1p-53, 1.0, 1.0},
      // A whole column and a plain step: exact.
      {17.0, 0.25, 17.25, 17.25},
      {3.0, -3.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(sameBits(coprocessorSum(c.x, c.step), c.stored)) << std::hexfloat << c.x << " + " << c.step;
    EXPECT_TRUE(sameBits(storedSum(c.x, c.step), c.stored)) << std::hexfloat << c.x << " + " << c.step;
    EXPECT_TRUE(sameBits(c.x + c.step, c.once)) << std::hexfloat << c.x << " + " << c.step;
  }
  // Quotients: 1/3 to 64 bits ends in ...0101 0101 0101 0101 0101 0101 0101 011 (rounded up),
  // which then rounds to the double nearest 1/3; a whole quotient is exact.
  EXPECT_TRUE(sameBits(coprocessorQuotient(1, 3), 1.0 / 3.0));
  EXPECT_TRUE(sameBits(coprocessorQuotient(-10, 4), -2.5));
  EXPECT_TRUE(sameBits(coprocessorQuotient(65535, 1), 65535.0));
}

// The reference is the coprocessor's arithmetic: the system's extended type
// (the x87 itself, or its portable equal) gives the same sums and quotients.
TEST(EdgeWalkReference, AgreesWithTheExtendedType) {
  testing_support::Random random(7);
  for (int i = 0; i < 200000; ++i) {
    const double x = std::ldexp(static_cast<double>(random.next() >> 11), static_cast<int>(random.next() % 40) - 60);
    const double step = std::ldexp(static_cast<double>(random.next() >> 11), static_cast<int>(random.next() % 40) - 60) *
                        (random.next() % 2 != 0 ? -1 : 1);
    ASSERT_TRUE(sameBits(coprocessorSum(x, step), static_cast<double>(coprocessor::Extended(x) + step)))
        << std::hexfloat << x << " + " << step;
  }
  for (int i = 0; i < 200000; ++i) {
    const int numerator = static_cast<int>(random.next() % 131071) - 65535;
    const int denominator = 1 + static_cast<int>(random.next() % 65535);
    ASSERT_TRUE(sameBits(coprocessorQuotient(numerator, denominator),
                         static_cast<double>(coprocessor::Extended(numerator) / denominator)))
        << numerator << " / " << denominator;
  }
}

// ---- one sum ----------------------------------------------------------

// Sums aimed at the midpoints between doubles: x anywhere in a binade, step
// a few places plus a half place of x, give or take up to 64 units of the
// 64-bit rounding (the double rounding's band is one unit wide), both signs.
TEST(EdgeWalk, StoredSumMatchesAtTheMidpoints) {
  testing_support::Random random(11);
  int doubleRoundings = 0;
  for (int i = 0; i < 1000000; ++i) {
    const int binade = static_cast<int>(random.next() % 60) - 30;
    const double place = std::ldexp(1.0, binade - 52);
    double x = std::ldexp(1.0 + static_cast<double>(random.next() >> 12) * 0x1p-52, binade);
    const double places = static_cast<double>(static_cast<std::int64_t>(random.next() % 2001) - 1000);
    const double nudge = static_cast<double>(static_cast<std::int64_t>(random.next() % 129) - 64) * place * 0x1p-12;
    double step = (places + (random.next() % 4 != 0 ? 0.5 : 0.0)) * place + nudge;
    if (random.next() % 2 != 0) x = -x;
    if (random.next() % 2 != 0) step = -step;
    const double expected = coprocessorSum(x, step);
    ASSERT_TRUE(sameBits(storedSum(x, step), expected)) << std::hexfloat << x << " + " << step;
    if (!sameBits(expected, x + step)) ++doubleRoundings;
  }
  // About one case in 170 is a double rounding that changes the sum: a
  // nudge within one unit (1 in 64), at a half place (3 in 4), from an odd x.
  EXPECT_GT(doubleRoundings, 3000);
}

// ---- plain adds -------------------------------------------------------

// Whether a walk by this step from a whole number, its values and sums below
// the bound in size, gives the coprocessor's values with plain adds. A step
// of whole numbers keeps every value whole, and exact. Else every value of
// such a walk is a multiple of g, the step's lowest set bit, and so is every
// sum. A sum below 2^64 g in size fits 64 bits: its first rounding is exact.
// A larger sum s, in [2^E, 2^(E+1)) with last place u = 2^(E-52), comes from
// a value that is a multiple of u / 2 (it is at least 2^(E-1) in size), so s
// lies at the step's remainder modulo u, or that plus u / 2. The double
// rounding can only differ when that lies within u / 4096 of u / 2: checked
// for both, for every binade up to the bound, conservatively (it may say no
// where plain adds would do). The tests below hold it against the reference.
bool plainWalkExact(double step, double bound) {
  const std::uint64_t bits = bitsOf(step) & ~(std::uint64_t{1} << 63);
  if (bits == 0) return true;  // x never changes
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0 || biased == 0x7FF) return false;  // subnormal, infinite or NaN: not a fill's step
  const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int zeros = std::countr_zero(significand);
  const std::uint64_t odd = significand >> zeros;  // the step is odd * 2^lowest
  const int lowest = biased - 1075 + zeros;
  // The binades that need a look: sums of at least 2^(lowest + 64), below the bound.
  const int topBinade = std::bit_width(static_cast<std::uint64_t>(bound)) - 1;  // bound >= 2^topBinade
  const int levels = topBinade - 52 - lowest;  // u / g = 2^level for binade E = level + 52 + lowest
  for (int level = 12; level <= levels; ++level) {
    // Bits level - 12 .. level - 2 of the remainder, u / 4096 apart: within
    // one place of u / 2 or of 0 (either of the two remainders near u / 2).
    const std::uint64_t window = level - 12 < 64 ? (odd >> (level - 12)) & 0x7FF : 0;
    if (((window + 1) & 0x7FF) <= 2) return false;
  }
  return true;
}

// A step made of runs of equal bits, the patterns the binade test looks for:
// long runs of zeros or ones and lone bits, at any place.
double runStep(testing_support::Random& random) {
  std::uint64_t significand = 0;
  for (int bit = 0; bit < 52;) {
    const int run = 1 + static_cast<int>(random.next() % (random.next() % 2 != 0 ? 16 : 3));
    if (random.next() % 2 != 0) {
      for (int k = bit; k < std::min(bit + run, 52); ++k) significand |= std::uint64_t{1} << k;
    }
    bit += run;
  }
  const int exponent = static_cast<int>(random.next() % 24) - 17;  // 2^-17 .. 2^6
  return std::ldexp(1.0 + static_cast<double>(significand) * 0x1p-52, exponent) * (random.next() % 2 != 0 ? -1 : 1);
}

// Whenever the test lets a walk use plain adds, every one of its sums below
// the bound is the coprocessor's: walks from whole numbers up to 32767, as
// long as the bound allows, by steps of every shape.
TEST(EdgeWalk, PlainAddsOnlyWhereTheyAreExact) {
  testing_support::Random random(13);
  int plainWalks = 0;
  int carefulWalks = 0;
  for (int i = 0; i < 20000; ++i) {
    const double step = runStep(random);
    const double start = static_cast<double>(static_cast<int>(random.next() % 65535) - 32767);
    const double bound = std::fabs(start) + 1 + static_cast<double>(random.next() % 2048);
    if (!plainWalkExact(step, bound)) {
      ++carefulWalks;
      continue;
    }
    ++plainWalks;
    double plain = start;
    double reference = start;
    for (int row = 0; row < 1000; ++row) {
      const double next = coprocessorSum(reference, step);
      if (!(std::fabs(next) < bound)) break;
      plain += step;
      reference = next;
      ASSERT_TRUE(sameBits(plain, reference)) << std::hexfloat << start << " by " << step << ", sum " << row + 1;
    }
  }
  // Both answers occur: the test is neither always yes nor always no.
  EXPECT_GT(plainWalks, 1000);
  EXPECT_GT(carefulWalks, 1000);
}

// Steps built to put the sums on the edges of the double rounding's band,
// in the top binade the bound allows, where the test must look hardest: the
// step's remainder modulo the last place u of the sums is u/2 give or take
// up to one 64-bit unit (u/4096), or that shifted by u/2 (as a sum coming
// up from the binade below sees it), or just outside those. Walks from below
// and inside the binade of 256..511, up and down; wherever the coprocessor's
// walk meets a double rounding that changes a sum, plain adds are refused.
TEST(EdgeWalk, PlainAddsRefusedAtTheBandsEdges) {
  testing_support::Random random(29);
  int refused = 0;
  for (int level = 12; level <= 20; ++level) {
    const std::int64_t place = std::int64_t{1} << level;  // u in units of the step's lowest bit
    const std::int64_t half = place / 2;
    const std::int64_t unit = place >> 12;  // half a 64-bit unit
    const std::int64_t remainders[] = {half - unit - 1, half - unit, half - unit + 1, half - 1, half + 1,
                                       half + unit - 1, half + unit, half + unit + 1, 1, unit - 1, unit,
                                       unit + 1, place - unit - 1, place - unit, place - unit + 1, place - 1};
    for (const std::int64_t remainder : remainders) {
      if (remainder <= 0 || remainder >= place || remainder % 2 == 0) continue;  // the odd part is odd
      for (int trial = 0; trial < 8; ++trial) {
        const std::uint64_t high = (std::uint64_t{1} << 52) | (random.next() & ((std::uint64_t{1} << 52) - 1));
        const std::uint64_t odd = (high & ~static_cast<std::uint64_t>(place - 1)) | static_cast<std::uint64_t>(remainder);
        // Sums in 256..511 have their last place 2^(8 - 52): level places of 2^(-44 - level).
        const double step = std::ldexp(static_cast<double>(odd), -44 - level) * (trial % 2 != 0 ? -1 : 1);
        const double start = trial < 4 ? 256 - 40 * std::fabs(step) - static_cast<double>(random.next() % 8)
                                       : 300 + static_cast<double>(random.next() % 150);
        const double x0 = step < 0 ? 511 - (start - 256) : start;  // downward walks start high
        const double bound = 511;
        bool doubleRounded = false;
        double x = std::floor(x0);
        for (int row = 0; row < 3000; ++row) {
          const double next = coprocessorSum(x, step);
          if (!(next > 0 && next < bound)) break;
          doubleRounded = doubleRounded || !sameBits(next, x + step);
          x = next;
        }
        if (doubleRounded) {
          ++refused;
          EXPECT_FALSE(plainWalkExact(step, bound)) << std::hexfloat << step << " from " << std::floor(x0);
        }
      }
    }
  }
  EXPECT_GT(refused, 100);  // the band's edges were met
}

// Every edge with both ends on the page may walk with plain adds, as the fill
// of a face on the page does: every difference of columns over every height
// the page has, with the largest bound such an edge can have.
TEST(EdgeWalk, EdgesOnThePageWalkPlainly) {
  for (int dy = 1; dy < 200; ++dy) {
    for (int dx = -319; dx <= 319; ++dx) {
      ASSERT_TRUE(plainWalkExact(coprocessorQuotient(dx, dy), 320.0)) << dx << " over " << dy << " rows";
    }
  }
}

// ---- whole walks ------------------------------------------------------

struct EdgeCase {
  int x1, x2, dy;
};

double stepOf(const EdgeCase& c) { return coprocessorQuotient(c.x2 - c.x1, c.dy); }
double boundOf(const EdgeCase& c) { return std::max(std::abs(c.x1), std::abs(c.x2)) + 1; }

// An edge that plain adds may walk wrong, as the bound's test above finds:
// steep and long (none of 1000 rows or fewer is), its columns within the
// given range. Found by trying; about one in 170 is.
EdgeCase carefulEdge(testing_support::Random& random, int lowest, int highest) {
  for (int attempt = 0; attempt < 100000; ++attempt) {
    EdgeCase c{};
    c.x1 = lowest + static_cast<int>(random.next() % static_cast<std::uint64_t>(highest - lowest + 1));
    c.x2 = std::clamp(c.x1 + static_cast<int>(random.next() % 21) - 10, lowest, highest);
    c.dy = 1000 + static_cast<int>(random.next() % 2000);
    if (!plainWalkExact(stepOf(c), boundOf(c))) return c;
  }
  ADD_FAILURE() << "no edge between columns " << lowest << " and " << highest << " needs the careful sums";
  return {lowest, lowest, 1};
}

// Edges as the fill meets them: on the page, anywhere in 16 bits, the
// longest, and edges that plain adds may walk wrong, far out and nearer.
std::vector<EdgeCase> edgeCases(testing_support::Random& random, int count) {
  std::vector<EdgeCase> cases;
  for (int i = 0; i < count; ++i) {
    switch (i % 5) {
      case 0:
        cases.push_back({static_cast<int>(random.next() % 320), static_cast<int>(random.next() % 320),
                         1 + static_cast<int>(random.next() % 199)});
        break;
      case 1:
        cases.push_back({static_cast<int>(random.next() % 65536) - 32768, static_cast<int>(random.next() % 65536) - 32768,
                         1 + static_cast<int>(random.next() % 3000)});
        break;
      case 2:
        cases.push_back({static_cast<int>(random.next() % 65536) - 32768, static_cast<int>(random.next() % 65536) - 32768,
                         60000 + static_cast<int>(random.next() % 5536)});
        break;
      case 3:
        cases.push_back(carefulEdge(random, -32768, 32767));
        break;
      default:
        cases.push_back(carefulEdge(random, -2000, 2000));
        break;
    }
  }
  return cases;
}

// Every row of every walk is the coprocessor's; so are the rows after a skip.
TEST(EdgeWalk, WalksMatchRowForRow) {
  testing_support::Random random(19);
  long rows = 0;
  long doubleRoundings = 0;
  std::vector<double> walked;
  for (const EdgeCase& c : edgeCases(random, 600)) {
    const double step = stepOf(c);
    const int skip = static_cast<int>(random.next() % 3 == 0 ? random.next() % (c.dy + 1) : 0);
    const int count = c.dy + 1 - skip;
    walked.assign(static_cast<std::size_t>(count), 0.0);
    auto record = [&walked](int row, double x) { walked[static_cast<std::size_t>(row)] = x; };
    solids::edge_walk::walk(c.x1, step, skip, count, record);
    double x = c.x1;
    for (int row = 0; row <= c.dy; ++row) {
      if (row >= skip) {
        ASSERT_TRUE(sameBits(walked[static_cast<std::size_t>(row - skip)], x))
            << c.x1 << " to " << c.x2 << " over " << c.dy << " rows, row " << row;
        ++rows;
      }
      const double next = coprocessorSum(x, step);
      if (!sameBits(next, x + step)) ++doubleRoundings;
      x = next;
    }
  }
  EXPECT_GT(rows, 5000000);
  EXPECT_GT(doubleRoundings, 1000);  // the far, steep edges do meet the double rounding
}

// ---- whole faces ------------------------------------------------------

// The fill as defined: both tables reset, every edge walked top to bottom
// with the coprocessor's sums, crossings truncated into the left table and
// rounded into the right one, then every row's span, cut to the page.
void referenceFill(const std::vector<std::int16_t>& sx, const std::vector<std::int16_t>& sy, std::uint8_t colour,
                   mode13::PageBase base) {
  const int corners = static_cast<int>(sx.size());
  if (corners == 0) return;
  const int minY = *std::min_element(sy.begin(), sy.end());
  const int maxY = *std::max_element(sy.begin(), sy.end());
  if (minY == maxY) return;
  std::vector<int> left(200, 32000);
  std::vector<int> right(200, -32000);
  for (int k = 0; k < corners; ++k) {
    int x1 = sx[static_cast<std::size_t>(k)], y1 = sy[static_cast<std::size_t>(k)];
    int x2 = sx[static_cast<std::size_t>((k + 1) % corners)], y2 = sy[static_cast<std::size_t>((k + 1) % corners)];
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    if (y1 == y2) continue;
    const double step = coprocessorQuotient(x2 - x1, y2 - y1);
    double x = x1;
    for (int y = y1; y <= y2; ++y) {
      if (y >= 0 && y < 200) {
        const double whole = std::trunc(x);
        const double fraction = x - whole;
        const bool odd = std::fmod(whole, 2.0) != 0.0;
        double nearest = whole;
        if (fraction > 0.5 || (fraction == 0.5 && odd)) nearest += 1;
        if (fraction < -0.5 || (fraction == -0.5 && odd)) nearest -= 1;
        left[static_cast<std::size_t>(y)] = std::min(left[static_cast<std::size_t>(y)], static_cast<int>(whole));
        right[static_cast<std::size_t>(y)] = std::max(right[static_cast<std::size_t>(y)], static_cast<int>(nearest));
      }
      x = coprocessorSum(x, step);
    }
  }
  for (int y = std::max(minY, 0); y <= std::min(maxY, 199); ++y) {
    const int from = std::clamp(left[static_cast<std::size_t>(y)], 0, 320);
    const int to = std::clamp(right[static_cast<std::size_t>(y)], 0, 320);
    for (int column = from; column < to; ++column) base[320 * y + column] = colour;
  }
}

struct FaceCase {
  const char* kind;
  std::vector<std::int16_t> sx, sy;
};

std::int16_t coordinate(testing_support::Random& random, int low, int high) {
  return static_cast<std::int16_t>(low + static_cast<int>(random.next() % static_cast<std::uint64_t>(high - low + 1)));
}

// Faces of every kind the two ways of filling meet: convex and crossed
// faces on the page, faces reaching off it or wholly beside it, faces with
// an edge that needs the careful sums, on the page and far out, and faces
// of fewer than three corners.
std::vector<FaceCase> faceCases(testing_support::Random& random) {
  // First some by hand: a side that steps sideways along a horizontal edge
  // at a corner, so that the corner row reaches farther than either edge
  // around it: outward on the right and on the left, inward, and on the
  // side walked upward.
  std::vector<FaceCase> cases = {
      {"a step out on the right", {100, 150, 200, 120}, {10, 50, 50, 100}},
      {"a step out on the left", {200, 150, 100, 180}, {10, 50, 50, 100}},
      {"a step in on the left", {100, 20, 60, 140}, {10, 40, 40, 90}},
      {"a step on the upward side", {229, 118, 119, 277}, {4, 29, 28, 28}},
      // An edge from far above the page reaching row 100 at exactly column
      // 14 after 5598 sums: plain adds end on 14, the coprocessor's sums
      // just below it, so the row starts at column 13.
      {"a far edge on a whole column", {0, 21, 300}, {-5498, 2899, 100}},
  };
  for (int i = 0; i < 1200; ++i) {
    FaceCase face;
    const int corners = i % 10 == 0 ? static_cast<int>(random.next() % 3) : 3 + static_cast<int>(random.next() % 2);
    auto corner = [&face](int x, int y) {
      face.sx.push_back(static_cast<std::int16_t>(x));
      face.sy.push_back(static_cast<std::int16_t>(y));
    };
    switch (i % 6) {
      case 0:  // convex around a centre: a projected solid's face
      case 1: {
        face.kind = "convex";
        const int cx = coordinate(random, 40, 280), cy = coordinate(random, 40, 160);
        const double radius = 5 + static_cast<double>(random.next() % 35);
        const double turn = static_cast<double>(random.next() % 1000) * 0.00628;
        for (int k = 0; k < corners; ++k) {
          const double angle = turn + 6.2832 * k / corners + static_cast<double>(random.next() % 100) * 0.003;
          corner(cx + static_cast<int>(std::lround(radius * std::cos(angle))),
                 cy + static_cast<int>(std::lround(radius * std::sin(angle))));
        }
        break;
      }
      case 2:  // any corners on the page: crossed and notched faces too
        face.kind = "anyhow on the page";
        for (int k = 0; k < corners; ++k) corner(coordinate(random, 0, 319), coordinate(random, 0, 199));
        break;
      case 3:  // reaching off the page
        face.kind = "off the page";
        for (int k = 0; k < corners; ++k) corner(coordinate(random, -400, 720), coordinate(random, -300, 500));
        break;
      default: {  // one careful edge crossing the page's rows, the other corners anywhere near
        const bool far = i % 6 == 5;
        face.kind = far ? "careful far out" : "careful near the page";
        const EdgeCase edge = far ? carefulEdge(random, -32768, 32767) : carefulEdge(random, -2000, 2000);
        const int y1 = coordinate(random, -edge.dy, 199);
        corner(edge.x1, y1);
        corner(edge.x2, y1 + edge.dy);
        for (int k = 2; k < corners; ++k) {
          corner(far ? coordinate(random, -32768, 32767) : coordinate(random, -2000, 2000),
                 coordinate(random, -300, 500));
        }
        break;
      }
    }
    cases.push_back(face);
  }
  return cases;
}

// Faces reaching far off the page with an edge that crosses a row on the
// page exactly at a whole column or a half, where plain adds and the
// coprocessor's sums end on opposite sides of it: that row's left end
// (truncated) or right end (rounded) then depends on the sums by a column.
// Edges built to cross their row there, after thousands of sums, by a step
// the bound's test finds plain adds may walk wrong, and kept when the two
// walks part; a third corner on that row makes the edge the row's left end
// (a whole column) or its right end (a half).
std::vector<FaceCase> partingFaces(testing_support::Random& random, int each) {
  std::vector<FaceCase> cases;
  for (const bool whole : {true, false}) {
    int found = 0;
    for (int attempt = 0; attempt < 400000 && found < each; ++attempt) {
      // The crossing lies n = k d (a whole column) or n = (k - 1/2) d (a
      // half) rows below the upper end of an edge of g a columns over g d
      // rows, a and d without a common factor.
      int d = 600 + static_cast<int>(random.next() % 5400);
      if (!whole) d += d % 2;
      const int a = 1 + static_cast<int>(random.next() % 15);
      if (std::gcd(a, d) != 1) continue;
      const int k = 1 + static_cast<int>(random.next() % 4);
      const int n = whole ? k * d : (2 * k - 1) * d / 2;
      const int g = k + 1 + static_cast<int>(random.next() % 2);
      const int sign = random.next() % 2 != 0 ? 1 : -1;
      const int row = coordinate(random, 0, 199);
      const int column = coordinate(random, 20, 299);
      // The exact crossing is x1 + sign n a / d: whole, or a whole and a half.
      const int twiceOffset = sign * 2 * n * a / d;
      const int x1 = column - (twiceOffset >= 0 ? twiceOffset / 2 : -((1 - twiceOffset) / 2));
      const int y1 = row - n;
      const double step = coprocessorQuotient(sign * g * a, g * d);
      if (plainWalkExact(step, std::max(std::abs(x1), column) + 1)) continue;  // the walks agree all the way
      double plain = x1;
      double careful = x1;
      for (int i = 0; i < n; ++i) {
        plain += step;
        careful = coprocessorSum(careful, step);
      }
      const auto nearest = [](double x) { return std::nearbyint(x); };  // ties to even, as the fill rounds
      if (whole ? std::trunc(plain) == std::trunc(careful) : nearest(plain) == nearest(careful)) continue;
      const auto x2 = static_cast<std::int16_t>(x1 + sign * g * a);
      const auto y2 = static_cast<std::int16_t>(y1 + g * d);
      const auto third = static_cast<std::int16_t>(whole ? 319 : 0);
      cases.push_back({whole ? "a far edge on a whole column, found" : "a far edge on a half column, found",
                       {static_cast<std::int16_t>(x1), x2, third},
                       {static_cast<std::int16_t>(y1), y2, static_cast<std::int16_t>(row)}});
      ++found;
    }
    if (found < each) ADD_FAILURE() << "only " << found << " faces where the walks part at a " << (whole ? "whole" : "half");
  }
  return cases;
}

// Rectangles whose rows are as long as the row stores' own lengths and one
// byte either side of them, at an odd column and at column 0, and a whole
// row: each row's last store is cut to the span's end.
std::vector<FaceCase> storeLengthCases() {
  std::vector<FaceCase> cases;
  for (const int length : {1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 191, 192, 193, 255, 256, 257}) {
    for (const int left : {0, 37}) {
      const auto l = static_cast<std::int16_t>(left), r = static_cast<std::int16_t>(left + length);
      cases.push_back({"a rectangle of stores' length", {l, r, r, l}, {20, 20, 26, 26}});
    }
  }
  cases.push_back({"a rectangle the page's width", {0, 319, 319, 0}, {0, 0, 199, 199}});
  return cases;
}

// Each way of storing a face's rows against the fill as defined: so the
// two give the same bytes wherever both run.
TEST(EdgeWalk, FacesFillAsDefined) {
  std::vector<solids::RowStores> ways = {solids::RowStores::narrow};
  if (solids::available(solids::RowStores::wide)) {
    ways.push_back(solids::RowStores::wide);
  } else {
    std::printf(
        "[ NOTE     ] this processor has no 64-byte masked stores: the narrow row stores alone are "
        "checked against the fill as defined\n");
  }
  testing_support::Random random(23);
  std::vector<FaceCase> cases = faceCases(random);
  for (FaceCase& face : partingFaces(random, 8)) cases.push_back(std::move(face));
  for (FaceCase& face : storeLengthCases()) cases.push_back(std::move(face));
  testing_support::GuardedPage expected(0x33);
  testing_support::GuardedPage actual(0x33);
  const testing_support::GuardedPage blank(0x33);
  for (const solids::RowStores way : ways) {
    const char* const wayName = way == solids::RowStores::narrow ? "narrow" : "wide";
    for (const FaceCase& face : cases) {
      expected.bytes = blank.bytes;
      actual.bytes = blank.bytes;
      referenceFill(face.sx, face.sy, 0xC4, expected.base());
      solids::fillPolygon(face.sx.data(), face.sy.data(), static_cast<int>(face.sx.size()), 0xC4, actual.base(), way);
      ASSERT_TRUE(actual.guardsIntact()) << wayName << " stores, " << face.kind;
      ASSERT_EQ(actual.bytes, expected.bytes)
          << wayName << " stores, " << face.kind << " face of " << face.sx.size() << " corners";
    }
  }
}

class RowOffsetsBuilt : public ::testing::Environment {
 public:
  void SetUp() override { mode13::buildRowOffsets(); }
};
const auto* const rowOffsetsBuilt = ::testing::AddGlobalTestEnvironment(new RowOffsetsBuilt);

}  // namespace
