// Conversions of reals to 32-bit integers: ties, signs, the range's edges,
// values only a 64-bit significand can hold, and inputs with no integer.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/reals.h"

namespace {

using platform::roundReal;
using platform::truncReal;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Conversion {
  long double value;
  std::int32_t rounded;
  std::int32_t truncated;
};

std::vector<Conversion> conversions() {
  const long double inf = std::numeric_limits<long double>::infinity();
  return {
      {0.0L, 0, 0},
      {-0.0L, 0, 0},
      {0.5L, 0, 0},
      {1.5L, 2, 1},
      {2.5L, 2, 2},
      {3.5L, 4, 3},
      {-0.5L, 0, 0},
      {-1.5L, -2, -1},
      {-2.5L, -2, -2},
      {1.7L, 2, 1},
      {-1.7L, -2, -1},
      {1.2L, 1, 1},
      {-1.2L, -1, -1},
      // Only a 64-bit significand tells these from the tie beside them.
      {std::nextafter(0.5L, 0.0L), 0, 0},
      {std::nextafter(0.5L, 1.0L), 1, 0},
      {2.5L + 0x1p-61L, 3, 2},
      {-2.5L - 0x1p-61L, -3, -2},
      {std::nextafter(-0.5L, 0.0L), 0, 0},
      {std::numeric_limits<long double>::denorm_min(), 0, 0},
      {0.75L, 1, 0},
      {-0.75L, -1, 0},
      {1.0L, 1, 1},
      {1073741824.5L, 1073741824, 1073741824},
      {-1073741825.5L, -1073741826, -1073741825},
      // The edges of the 32-bit range.
      {2147483647.0L, kMax, kMax},
      {2147483647.4L, kMax, kMax},
      {2147483646.5L, 2147483646, 2147483646},
      {2147483647.5L, kMax, kMax},  // the even neighbour 2^31 does not fit
      {2147483648.0L, kMax, kMax},
      {-2147483648.0L, kMin, kMin},
      {-2147483647.5L, kMin, -2147483647},
      {-2147483648.5L, kMin, kMin},  // tie to the even -2^31
      {-2147483648.7L, kMin, kMin},
      {-2147483649.0L, kMin, kMin},
      // Beyond it, saturated.
      {1e10L, kMax, kMax},
      {-1e10L, kMin, kMin},
      {0x1p62L, kMax, kMax},
      {-0x1p70L, kMin, kMin},
      {std::numeric_limits<long double>::max(), kMax, kMax},
      {std::numeric_limits<long double>::lowest(), kMin, kMin},
      {inf, kMax, kMax},
      {-inf, kMin, kMin},
      {std::numeric_limits<long double>::quiet_NaN(), 0, 0},
      {-std::numeric_limits<long double>::quiet_NaN(), 0, 0},
  };
}

TEST(Reals, RoundAndTruncTable) {
  for (const Conversion& c : conversions()) {
    EXPECT_EQ(roundReal(c.value), c.rounded) << "value " << c.value;
    EXPECT_EQ(truncReal(c.value), c.truncated) << "value " << c.value;
  }
}

// The results belong to the value, not to whatever rounding mode the
// floating-point environment happens to be in.
TEST(Reals, IndependentOfRoundingMode) {
  const std::vector<Conversion> table = conversions();
  const int saved = std::fegetround();
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const Conversion& c : table) {
      EXPECT_EQ(roundReal(c.value), c.rounded) << "mode " << mode << " value " << c.value;
      EXPECT_EQ(truncReal(c.value), c.truncated) << "mode " << mode << " value " << c.value;
    }
  }
  std::fesetround(saved);
}

// Values spread over every exponent that can give a whole part, with
// fractions of every length: a fixed sequence, so a failure repeats.
std::vector<long double> spreadValues() {
  std::vector<long double> values;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const auto significand = static_cast<long double>(state >> 1);  // up to 63 bits
    const int exponent = -95 + i % 128;                              // 2^-32 .. 2^32 in magnitude
    const long double value = std::ldexp(significand, exponent);
    values.push_back(i % 2 == 0 ? value : -value);
  }
  return values;
}

// Inside the range the results are the library's own rounding (to nearest,
// ties to even, in the default mode) and truncation of the same value.
TEST(Reals, AgreeWithTheLibraryInsideTheRange) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  for (const long double value : spreadValues()) {
    if (!(value > -2147483648.5L && value < 2147483647.5L)) continue;
    ASSERT_EQ(roundReal(value), static_cast<std::int32_t>(std::nearbyint(value))) << value;
    ASSERT_EQ(truncReal(value), static_cast<std::int32_t>(std::trunc(value))) << value;
  }
}

// A double converts to exactly the same integer whether it is handed over as
// itself or as a long double, which holds it exactly, in every rounding mode.
TEST(Reals, DoubleGivesTheResultOfItsLongDouble) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 3.5, 0.75, -1.7,
                                std::nextafter(0.5, 0.0), std::nextafter(0.5, 1.0),
                                std::nextafter(-0.5, 0.0), std::nextafter(-0.5, -1.0),
                                2147483646.5, 2147483647.0, 2147483647.5, std::nextafter(2147483647.5, 0.0),
                                std::nextafter(2147483647.5, inf), 2147483648.0, std::nextafter(2147483648.0, 0.0),
                                -2147483647.5, -2147483648.0, -2147483648.5, std::nextafter(-2147483648.5, 0.0),
                                std::nextafter(-2147483648.5, -inf), -2147483649.0, std::nextafter(-2147483649.0, 0.0),
                                1e10, -1e10, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest()};
  // The polygon fill's columns: quarters and their neighbours across the page and beyond.
  for (int quarter = -2000; quarter <= 2000; ++quarter) {
    const double value = quarter / 4.0;
    values.insert(values.end(), {value, std::nextafter(value, -inf), std::nextafter(value, inf)});
  }
  for (const long double value : spreadValues()) values.push_back(static_cast<double>(value));

  const int saved = std::fegetround();
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const double value : values) {
      const long double same = value;
      ASSERT_EQ(roundReal(value), roundReal(same)) << "mode " << mode << " value " << value;
      ASSERT_EQ(truncReal(value), truncReal(same)) << "mode " << mode << " value " << value;
    }
  }
  std::fesetround(saved);
}

}  // namespace
