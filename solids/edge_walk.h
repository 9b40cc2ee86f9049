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
//   walk(x, step, skip, n, visit)  visit(i, x after skip + i sums).
//
// An edge with both ends on the page needs none of this: from a whole column,
// by a step of at most 319 columns over at most 199 rows, every sum the
// plain add gives already is the coprocessor's (a test goes through every
// such step). Off the page it is not so: far from the page, over thousands
// of rows, the two walks part.
#pragma once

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

// Calls visit(i, x) with x after skip + i sums of step through storedSum,
// for i in 0 .. count - 1, in that order.
template <class Visit>
inline void walk(double x, double step, int skip, int count, Visit&& visit) {
  if (count <= 0) return;
  for (int i = 0; i < skip; ++i) x = storedSum(x, step);
  visit(0, x);
  for (int i = 1; i < count; ++i) visit(i, x = storedSum(x, step));
}

}  // namespace solids::edge_walk
