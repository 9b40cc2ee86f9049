// math3d.cpp - whole-degree tables and the point operations.
//
// Every formula is written with long double operands so that the compiler
// forms it on the x87 with a 64-bit significand; the static_cast<double>
// marks the one place where each value is stored.
#include "math3d/math3d.h"

#include <cmath>
#include <cstdint>

#include "platform/reals.h"

namespace math3d {

std::array<double, kDegrees> sinTable;
std::array<double, kDegrees> cosTable;

namespace {

// pi rounded to the 64-bit significand of the coprocessor.
constexpr long double kPi = 3.14159265358979323846264338327950288L;

// Brings any angle into 0..359. For -360..359 this is the old rule, a
// negative angle plus 360 once; beyond it the rule would leave the table.
int tableIndex(std::int16_t angle) {
  const int reduced = angle % kDegrees;
  return reduced < 0 ? reduced + kDegrees : reduced;
}

// One rotation step over the coordinate pair (a, b): a positive angle turns
// +a toward +b. Both new values come from the old pair.
void turnPair(double& a, double& b, int degrees) {
  const long double s = sinTable[degrees];
  const long double c = cosTable[degrees];
  const long double oldA = a;
  const long double oldB = b;
  a = static_cast<double>(oldA * c - oldB * s);
  b = static_cast<double>(oldA * s + oldB * c);
}

}  // namespace

void buildTrigTables() {
  for (int i = 0; i < kDegrees; ++i) {
    const long double radians = (static_cast<long double>(i) * kPi) / 180.0L;
    sinTable[i] = static_cast<double>(std::sin(radians));
    cosTable[i] = static_cast<double>(std::cos(radians));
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
  point.x = static_cast<double>(static_cast<long double>(point.x) * factorX);
  point.y = static_cast<double>(static_cast<long double>(point.y) * factorY);
  point.z = static_cast<double>(static_cast<long double>(point.z) * factorZ);
}

double length(Point3 point) {
  const long double x = point.x;
  const long double y = point.y;
  const long double z = point.z;
  return static_cast<double>(std::sqrt((x * x + y * y) + z * z));
}

void normalise(Point3& point) {
  const double size = length(point);
  if (size == 0.0) return;
  // One reciprocal and three products, as the coprocessor did it: the
  // results are not always those of three divisions.
  const double reciprocal = static_cast<double>(1.0L / size);
  point.x = static_cast<double>(point.x * static_cast<long double>(reciprocal));
  point.y = static_cast<double>(point.y * static_cast<long double>(reciprocal));
  point.z = static_cast<double>(point.z * static_cast<long double>(reciprocal));
}

void projectVertex(Vertex& vertex, std::int16_t depth) {
  // The eye sits at z = 1024 - depth; the screen plane, where one unit is one
  // pixel, 512 units in front of it.
  const long double divisor = static_cast<long double>(1024 - depth) - vertex.position.z;
  const double factor = divisor == 0.0L ? 0.0 : static_cast<double>(512.0L / divisor);
  vertex.sx = platform::add16(platform::roundReal(vertex.position.x * static_cast<long double>(factor)), 160);
  vertex.sy = platform::add16(platform::roundReal(vertex.position.y * static_cast<long double>(factor)), 100);
}

}  // namespace math3d
