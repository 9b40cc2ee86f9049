// light_reach.h - where distance_demo's light may go, worked out on paper
// rather than taken from the program: the places where no operation of a
// frame faults, in closed form.
//
// A frame with the light at L = (x, y, z) (distance r) faults when
//   - 1 / r (r > 0) leaves the doubles: r <= 2^-1024;
//   - the drop Round(63 d / 1000) leaves 32 bits, d being the distance from
//     L to a face's centre, at most r + 50 at the worst turn of the cube:
//     63 (r + 50) / 1000 >= 2^31 - 1/2;
//   - the star's perspective divisor 1024 - z is 0, or with f = 512 / (1024 - z)
//     a Round of its centre (x / 2) f, (y / 2) f, or of its longest rays'
//     8 f, -8 f leaves 32 bits.
// Round fits 32 bits from -2^31 - 1/2 up to 2^31 - 1/2, that one excluded.
// Each test is decided with a slack of 1e-13 of its limit, far more than the
// program's roundings, or these doubles', can move a value (a few units in
// the last place of a double, 1e-16 of it) and far less than a press moves
// the light (1e-2): within it a place is kEdge, where the program may decide
// either way. Doubles, not long double: in a build whose long double is a
// double the library's long double functions may not be called.
#pragma once

#include <cmath>

namespace reliability {

enum class Reach { kSound, kFails, kEdge };

namespace reach_detail {

constexpr double kSlack = 1e-13;

// `value` against the limits [low, high): inside, outside, or too near to tell.
inline Reach within(double value, double low, double high) {
  const double margin = kSlack * std::fmax(std::fabs(low), std::fabs(high));
  if (value >= low + margin && value < high - margin) return Reach::kSound;
  if (value < low - margin || value >= high + margin) return Reach::kFails;
  return Reach::kEdge;
}

inline Reach worst(Reach a, Reach b) {
  if (a == Reach::kFails || b == Reach::kFails) return Reach::kFails;
  if (a == Reach::kEdge || b == Reach::kEdge) return Reach::kEdge;
  return Reach::kSound;
}

inline Reach roundFits(double value) { return within(value, -2147483648.5, 2147483647.5); }

}  // namespace reach_detail

inline Reach lightReach(double x, double y, double z) {
  using namespace reach_detail;
  const double r = std::hypot(x, y, z);
  Reach reach = Reach::kSound;
  if (r > 0) {
    const double nearest = std::ldexp(1.0, -1024);
    reach = r > nearest * (1 + kSlack) ? Reach::kSound : r < nearest * (1 - kSlack) ? Reach::kFails : Reach::kEdge;
  }
  reach = worst(reach, roundFits(63.0 * (r + 50.0) / 1000.0));
  const double divisor = 1024.0 - z;
  if (divisor == 0) return Reach::kFails;
  const double f = 512.0 / divisor;
  reach = worst(reach, roundFits(0.5 * x * f));
  reach = worst(reach, roundFits(0.5 * y * f));
  reach = worst(reach, roundFits(8.0 * f));
  reach = worst(reach, roundFits(-8.0 * f));
  return reach;
}

}  // namespace reliability
