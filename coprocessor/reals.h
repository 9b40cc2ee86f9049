// reals.h - the PC's real arithmetic: the extended type reals are formed in,
// and how reals become integers.
//
// Reals are stored as IEEE 64-bit `double` and formed in between as
// `Extended` (extended.h), the coprocessor's 64-bit significand. Code that
// stores a real converts to `double` exactly where the value is stored; code
// that computes keeps `Extended` until then.
//
// The two conversions below give 32-bit signed results with a defined value
// for every input, so no conversion is ever undefined behaviour:
//   - values beyond the 32-bit range saturate to INT32_MIN or INT32_MAX,
//     infinities included;
//   - NaN gives 0.
// Inside the range they are exact: roundReal is to nearest with ties to even,
// truncReal is toward zero. The results belong to the value alone, never to
// the floating-point environment's rounding mode. They exist for the native
// long double, for the portable extended type and for a stored double, and
// give one result for one value whichever of them holds it.
//
// The double overloads are inline, since the polygon fill converts two
// doubles a row; inside the range they get their results without the
// extended arithmetic, outside it they hand the value over.
#pragma once

#include <cstdint>

#include "coprocessor/extended.h"

namespace coprocessor {

// Nearest integer, a tie going to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline std::int32_t roundReal(long double value);
std::int32_t roundReal(PortableExtended value);

// The integer next to the value toward zero (-1.7 -> -1).
inline std::int32_t truncReal(long double value);
std::int32_t truncReal(PortableExtended value);

// The same conversions of a long double through its bits (reals.cpp), for
// every value and in every rounding mode: the way the inline ones take for
// what their short way leaves.
std::int32_t roundRealByParts(long double value);
std::int32_t truncRealByParts(long double value);

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
inline constexpr bool kCoprocessorStores = kLongDoubleIsX87;
#else
inline constexpr bool kCoprocessorStores = false;
#endif

namespace coprocessor {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// True while the coprocessor rounds to nearest with ties to even: its
// control word's rounding field (bits 10 and 11) is 0. Read on every call,
// so a mode set in between is seen.
inline bool roundsToNearest() {
  std::uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return (control & 0x0C00) == 0;
}

// The value as the coprocessor's integer store gives it: rounded in its
// current mode, for a value whose result fits 64 bits.
inline std::int64_t storeInteger(long double value) {
  std::int64_t result;
  asm("fistpll %0" : "=m"(result) : "t"(value) : "st");
  return result;
}
#else
inline bool roundsToNearest() { return false; }
inline std::int64_t storeInteger(long double) { return 0; }
#endif

}  // namespace coprocessor

// The short way: where long double is the coprocessor's own, a value whose
// result fits is rounded by the coprocessor's integer store, which rounds in
// the current mode. The programs never change the mode from its default, to
// nearest with ties to even, and the whole arithmetic of the extended type
// relies on that; the store is taken only after the control word says so,
// which keeps the results the value's alone. Everything else goes by parts.
inline std::int32_t roundReal(long double value) {
  if (kCoprocessorStores && value > -2147483648.5L && value < 2147483647.5L && coprocessor::roundsToNearest()) {
    return static_cast<std::int32_t>(coprocessor::storeInteger(value));
  }
  return roundRealByParts(value);
}

inline std::int32_t truncReal(long double value) {
  if (kCoprocessorStores && value > -2147483649.0L && value < 2147483648.0L && coprocessor::roundsToNearest()) {
    // The nearest integer lies at most a half from the value; where it lies
    // beyond it, away from zero, the truncation is the one before it.
    std::int64_t whole = coprocessor::storeInteger(value);
    const long double back = static_cast<long double>(whole);  // exact
    if (value > 0.0L && back > value) --whole;
    if (value < 0.0L && back < value) ++whole;
    return static_cast<std::int32_t>(whole);
  }
  return truncRealByParts(value);
}

inline std::int32_t roundReal(double value) {
  // Between these bounds the result fits without saturating; NaN fails the test.
  if (!(value > -2147483648.5 && value < 2147483647.5)) return roundReal(Extended(value));
  // The truncating conversion ignores the rounding mode, and the fraction of
  // a double is a double itself, so the subtraction is exact.
  const auto whole = static_cast<std::int64_t>(value);
  const double fraction = value - static_cast<double>(whole);  // same sign as value
  // Away from zero beyond a half, and at a half when that gives the even
  // neighbour; formed without branches, as a polygon edge's fraction is anything.
  const bool odd = (whole & 1) != 0;
  const bool up = (fraction > 0.5) | ((fraction == 0.5) & odd);
  const bool down = (fraction < -0.5) | ((fraction == -0.5) & odd);
  return static_cast<std::int32_t>(whole + up - down);
}

inline std::int32_t truncReal(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return truncReal(Extended(value));
  return static_cast<std::int32_t>(static_cast<std::int64_t>(value));
}

// target := value rounded to a double, as a store to memory rounds it. With
// the coprocessor's type each such store stays a store of its own: left to
// itself the optimiser gathers neighbouring ones (a point's y and z) into one
// vector store, which sends both results through memory and the vector
// registers first and costs more than the arithmetic.
inline void storeDouble(double& target, Extended value) {
  target = static_cast<double>(value);
#if defined(__GNUC__)
  if constexpr (kNativeExtended) asm("" : "+m"(target));
#endif
}

// The low 16 bits of a + b, as a 16-bit field keeps a sum formed wider: a
// screen coordinate plus an offset, a difference of two coordinates. Taken
// unsigned, so no sum overflows however large its terms.
inline std::int16_t add16(std::int32_t a, std::int32_t b) {
  const std::uint32_t sum = static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(sum));
}

}  // namespace coprocessor
