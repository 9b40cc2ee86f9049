// math3d.cpp - whole-degree tables and the point operations.
//
// Every formula is written with Extended operands, so that it is formed with
// the coprocessor's 64-bit significand; the static_cast<double> marks the
// one place where each value is stored.
#include "math3d/math3d.h"

#include <cstdint>

#include "coprocessor/reals.h"

namespace math3d {

std::array<double, kDegrees> sinTable;
std::array<double, kDegrees> cosTable;

using coprocessor::Extended;

void buildTrigTables() {
  // pi rounded to the coprocessor's 64-bit significand.
  const Extended pi = coprocessor::coprocessorPi();
  for (int i = 0; i < kDegrees; ++i) {
    const Extended radians = (Extended(i) * pi) / 180.0;
    sinTable[i] = static_cast<double>(coprocessor::sine(radians));
    cosTable[i] = static_cast<double>(coprocessor::cosine(radians));
  }
}

void scalePoint(Point3& point, double factorX, double factorY, double factorZ) {
  point.x = static_cast<double>(Extended(point.x) * factorX);
  point.y = static_cast<double>(Extended(point.y) * factorY);
  point.z = static_cast<double>(Extended(point.z) * factorZ);
}

double distance(Point3 a, Point3 b) {
  const Extended dx = Extended(a.x) - b.x;
  const Extended dy = Extended(a.y) - b.y;
  const Extended dz = Extended(a.z) - b.z;
  return static_cast<double>(coprocessor::squareRoot((dx * dx + dy * dy) + dz * dz));
}

// Taking 0 away leaves every coordinate as it is, -0 included.
double length(Point3 point) { return distance(point, {0.0, 0.0, 0.0}); }

void normalise(Point3& point) {
  const double size = length(point);
  if (size == 0.0) return;
  // One reciprocal and three products, as the coprocessor did it: the
  // results are not always those of three divisions.
  const double reciprocal = static_cast<double>(Extended(1.0) / size);
  point.x = static_cast<double>(Extended(point.x) * reciprocal);
  point.y = static_cast<double>(Extended(point.y) * reciprocal);
  point.z = static_cast<double>(Extended(point.z) * reciprocal);
}

}  // namespace math3d
