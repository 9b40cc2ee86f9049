// Whether the light's star can be formed: its arithmetic step by step as
// light_marker.cpp and math3d's projection do it, each step checked where
// the coprocessor would fault.
#include "coprocessor/reals.h"
#include "demo_common/demo_common.h"

namespace demo_common {

using coprocessor::Extended;

namespace {

// Round stores a 32-bit integer: the nearest, a tie to the even one, so
// exactly the values from -2^31 - 1/2 (a tie that goes to -2^31) up to, but
// not including, 2^31 - 1/2 (a tie that goes to 2^31) fit. A NaN fails both.
bool roundFits(Extended value) { return value >= Extended(-2147483648.5) && value < Extended(2147483647.5); }

}  // namespace

bool lightMarkerComputes(math3d::Point3 light, math3d::Point3 markerScale) {
  math3d::scalePoint(light, markerScale.x, markerScale.y, markerScale.z);
  // The perspective divisor: a zero one is a division by zero.
  const Extended divisor = Extended(1024.0) - light.z;
  if (divisor == 0.0) return false;
  // The factor is stored: a double must hold it.
  const double factor = static_cast<double>(Extended(512.0) / divisor);
  if (!std::isfinite(factor)) return false;
  // The centre's two coordinates, then each ray's two offsets.
  if (!roundFits(Extended(light.x) * factor) || !roundFits(Extended(light.y) * factor)) return false;
  for (int ray = 0; ray < kMarkerRays; ++ray) {
    const Extended length = ray % 2 == 1 ? 5.0 : 8.0;
    if (!roundFits(length * math3d::cosTable[45 * ray] * factor) ||
        !roundFits(length * math3d::sinTable[45 * ray] * factor)) {
      return false;
    }
  }
  return true;
}

}  // namespace demo_common
