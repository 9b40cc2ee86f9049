#include <cstdint>

#include "distance_demo/distance_demo.h"
#include "platform/reals.h"

namespace distance_demo {

using platform::Extended;

void drawSolidDistance(solids::Solid solid, mode13::PageBase base) {
  // `solid` is the work copy: the caller's solid never receives screen
  // coordinates or shades.
  solids::projectSolid(solid);
  const math3d::Point3 light = solids::light.position;

  // The reciprocal of the light's distance from the origin turns the dot
  // product into a cosine; a light at the origin leaves it 0.
  double reciprocal = math3d::length(light);
  if (reciprocal != 0.0) {
    reciprocal = static_cast<double>(Extended(1.0) / reciprocal);
  }

  // Whatever the counts say, the walk stays within the solid's arrays, and a
  // face with a corner naming no vertex is neither shaded nor drawn.
  for (int number = 1; number <= solids::facesInUse(solid); ++number) {
    solids::Face& face = solids::faceAt(solid, number);
    const int corners = solids::cornersInUse(face);
    if (!solids::faceVisible(face, solid) || !solids::cornersValid(face, solid, corners)) {
      continue;
    }
    const math3d::Point3 normal = face.normal;
    const double cosine = static_cast<double>(
        ((Extended(normal.x) * light.x + Extended(normal.y) * light.y) + Extended(normal.z) * light.z) *
        reciprocal);
    const std::int64_t angleShade =
        platform::truncReal(((Extended(cosine) + 1.0) * Extended(solids::shadeMax)) / 2.0) + solids::colourBase;

    // The face's centre is the plain mean of its corners.
    double sumX = 0.0, sumY = 0.0, sumZ = 0.0;
    for (int corner = 1; corner <= corners; ++corner) {
      const math3d::Point3& p = solids::vertexAt(solid, solids::cornerAt(face, corner)).position;
      sumX = static_cast<double>(Extended(sumX) + p.x);
      sumY = static_cast<double>(Extended(sumY) + p.y);
      sumZ = static_cast<double>(Extended(sumZ) + p.z);
    }
    const double centreX = static_cast<double>(Extended(sumX) / corners);
    const double centreY = static_cast<double>(Extended(sumY) / corners);
    const double centreZ = static_cast<double>(Extended(sumZ) / corners);

    const double distance = math3d::distance({centreX, centreY, centreZ}, light);
    const std::int64_t drop =
        platform::roundReal((Extended(solids::shadeMax) * distance) / kFalloffDistance);

    // Wide enough for any drop: a far light leaves the darkest shade, never
    // wraps round to a bright one.
    std::int64_t shade = angleShade - drop;
    if (shade < solids::colourBase) {
      shade = solids::colourBase;
    }
    face.colour = static_cast<std::uint8_t>(shade);
    solids::fillFace(solid, face, base);
  }
}

}  // namespace distance_demo
