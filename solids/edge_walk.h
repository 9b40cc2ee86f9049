// edge_walk.h - the polygon fill's edge walk in plain doubles.
//
// The walk advances x down an edge one row at a time, x := x + step, and the
// coprocessor formed each sum with a 64-bit significand before the value was
// stored as a double: a double rounding. The exact sum s rounds to 64 bits,
// then to 53. That differs from rounding s to 53 bits at once only when s
// lies within half a 64-bit unit of a point halfway between two doubles
// (without being that point): the first rounding lands on the halfway point,
// and the second then goes to the even neighbour, which may be the farther
// one. Everything here reproduces the double rounding bit for bit with
// double arithmetic alone, so it needs no extended type and gives the same
// results on every IEEE double with round-to-nearest-even and no excess
// precision.
//
//   storedSum(x, step)        one sum, for any finite x and step whose exact
//                             sum is 0 or at least 2^-968 in size (no
//                             subnormal is ever involved);
//   plainWalkExact(step, b)   true when, on a walk from a whole number
//                             whose values and sums all stay below b in size
//                             (b < 2^53), every sum the plain add gives
//                             already is the coprocessor's;
//   walk<plain>(x, step, skip, n, visit)  visit(i, x after skip + i sums).
//
// The fill's walks start on a whole column and never reach 2^16 in size,
// and nearly all of them pass plainWalkExact: their rows take one plain add
// each.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

namespace solids::edge_walk {

static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double at every operation");

// A double's bits and back (std::bit_cast, which not every library has yet).
inline std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline double doubleOf(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// x + step rounded to 64 significant bits, then to a double.
inline double storedSum(double x, double step) {
  const double sum = x + step;  // the exact sum rounded to 53 bits at once
  // Its rounding error, exactly (the sum of the two is the exact sum).
  const double stepPart = sum - x;
  const double xPart = sum - stepPart;
  const double error = (x - xPart) + (step - stepPart);
  const auto sumBits = bitsOf(sum);
  const auto errorBits = bitsOf(error);
  // The double rounding goes the other way exactly when the sum's last bit
  // is 1 (so the halfway point's even neighbour is the other double) and the
  // error lies in [u/2 - u/4096, u/2), u the sum's last place: the exact sum
  // then lies within u/4096, half a 64-bit unit, of the halfway point. In
  // bits: the error's exponent is the sum's less 54, and the top 10 bits of
  // its fraction are all 1.
  const std::uint64_t sumExponent = (sumBits >> 52) & 0x7FF;
  const std::uint64_t band = ((sumExponent - 54) << 10) | 0x3FF;
  if ((sumBits & 1) != 0 && ((errorBits >> 42) & 0x1FFFFF) == band) [[unlikely]] {
    // The neighbour beyond the halfway point, on the error's side.
    const bool away = (sumBits >> 63) == (errorBits >> 63);
    return doubleOf(away ? sumBits + 1 : sumBits - 1);
  }
  return sum;
}

// Whether a walk by this step gives the coprocessor's values with plain
// adds. A step of whole numbers keeps every value whole, and exact. Else
// every value of a walk from a whole number is a multiple of g, the step's
// lowest set bit, and so is every sum. A sum below 2^64 g in size fits 64
// bits: its first rounding is exact. A larger sum s, in [2^E, 2^(E+1)) with
// last place u = 2^(E-52), comes from a value that is a multiple of u / 2
// (it is at least 2^(E-1) in size), so s lies at the step's remainder modulo
// u, or that plus u / 2. The double rounding can only differ when that lies
// within u / 4096 of u / 2: checked for both, for every binade up to the
// bound, conservatively (a false alarm only sends the walk the careful way).
inline bool plainWalkExact(double step, double bound) {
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

// Calls visit(i, x) with x after skip + i sums of step, for i in 0 .. count - 1,
// in that order: with plain adds when Plain (the caller has found
// plainWalkExact true for the walk), else sum by sum through storedSum.
template <bool Plain, class Visit>
inline void walk(double x, double step, int skip, int count, Visit&& visit) {
  if (count <= 0) return;
  const auto next = [step](double value) { return Plain ? value + step : storedSum(value, step); };
  for (int i = 0; i < skip; ++i) x = next(x);
  visit(0, x);
  for (int i = 1; i < count; ++i) visit(i, x = next(x));
}

}  // namespace solids::edge_walk
