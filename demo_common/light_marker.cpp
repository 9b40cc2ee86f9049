// The light's star: eight rays around the light's projection.
#include <array>
#include <cstdint>

#include "coprocessor/reals.h"
#include "demo_common/demo_common.h"

namespace demo_common {

using coprocessor::Extended;

std::array<MarkerRay, kMarkerRays> lightMarkerRays(math3d::Point3 markerScale) {
  math3d::Vertex work = solids::light;
  math3d::scalePoint(work.position, markerScale.x, markerScale.y, markerScale.z);
  math3d::projectVertex(work, 0);

  // The same perspective factor the projection just applied. A light exactly
  // at the eye has none; the star then shrinks to its centre, as the
  // projection puts that point at the centre too.
  const Extended divisor = Extended(1024.0) - work.position.z;
  const double perspective = divisor == 0.0 ? 0.0 : static_cast<double>(Extended(512.0) / divisor);

  // 63 + 192 at most: the brightest colour of the ramp in use, never wrapped.
  const auto colour = static_cast<std::uint8_t>(solids::shadeMax + solids::colourBase);
  std::array<MarkerRay, kMarkerRays> rays{};
  for (int ray = 0; ray < kMarkerRays; ++ray) {
    const int length = ray % 2 == 1 ? 5 : 8;
    const int degrees = 45 * ray;
    // sx + Round(offset), formed in 32 bits and kept to the low 16 bits.
    const std::int16_t endX = coprocessor::add16(
        work.sx, coprocessor::roundReal(Extended(length) * math3d::cosTable[degrees] * perspective));
    const std::int16_t endY = coprocessor::add16(
        work.sy, coprocessor::roundReal(Extended(length) * math3d::sinTable[degrees] * perspective));
    rays[static_cast<std::size_t>(ray)] = {work.sx, work.sy, endX, endY, colour};
  }
  return rays;
}

void drawLightMarker(mode13::PageBase base, math3d::Point3 markerScale) {
  for (const MarkerRay& ray : lightMarkerRays(markerScale)) {
    mode13::drawLine(ray.x1, ray.y1, ray.x2, ray.y2, ray.colour, base);
  }
}

}  // namespace demo_common
