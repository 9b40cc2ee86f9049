// reals.cpp - conversion of reals to 32-bit integers.
//
// Both conversions work on the value itself rather than on the floating-point
// environment, so the current rounding mode never enters. A value in the
// coprocessor's format inside the range, native or portable, takes a short
// way, through its significand and exponent read as integers (the double
// overloads in the header take theirs through the truncating conversion).
// A native long double beyond the range (infinities, NaN) or of another
// format takes the general way: trunc is exact and ignores the rounding
// mode, and x - trunc(x) is exact too, so the tie test needs no help from
// the current mode. A cast to an integer happens only once the value is
// known to fit.
#include "coprocessor/reals.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace coprocessor {

namespace {

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

// Values at or beyond these bounds cannot give an in-range result.
constexpr long double kAboveRange = 2147483648.0L;    // 2^31
constexpr long double kBelowRange = -2147483649.0L;   // -2^31 - 1

std::int32_t saturate(std::int64_t value) {
  if (value > kHighest) return kHighest;  // 2^31 - 0.5 and above
  if (value < kLowest) return kLowest;    // below -2^31 - 0.5
  return static_cast<std::int32_t>(value);
}

// Strictly between the bounds: finite, not NaN, and the whole part fits 32 bits.
bool insideRange(long double value) { return value > kBelowRange && value < kAboveRange; }

std::int32_t roundGeneral(long double value) {
  if (std::isnan(value)) return 0;
  if (value >= kAboveRange) return kHighest;
  if (value <= kBelowRange) return kLowest;
  const long double whole = std::trunc(value);       // within -2^31 .. 2^31 - 1
  const long double fraction = value - whole;         // exact, same sign as value
  std::int64_t result = static_cast<std::int64_t>(whole);
  const long double size = std::fabs(fraction);
  const bool awayFromZero = size > 0.5L || (size == 0.5L && (result % 2) != 0);
  if (awayFromZero) result += fraction > 0 ? 1 : -1;
  return saturate(result);
}

std::int32_t truncGeneral(long double value) {
  if (std::isnan(value)) return 0;
  if (value >= kAboveRange) return kHighest;
  if (value <= kBelowRange) return kLowest;
  return static_cast<std::int32_t>(std::trunc(value));
}

constexpr int kX87Bias = 16383;
constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;  // 0.5 as the bits below the binary point

// An in-range value's magnitude, split at the binary point: the whole part,
// and the fraction as a 64-bit binary fraction.
struct Magnitude {
  bool negative;
  std::int64_t whole;
  std::uint64_t fraction;
};

// From the coprocessor's format, for a value inside the 32-bit range.
Magnitude magnitudeOf(std::uint16_t signAndExponent, std::uint64_t significand) {
  const bool negative = (signAndExponent & 0x8000) != 0;
  const int exponent = (signAndExponent & 0x7FFF) - kX87Bias;  // value = significand * 2^(exponent - 63)
  // Below 1 there is no whole part. From 0.5 on the significand is the
  // fraction itself; below 0.5 only its being under a half matters.
  if (exponent == -1) return {negative, 0, significand};
  if (exponent < -1) return {negative, 0, 0};
  // exponent <= 30 inside the range, so both shifts lie within 1..63.
  return {negative, static_cast<std::int64_t>(significand >> (63 - exponent)), significand << (exponent + 1)};
}

// Away from zero above a half, and at a half when that makes it even;
// formed without branches, since the fraction is anything.
std::int32_t rounded(const Magnitude& m) {
  const bool odd = (m.whole & 1) != 0;
  const std::int64_t result = m.whole + ((m.fraction > kHalf) | ((m.fraction == kHalf) & odd));
  return saturate(m.negative ? -result : result);
}

std::int32_t truncated(const Magnitude& m) { return static_cast<std::int32_t>(m.negative ? -m.whole : m.whole); }

// A native long double inside the range, read as the coprocessor stores it.
Magnitude x87Magnitude(long double value) {
  // Read through a buffer wide enough for any format, though only the x87's
  // ever comes here: the other formats are compiled, never run.
  static_assert(sizeof value <= 16);
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::memcpy(&significand, bytes, sizeof significand);
  std::memcpy(&signAndExponent, bytes + sizeof significand, sizeof signAndExponent);
  return magnitudeOf(signAndExponent, significand);
}

// A portable value's result when it lies outside the 32-bit range on either
// side (infinities included) or is NaN; none when it lies inside.
std::optional<std::int32_t> outsideRange(PortableExtended value) {
  const int biased = value.signAndExponent() & 0x7FFF;
  const bool negative = (value.signAndExponent() & 0x8000) != 0;
  if (biased == 0x7FFF && (value.significand() << 1) != 0) return 0;  // NaN
  // From 2^31 on (exponent 31) nothing fits but -2^31 itself, which saturating gives too.
  if (biased == 0x7FFF || biased - kX87Bias >= 31) return negative ? kLowest : kHighest;
  return std::nullopt;
}

}  // namespace

std::int32_t roundRealByParts(long double value) {
  if (kLongDoubleIsX87 && insideRange(value)) return rounded(x87Magnitude(value));
  return roundGeneral(value);
}

std::int32_t truncRealByParts(long double value) {
  if (kLongDoubleIsX87 && insideRange(value)) return truncated(x87Magnitude(value));
  return truncGeneral(value);
}

std::int32_t roundReal(PortableExtended value) {
  if (const auto outside = outsideRange(value)) return *outside;
  return rounded(magnitudeOf(value.signAndExponent(), value.significand()));
}

std::int32_t truncReal(PortableExtended value) {
  if (const auto outside = outsideRange(value)) return *outside;
  return truncated(magnitudeOf(value.signAndExponent(), value.significand()));
}

}  // namespace coprocessor
