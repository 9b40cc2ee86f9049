#include <array>
#include <cmath>
#include <cstdint>

#include "distance_demo/distance_demo.h"
#include "coprocessor/reals.h"

namespace distance_demo {

using coprocessor::Extended;

namespace {

// The shade of one visible face of the projected work copy, from the angle
// between its normal and the light's direction (reciprocal: one over the
// light's distance from the origin, 0 for a light at the origin) and from
// the distance between the light and the face's centre.
inline DistanceShade shadeOf(const solids::Solid& solid, const solids::Face& face, int corners,
                             const math3d::Point3& light, double reciprocal) {
  DistanceShade terms;
  const math3d::Point3 normal = face.normal;
  terms.cosine = static_cast<double>(
      ((Extended(normal.x) * light.x + Extended(normal.y) * light.y) + Extended(normal.z) * light.z) * reciprocal);
  terms.angleShade =
      coprocessor::truncReal(((Extended(terms.cosine) + 1.0) * Extended(solids::shadeMax)) / 2.0) + solids::colourBase;

  // The face's centre is the plain mean of its corners.
  double sumX = 0.0, sumY = 0.0, sumZ = 0.0;
  for (int corner = 1; corner <= corners; ++corner) {
    const math3d::Point3& p = solids::vertexAt(solid, solids::cornerAt(face, corner)).position;
    coprocessor::storeDouble(sumX, Extended(sumX) + p.x);
    coprocessor::storeDouble(sumY, Extended(sumY) + p.y);
    coprocessor::storeDouble(sumZ, Extended(sumZ) + p.z);
  }
  // A visible face has 3 or 4 corners. Over 4 (the cube's faces) the mean
  // divides by a power of two, whose reciprocal is exact: the product is the
  // same quotient, rounded the same way, and costs far less than a division.
  const auto mean = [corners](double sum) { return corners == 4 ? Extended(sum) * 0.25 : Extended(sum) / corners; };
  coprocessor::storeDouble(terms.centre.x, mean(sumX));
  coprocessor::storeDouble(terms.centre.y, mean(sumY));
  coprocessor::storeDouble(terms.centre.z, mean(sumZ));

  terms.distance = math3d::distance(terms.centre, light);
  terms.drop = coprocessor::roundReal((Extended(solids::shadeMax) * terms.distance) / kFalloffDistance);

  // Wide enough for any drop: a far light leaves the darkest shade, never
  // wraps round to a bright one.
  terms.shade = terms.angleShade - terms.drop;
  terms.colour = static_cast<std::uint8_t>(terms.shade < solids::colourBase ? solids::colourBase : terms.shade);
  return terms;
}

// The reciprocal of the light's distance from the origin turns the dot
// product into a cosine; a light at the origin leaves it 0.
inline double reciprocalOf(const math3d::Point3& light) {
  double reciprocal = math3d::length(light);
  if (reciprocal != 0.0) {
    reciprocal = static_cast<double>(Extended(1.0) / reciprocal);
  }
  return reciprocal;
}

// Round stores a 32-bit integer: values from -2^31 - 1/2 up to, but not
// including, 2^31 - 1/2 fit (a NaN fails both).
bool roundFits(Extended value) { return value >= Extended(-2147483648.5) && value < Extended(2147483647.5); }

}  // namespace

bool shadingComputes(const solids::Solid& solid, math3d::Point3 light) {
  // The reciprocal of the light's distance is stored: a double must hold it.
  const double distance = math3d::length(light);
  if (distance != 0.0 && !std::isfinite(static_cast<double>(Extended(1.0) / distance))) return false;
  // The drop grows with the distance from the light to a face's centre; the
  // largest a turn of the solid can give is the light's own distance plus
  // the farthest a face's centre lies from the origin (that centre straight
  // behind the origin as the light sees it). The cosine never exceeds 1.
  double farthestCentre = 0.0;
  for (int number = 1; number <= solids::facesInUse(solid); ++number) {
    const solids::Face& face = solids::faceAt(solid, number);
    const int corners = solids::cornersInUse(face);
    if (corners < 1 || !solids::cornersValid(face, solid, corners)) continue;
    Extended x = 0.0, y = 0.0, z = 0.0;
    for (int corner = 1; corner <= corners; ++corner) {
      const math3d::Point3& p = solids::vertexAt(solid, solids::cornerAt(face, corner)).position;
      x = x + p.x;
      y = y + p.y;
      z = z + p.z;
    }
    const double centre = math3d::length({static_cast<double>(x / corners), static_cast<double>(y / corners),
                                          static_cast<double>(z / corners)});
    if (centre > farthestCentre) farthestCentre = centre;
  }
  const double farthestDistance = static_cast<double>(Extended(distance) + farthestCentre);
  return roundFits((Extended(solids::shadeMax) * farthestDistance) / kFalloffDistance);
}

void drawSolidDistance(solids::Solid solid, mode13::PageBase base) {
  // `solid` is the work copy: the caller's solid never receives screen
  // coordinates or shades.
  solids::projectSolid(solid);
  const math3d::Point3 light = solids::light.position;

  const double reciprocal = reciprocalOf(light);

  // Whatever the counts say, the walk stays within the solid's arrays, and a
  // face with a corner naming no vertex is neither shaded nor drawn. Every
  // visible face is shaded first, then the faces are filled in their order:
  // no shade depends on another or on a fill, and shaded together their
  // arithmetic runs side by side.
  std::array<int, solids::kMaxFaces> visible;
  int visibleCount = 0;
  for (int number = 1; number <= solids::facesInUse(solid); ++number) {
    solids::Face& face = solids::faceAt(solid, number);
    const int corners = solids::cornersInUse(face);
    if (!solids::faceVisible(face, solid) || !solids::cornersValid(face, solid, corners)) {
      continue;
    }
    face.colour = shadeOf(solid, face, corners, light, reciprocal).colour;
    visible[static_cast<std::size_t>(visibleCount++)] = number;
  }
  for (int i = 0; i < visibleCount; ++i) {
    solids::fillFace(solid, solids::faceAt(solid, visible[static_cast<std::size_t>(i)]), base);
  }
}

double lightReciprocal(const math3d::Point3& light) { return reciprocalOf(light); }

DistanceShade distanceShade(const solids::Solid& solid, const solids::Face& face, const math3d::Point3& light,
                            double reciprocal) {
  return shadeOf(solid, face, solids::cornersInUse(face), light, reciprocal);
}

}  // namespace distance_demo
