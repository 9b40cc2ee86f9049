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

}  // namespace
