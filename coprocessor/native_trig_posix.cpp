// Sine and cosine of the native format: the C library's, correctly rounded
// (see extended.h).
#include <cmath>

#include "coprocessor/extended.h"

namespace coprocessor {

long double sine(long double value) { return std::sin(value); }
long double cosine(long double value) { return std::cos(value); }

}  // namespace coprocessor
