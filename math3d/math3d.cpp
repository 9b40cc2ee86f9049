// math3d.cpp - whole-degree tables and the point operations.
//
// Every formula is written with Extended operands, so that it is formed with
// the coprocessor's 64-bit significand; the static_cast<double> marks the
// one place where each value is stored.
#include "math3d/math3d.h"

#include <cstdint>

#include "platform/reals.h"

namespace math3d {

std::array<double, kDegrees> sinTable;
std::array<double, kDegrees> cosTable;

namespace {

using platform::Extended;

// Brings any angle into 0..359. For -360..359 this is the old rule, a
// negative angle plus 360 once; beyond it the rule would leave the table.
int tableIndex(std::int16_t angle) {
  const int reduced = angle % kDegrees;
  return reduced < 0 ? reduced + kDegrees : reduced;
}

// One rotation step over the coordinate pair (a, b): a positive angle turns
// +a toward +b. Both new values come from the old pair.
void turnPair(double& a, double& b, int degrees) {
  const Extended s = sinTable[degrees];
  const Extended c = cosTable[degrees];
  const Extended oldA = a;
  const Extended oldB = b;
  a = static_cast<double>(oldA * c - oldB * s);
  b = static_cast<double>(oldA * s + oldB * c);
}

}  // namespace

void buildTrigTables() {
  // pi rounded to the coprocessor's 64-bit significand.
  const Extended pi = platform::coprocessorPi();
  for (int i = 0; i < kDegrees; ++i) {
    const Extended radians = (Extended(i) * pi) / 180.0;
    sinTable[i] = static_cast<double>(platform::sine(radians));
    cosTable[i] = static_cast<double>(platform::cosine(radians));
  }
}

void rotatePoint(Point3& point, std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ) {
  // An angle of 0 skips its step, so its coordinates are not even multiplied
  // by cos 0 = 1 and keep every bit.
  const int x = tableIndex(angleX);
  const int y = tableIndex(angleY);
  const int z = tableIndex(angleZ);
  if (x != 0) turnPair(point.y, point.z, x);
  if (y != 0) turnPair(point.x, point.z, y);
  if (z != 0) turnPair(point.x, point.y, z);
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
  return static_cast<double>(platform::squareRoot((dx * dx + dy * dy) + dz * dz));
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

void projectVertex(Vertex& vertex, std::int16_t depth) {
  // The eye sits at z = 1024 - depth; the screen plane, where one unit is one
  // pixel, 512 units in front of it.
  const Extended divisor = Extended(1024 - depth) - vertex.position.z;
  const double factor = divisor == 0.0 ? 0.0 : static_cast<double>(Extended(512.0) / divisor);
  vertex.sx = platform::add16(platform::roundReal(Extended(vertex.position.x) * factor), 160);
  vertex.sy = platform::add16(platform::roundReal(Extended(vertex.position.y) * factor), 100);
}

}  // namespace math3d
