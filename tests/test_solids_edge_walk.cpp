// The fill's edge walk in plain doubles against the coprocessor's arithmetic.
//
// The walk forms each x + step as the coprocessor did: the exact sum rounded
// to a 64-bit significand, then to a double. The reference here computes that
// from the definition, in integers: the two doubles as whole multiples of a
// power of two, their exact sum, and two roundings to nearest with ties to
// even; it is checked against the system's own extended type too. Against
// it stand the one-sum routine, the test that lets a walk use plain adds,
// whole walks, and whole faces filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "guarded_page.h"
#include "mode13/mode13.h"
#include "coprocessor/extended.h"
#include "random.h"
#include "solids/edge_walk.h"
#include "solids/polygon_fill.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

using solids::edge_walk::plainWalkExact;
using solids::edge_walk::storedSum;

// ---- the reference: exact sums and quotients, rounded twice --------------

// A finite double as sign * magnitude * 2^exponent, the magnitude a whole number.
struct Exact {
  bool negative;
  Wide magnitude;
  int exponent;
};

Exact split(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased != 0) significand |= std::uint64_t{1} << 52;
  return {(bits >> 63) != 0, significand, (biased == 0 ? 1 : biased) - 1075};
}

int bitLength(Wide value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// Rounds to `bits` significant bits, to nearest, ties to even; `sticky` says
// that something nonzero lies below the magnitude's last bit.
Exact roundTo(Exact value, int bits, bool sticky = false) {
  const int excess = bitLength(value.magnitude) - bits;
  if (excess <= 0) return value;  // fits; a sticky rest only matters below a kept bit
  const Wide below = value.magnitude & ((Wide{1} << excess) - 1);
  const Wide half = Wide{1} << (excess - 1);
  Wide kept = value.magnitude >> excess;
  const bool up = below > half || (below == half && (sticky || (kept & 1) != 0));
  if (up) ++kept;
  return roundTo({value.negative, kept, value.exponent + excess}, bits);  // a carry may add a bit
}

double toDouble(Exact value) {
  const Exact rounded = roundTo(value, 53);
  const double magnitude = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(rounded.magnitude)),
                                      rounded.exponent);
  return value.negative ? -magnitude : magnitude;
}

