// reals.cpp - conversion of reals to 32-bit integers.
//
// Both conversions work on the value itself rather than on the floating-point
// environment: trunc is exact and ignores the rounding mode, and x - trunc(x)
// is exact too, so the tie test needs no help from the current mode. A cast to
// an integer happens only once the value is known to fit.
#include "platform/reals.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

// Values at or beyond these bounds cannot give an in-range result.
constexpr long double kAboveRange = 2147483648.0L;    // 2^31
constexpr long double kBelowRange = -2147483649.0L;   // -2^31 - 1

}  // namespace

std::int32_t roundReal(long double value) {
  if (std::isnan(value)) return 0;
  if (value >= kAboveRange) return kHighest;
  if (value <= kBelowRange) return kLowest;
  const long double whole = std::trunc(value);       // within -2^31 .. 2^31 - 1
  const long double fraction = value - whole;         // exact, same sign as value
  std::int64_t result = static_cast<std::int64_t>(whole);
  const long double size = std::fabs(fraction);
  const bool awayFromZero = size > 0.5L || (size == 0.5L && (result % 2) != 0);
  if (awayFromZero) result += fraction > 0 ? 1 : -1;
  if (result > kHighest) return kHighest;             // 2^31 - 0.5 and above
  if (result < kLowest) return kLowest;               // below -2^31 - 0.5
  return static_cast<std::int32_t>(result);
}

std::int32_t truncReal(long double value) {
  if (std::isnan(value)) return 0;
  if (value >= kAboveRange) return kHighest;
  if (value <= kBelowRange) return kLowest;
  return static_cast<std::int32_t>(std::trunc(value));
}

}  // namespace platform
