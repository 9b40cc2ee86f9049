// The extended type the system computes in, native or portable: results
// derived by hand from the coprocessor's format (64-bit significand with its
// integer bit, 15-bit exponent biased by 16383, one rounding to nearest with
// ties to even) and from the double's for the store.
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <limits>
#include <vector>

#include "extended_parts.h"
#include "coprocessor/extended.h"

namespace {

using coprocessor::Extended;
using coprocessor::PortableExtended;

using Parts = testing_support::ExtendedParts;
using testing_support::partsOf;

constexpr std::uint64_t kOne = std::uint64_t{1} << 63;  // the significand of every power of two

// 2^exponent, built by exact products of doubles.
Extended power(int exponent) {
  Extended value = 1.0;
  for (; exponent > 1000; exponent -= 1000) value = value * 0x1p1000;
  for (; exponent < -1000; exponent += 1000) value = value * 0x1p-1000;
  return value * std::ldexp(1.0, exponent);
}

TEST(Extended, OneRoundingToNearestWithTiesToEven) {
  const Extended one = 1.0;
  const Extended smallestNormal = power(-16382);
  const Extended smallestSubnormal = power(-16445);
  const Extended largest = (Extended(2.0) - power(-63)) * power(16383);
  struct Case {
    const char* what;
    Extended value;
    Parts parts;
  } const cases[] = {
      {"1 + 2^-64: a tie, 1 is even", one + power(-64), {0x3FFF, kOne}},
      {"(1 + 2^-63) + 2^-64: a tie, up to the even", (one + power(-63)) + power(-64), {0x3FFF, kOne | 2}},
      {"1 + (2^-64 + 2^-100): above the tie", one + (power(-64) + power(-100)), {0x3FFF, kOne | 1}},
      {"1 - 2^-65: a tie below 1, up to 1", one - power(-65), {0x3FFF, kOne}},
      {"1 - 2^-64: exact", one - power(-64), {0x3FFE, ~std::uint64_t{0}}},
      {"(2^32 + 1)(2^32 - 1) = 2^64 - 1: exact", Extended(0x1p32 + 1) * (0x1p32 - 1), {0x403E, ~std::uint64_t{0}}},
      {"(2^33 + 1)^2: its last 3 bits 001 dropped", Extended(0x1p33 + 1) * (0x1p33 + 1),
       {0x4041, kOne | (std::uint64_t{1} << 31)}},
      {"1 / 3: .0101..., the rest above a half", one / 3.0, {0x3FFD, 0xAAAAAAAAAAAAAAABu}},
      {"2 / 3", Extended(2.0) / 3.0, {0x3FFE, 0xAAAAAAAAAAAAAAABu}},
      {"sqrt 2", coprocessor::squareRoot(Extended(2.0)), {0x3FFF, 0xB504F333F9DE6484u}},
      {"sqrt 1/4", coprocessor::squareRoot(Extended(0.25)), {0x3FFE, kOne}},
      {"smallest normal / 2: a subnormal, exact", smallestNormal / 2.0, {0x0000, kOne >> 1}},
      {"smallest subnormal / 2: a tie, down to even 0", smallestSubnormal / 2.0, {0x0000, 0}},
      {"smallest subnormal * 1.5: a tie, up to even 2", smallestSubnormal * 1.5, {0x0000, 2}},
      {"largest * 2: overflow", largest * 2.0, {0x7FFF, kOne}},
      {"2^996 * 2^996: beyond the doubles, within the range", Extended(0x1p996) * 0x1p996, {0x3FFF + 1992, kOne}},
      {"-0 + -0", Extended(-0.0) + Extended(-0.0), {0x8000, 0}},
      {"1 - 1: +0", one - one, {0x0000, 0}},
      {"0 / 0: the default NaN", Extended(0.0) / 0.0, {0xFFFF, 0xC000000000000000u}},
      {"sqrt -1: the default NaN", coprocessor::squareRoot(Extended(-1.0)), {0xFFFF, 0xC000000000000000u}},
      {"the double 2^-1074, a normal extended value", Extended(0x1p-1074), {0x3FFF - 1074, kOne}},
      {"-2^31 from an integer", Extended(std::numeric_limits<std::int32_t>::min()), {0xC01E, kOne}},
      {"the 64-bit pi, rounded up", coprocessor::coprocessorPi(), {0x4000, 0xC90FDAA22168C235u}},
  };
  for (const Case& c : cases) EXPECT_EQ(partsOf(c.value), c.parts) << c.what;
}

// The store to a double rounds the 64-bit value once more. Twice rounding
// can differ from once: the exact 1 + 2^-52 + 2^-53 - 2^-70 lies below the
// double halfway point between 1 + 2^-52 and 1 + 2^-51, but its 64-bit value
// is the halfway point itself, and that goes to the even 1 + 2^-51.
TEST(Extended, StoreToDoubleRoundsAgain) {
  const Extended one = 1.0;
  struct Case {
    const char* what;
    Extended value;
    double stored;
  } const cases[] = {
      {"1 + 2^-53: a tie, 1 is even", one + power(-53), 1.0},
      {"1 + 2^-53 + 2^-63: above the tie", (one + power(-53)) + power(-63), 1.0 + 0x1p-52},
      {"1 + 2^-52 + 2^-53: a tie, up to the even", (one + power(-52)) + power(-53), 1.0 + 0x1p-51},
      {"1 + 2^-52 + 2^-53 - 2^-70: on the tie at 64 bits", ((one + power(-52)) + power(-53)) - power(-70),
       1.0 + 0x1p-51},
      {"2^-1075: half the smallest subnormal double, to even 0", power(-1075), 0.0},
      {"2^-1075 + 2^-1100: above it", power(-1075) + power(-1100), 0x1p-1074},
      {"3 * 2^-1075: a tie between subnormals, up to even", Extended(3.0) * power(-1075), 0x1p-1073},
      {"2^1024: beyond the doubles", power(1024), std::numeric_limits<double>::infinity()},
      {"-0", Extended(-0.0), -0.0},
  };
  for (const Case& c : cases) {
    const double stored = static_cast<double>(c.value);
    EXPECT_EQ(stored, c.stored) << c.what << ": " << std::hexfloat << stored;
    EXPECT_EQ(std::signbit(stored), std::signbit(c.stored)) << c.what;
  }
  // The double formula rounds once and keeps 1 + 2^-52.
  volatile double nearTie = (1.0 + 0x1p-52) + 0x1p-53 * (1.0 - 0x1p-17);
  EXPECT_EQ(nearTie, 1.0 + 0x1p-52);
}

TEST(Extended, Comparisons) {
  const Extended nan = Extended(0.0) / 0.0;
  EXPECT_TRUE(Extended(0.0) == Extended(-0.0));
  EXPECT_FALSE(Extended(-0.0) < Extended(0.0));
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  EXPECT_FALSE(nan < Extended(1.0));
  EXPECT_FALSE(Extended(1.0) < nan);
  EXPECT_TRUE(Extended(-1.0) < power(-16445));
  EXPECT_TRUE(Extended(1.0) < Extended(1.0) + power(-63));
  EXPECT_TRUE(Extended(-2.0) < Extended(-1.0));
  EXPECT_TRUE(Extended(1.0) <= Extended(1.0));
  EXPECT_TRUE(Extended(2.0) > Extended(1.0));
}

}  // namespace