// x + step as the coprocessor formed and stored it. For the sums tested here:
// no operand more than 100 binary places below the other's top.
double coprocessorSum(double x, double step) {
  if (step == 0.0) return x;
  if (x == 0.0) return step;
  Exact a = split(x);
  Exact b = split(step);
  const int exponent = std::min(a.exponent, b.exponent);
  if (std::max(a.exponent, b.exponent) - exponent > 70) {
    ADD_FAILURE() << "the reference sums operands at most 70 places apart";
    return std::numeric_limits<double>::quiet_NaN();
  }
  const Wide ma = a.magnitude << (a.exponent - exponent);
  const Wide mb = b.magnitude << (b.exponent - exponent);
  Exact sum{false, 0, exponent};
  if (a.negative == b.negative) {
    sum = {a.negative, ma + mb, exponent};
  } else if (ma >= mb) {
    sum = {a.negative, ma - mb, exponent};
  } else {
    sum = {b.negative, mb - ma, exponent};
  }
  if (sum.magnitude == 0) return 0.0;  // x + (-x) is +0 when rounding to nearest
  return toDouble(roundTo(sum, 64));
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

// ---- steps ------------------------------------------------------------

// Below 1024 rows a plain division gives the coprocessor's stored quotient:
// every difference of columns up to 4096 in size over every such height,
// and any difference in 16 bits. Beyond that bound it does not always: a
// search over larger heights finds quotients that differ.
TEST(EdgeWalk, PlainQuotientsAreTheCoprocessors) {
  long checked = 0;
  for (int divisor = 1; divisor < 1024; ++divisor) {
    ASSERT_TRUE(solids::edge_walk::plainQuotient(divisor));
    ASSERT_TRUE(solids::edge_walk::plainQuotient(-divisor));
    for (int numerator = -4096; numerator <= 4096; ++numerator) {
      ASSERT_TRUE(sameBits(static_cast<double>(numerator) / divisor, coprocessorQuotient(numerator, divisor)))
          << numerator << " / " << divisor;
      ++checked;
    }
  }
  testing_support::Random random(31);
  for (int i = 0; i < 1000000; ++i) {
    const int numerator = static_cast<int>(random.next() % 131071) - 65535;
    const int divisor = 1 + static_cast<int>(random.next() % 1023);
    ASSERT_TRUE(sameBits(static_cast<double>(numerator) / divisor, coprocessorQuotient(numerator, divisor)))
        << numerator << " / " << divisor;
  }
  EXPECT_GT(checked, 8000000);
  EXPECT_FALSE(solids::edge_walk::plainQuotient(1024));
  EXPECT_FALSE(solids::edge_walk::plainQuotient(-1024));
  int differing = 0;
  for (int i = 0; i < 2000000 && differing == 0; ++i) {
    const int numerator = static_cast<int>(random.next() % 131071) - 65535;
    const int divisor = 1024 + static_cast<int>(random.next() % 64512);
    if (!sameBits(static_cast<double>(numerator) / divisor, coprocessorQuotient(numerator, divisor))) ++differing;
  }
  EXPECT_GT(differing, 0);
}

// Every edge with both ends on the page walks with plain adds: every
// difference of columns over every height the page has, with the largest
// bound such an edge can have.
TEST(EdgeWalk, EdgesOnThePageWalkPlainly) {
  for (int dy = 1; dy < 200; ++dy) {
    for (int dx = -319; dx <= 319; ++dx) {
      ASSERT_TRUE(plainWalkExact(coprocessorQuotient(dx, dy), 320.0)) << dx << " over " << dy << " rows";
    }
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

// ---- whole walks ------------------------------------------------------

struct EdgeCase {
  int x1, x2, dy;
};

double stepOf(const EdgeCase& c) { return coprocessorQuotient(c.x2 - c.x1, c.dy); }
double boundOf(const EdgeCase& c) { return std::max(std::abs(c.x1), std::abs(c.x2)) + 1; }

// An edge whose walk the bound's test sends the careful way: steep and
// long (none of 1000 rows or fewer needs it), its columns within the given
// range. Found by trying; about one in 170 is.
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
// longest, and edges that need the careful sums, far out and nearer. (No
// edge with both ends on the page needs them: over every pair of columns and
// every height up to 199 rows the bound's test always says plain.)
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

// Every row of every walk, by whichever way the bound's test chooses, is the
// coprocessor's; so are the rows after a skip.
TEST(EdgeWalk, WalksMatchRowForRow) {
  testing_support::Random random(19);
  long rows = 0;
  long doubleRoundings = 0;
  int plainWalks = 0;
  int carefulWalks = 0;
  std::vector<double> walked;
  for (const EdgeCase& c : edgeCases(random, 600)) {
    const double step = stepOf(c);
    const double bound = boundOf(c);
    const int skip = static_cast<int>(random.next() % 3 == 0 ? random.next() % (c.dy + 1) : 0);
    const int count = c.dy + 1 - skip;
    walked.assign(static_cast<std::size_t>(count), 0.0);
    auto record = [&walked](int row, double x) { walked[static_cast<std::size_t>(row)] = x; };
    if (plainWalkExact(step, bound)) {
      solids::edge_walk::walk<true>(c.x1, step, skip, count, record);
      ++plainWalks;
    } else {
      solids::edge_walk::walk<false>(c.x1, step, skip, count, record);
      ++carefulWalks;
    }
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
  EXPECT_GT(plainWalks, 300);  // nearly all edges walk with plain adds
  EXPECT_GT(carefulWalks, 200);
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
