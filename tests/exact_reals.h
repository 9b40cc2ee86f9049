// exact_reals.h - the coprocessor's arithmetic from its definition, in
// integers, for the tests' references: a finite double as a whole number
// times a power of two, exact sums and products of such, and rounding to a
// given number of significant bits, to nearest with ties to even. A value
// the coprocessor computes is the exact result rounded to 64 bits; stored,
// it is rounded again, to the double's 53.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace testing_support {

__extension__ typedef unsigned __int128 Wide;

// sign * magnitude * 2^exponent.
struct Exact {
  bool negative;
  Wide magnitude;
  int exponent;
};

inline Exact split(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased != 0) significand |= std::uint64_t{1} << 52;
  return {(bits >> 63) != 0, significand, (biased == 0 ? 1 : biased) - 1075};
}

inline int bitLength(Wide value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// Rounds to `bits` significant bits, to nearest, ties to even; `sticky` says
// that something nonzero lies below the magnitude's last bit.
inline Exact roundTo(Exact value, int bits, bool sticky = false) {
  const int excess = bitLength(value.magnitude) - bits;
  if (excess <= 0) return value;  // fits; a sticky rest only matters below a kept bit
  const Wide below = value.magnitude & ((Wide{1} << excess) - 1);
  const Wide half = Wide{1} << (excess - 1);
  Wide kept = value.magnitude >> excess;
  const bool up = below > half || (below == half && (sticky || (kept & 1) != 0));
  if (up) ++kept;
  return roundTo({value.negative, kept, value.exponent + excess}, bits);  // a carry may add a bit
}

// The value rounded to a double (normal doubles only).
inline double toDouble(Exact value) {
  const Exact rounded = roundTo(value, 53);
  const double magnitude = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(rounded.magnitude)),
                                      rounded.exponent);
  return value.negative ? -magnitude : magnitude;
}

// a + b exactly, for operands whose aligned magnitudes fit 127 bits; a zero
// sum is +0, as when rounding to nearest.
inline Exact exactSum(Exact a, Exact b) {
  if (a.magnitude == 0) return b;
  if (b.magnitude == 0) return a;
  const int exponent = std::min(a.exponent, b.exponent);
  const int widest = std::max(bitLength(a.magnitude) + a.exponent, bitLength(b.magnitude) + b.exponent);
  if (widest - exponent > 127) {
    ADD_FAILURE() << "the reference sums operands at most 127 places apart";
    return {false, 0, 0};
  }
  const Wide ma = a.magnitude << (a.exponent - exponent);
  const Wide mb = b.magnitude << (b.exponent - exponent);
  if (a.negative == b.negative) return {a.negative, ma + mb, exponent};
  if (ma == mb) return {false, 0, exponent};
  return ma > mb ? Exact{a.negative, ma - mb, exponent} : Exact{b.negative, mb - ma, exponent};
}

// a * b exactly, for magnitudes of at most 128 bits together.
inline Exact exactProduct(Exact a, Exact b) {
  if (bitLength(a.magnitude) + bitLength(b.magnitude) > 128) {
    ADD_FAILURE() << "the reference multiplies at most 128 bits";
    return {false, 0, 0};
  }
  return {a.negative != b.negative, a.magnitude * b.magnitude, a.exponent + b.exponent};
}

}  // namespace testing_support
