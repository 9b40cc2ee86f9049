// Conversions of reals to 32-bit integers: ties, signs, the range's edges,
// values only a 64-bit significand can hold, and inputs with no integer.
// The values are formed in coprocessor::Extended, native or portable, as the
// system forms them.
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "coprocessor/reals.h"

namespace {

using coprocessor::Extended;
using coprocessor::roundReal;
using coprocessor::truncReal;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Conversion {
  Extended value;
  std::int32_t rounded;
  std::int32_t truncated;
};

// The extended format's extremes, built by exact products of doubles.
Extended power(int exponent) {  // 2^exponent, -16445 <= exponent <= 16383
  Extended value = 1.0;
  for (; exponent > 1000; exponent -= 1000) value = value * 0x1p1000;
  for (; exponent < -1000; exponent += 1000) value = value * 0x1p-1000;
  return value * std::ldexp(1.0, exponent);
}

std::vector<Conversion> conversions() {
  const double inf = std::numeric_limits<double>::infinity();
  const Extended smallest = power(-16445);                           // the smallest subnormal
  const Extended largest = (Extended(2.0) - power(-63)) * power(16383);  // the largest finite
  return {
      {0.0, 0, 0},
      {-0.0, 0, 0},
      {0.5, 0, 0},
      {1.5, 2, 1},
      {2.5, 2, 2},
      {3.5, 4, 3},
      {-0.5, 0, 0},
      {-1.5, -2, -1},
      {-2.5, -2, -2},
      {1.7, 2, 1},
      {-1.7, -2, -1},
      {1.2, 1, 1},
      {-1.2, -1, -1},
      // Only a 64-bit significand tells these from the tie beside them.
      {Extended(0.5) - power(-65), 0, 0},
      {Extended(0.5) + power(-64), 1, 0},
      {Extended(2.5) + 0x1p-61, 3, 2},
      {Extended(-2.5) - 0x1p-61, -3, -2},
      {Extended(-0.5) + power(-65), 0, 0},
      {smallest, 0, 0},
      {0.75, 1, 0},
      {-0.75, -1, 0},
      {1.0, 1, 1},
      {1073741824.5, 1073741824, 1073741824},
      {-1073741825.5, -1073741826, -1073741825},
      // The edges of the 32-bit range.
      {2147483647.0, kMax, kMax},
      {Extended(2147483647.0) + 0.4, kMax, kMax},
      {2147483646.5, 2147483646, 2147483646},
      {2147483647.5, kMax, kMax},  // the even neighbour 2^31 does not fit
      {2147483648.0, kMax, kMax},
      {-2147483648.0, kMin, kMin},
      {-2147483647.5, kMin, -2147483647},
      {-2147483648.5, kMin, kMin},  // tie to the even -2^31
      {Extended(-2147483648.0) - 0.7, kMin, kMin},
      {-2147483649.0, kMin, kMin},
      // Beyond it, saturated.
      {1e10, kMax, kMax},
      {-1e10, kMin, kMin},
      {0x1p62, kMax, kMax},
      {-0x1p70, kMin, kMin},
      {largest, kMax, kMax},
      {-largest, kMin, kMin},
      {inf, kMax, kMax},
      {-inf, kMin, kMin},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0, 0},
  };
}

TEST(Reals, RoundAndTruncTable) {
  for (const Conversion& c : conversions()) {
    EXPECT_EQ(roundReal(c.value), c.rounded) << "value " << static_cast<double>(c.value);
    EXPECT_EQ(truncReal(c.value), c.truncated) << "value " << static_cast<double>(c.value);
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
      EXPECT_EQ(roundReal(c.value), c.rounded) << "mode " << mode << " value " << static_cast<double>(c.value);
      EXPECT_EQ(truncReal(c.value), c.truncated) << "mode " << mode << " value " << static_cast<double>(c.value);
    }
  }
  std::fesetround(saved);
}

// Values spread over every exponent that can give a whole part, with
// fractions of every length: up to 63 significant bits times 2^-95 .. 2^32,
// a fixed sequence, so a failure repeats.
struct Spread {
  bool negative;
  std::uint64_t significand;  // below 2^63
  int exponent;
  Extended value() const {
    const Extended whole = Extended(static_cast<double>(significand >> 32)) * 0x1p32 +
                           static_cast<double>(significand & 0xFFFFFFFFu);  // exact: 63 bits
    const Extended scaled = whole * std::ldexp(1.0, exponent);
    return negative ? -scaled : scaled;
  }
};

std::vector<Spread> spreadValues() {
  std::vector<Spread> values;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    values.push_back({i % 2 != 0, state >> 1, -95 + i % 128});
  }
  return values;
}

// Round and trunc of significand * 2^exponent from the definitions, in
// integers: the bits below the point decide, a tie goes to the even whole
// part. Values that do not fit 32 bits are left out.
std::optional<std::pair<std::int64_t, std::int64_t>> expectedConversions(const Spread& s) {
  if (s.significand == 0) return std::pair<std::int64_t, std::int64_t>{0, 0};
  const int top = 63 - std::countl_zero(s.significand);  // the value lies below 2^(top + 1 + exponent)
  if (top + s.exponent >= 31) return std::nullopt;
  std::int64_t whole = 0;
  std::int64_t rounded = 0;
  if (s.exponent >= 0) {
    whole = static_cast<std::int64_t>(s.significand << s.exponent);
    rounded = whole;
  } else if (s.exponent <= -64) {
    rounded = 0;  // below 2^-1: a fraction under one half
  } else {
    const int shift = -s.exponent;
    whole = static_cast<std::int64_t>(s.significand >> shift);
    const std::uint64_t rest = s.significand & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    rounded = whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
  }
  if (s.negative) return std::pair{-rounded, -whole};
  return std::pair{rounded, whole};
}

// Inside the range the results are exactly rounding to nearest with ties to
// even and truncation of the same value.
TEST(Reals, AgreeWithTheDefinitionsInsideTheRange) {
  int checked = 0;
  for (const Spread& spread : spreadValues()) {
    const auto expected = expectedConversions(spread);
    if (!expected) continue;
    ++checked;
    const Extended value = spread.value();
    ASSERT_EQ(roundReal(value), expected->first) << spread.significand << " * 2^" << spread.exponent;
    ASSERT_EQ(truncReal(value), expected->second) << spread.significand << " * 2^" << spread.exponent;
  }
  EXPECT_GT(checked, 100000);
}

// A double converts to exactly the same integer whether it is handed over as
// itself or as an extended value, which holds it exactly, in every rounding mode.
TEST(Reals, DoubleGivesTheResultOfItsExtended) {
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
  for (const Spread& spread : spreadValues()) values.push_back(static_cast<double>(spread.value()));

  const int saved = std::fegetround();
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const double value : values) {
      const Extended same = value;
      ASSERT_EQ(roundReal(value), roundReal(same)) << "mode " << mode << " value " << value;
      ASSERT_EQ(truncReal(value), truncReal(same)) << "mode " << mode << " value " << value;
    }
  }
  std::fesetround(saved);
}

}  // namespace
