// reals.h - the PC's real arithmetic: how reals become integers.
//
// Reals are stored as IEEE 64-bit `double` and formed in between as
// `long double`, which on x86-64 is the x87 format with a 64-bit significand,
// the precision the numeric coprocessor computed in. Code that stores a real
// converts to `double` exactly where the value is stored; code that computes
// keeps `long double` until then.
//
// The two conversions below give 32-bit signed results with a defined value
// for every input, so no conversion is ever undefined behaviour:
//   - values beyond the 32-bit range saturate to INT32_MIN or INT32_MAX,
//     infinities included;
//   - NaN gives 0.
// Inside the range they are exact: roundReal is to nearest with ties to even,
// truncReal is toward zero.
#pragma once

#include <cstdint>

namespace platform {

// Nearest integer, a tie going to the even neighbour (2.5 -> 2, 3.5 -> 4).
std::int32_t roundReal(long double value);

// The integer next to the value toward zero (-1.7 -> -1).
std::int32_t truncReal(long double value);

}  // namespace platform
