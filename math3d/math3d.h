// math3d.h - points, whole-degree sine and cosine tables, and the point
// operations rotate, scale, normalise and project.
//
// Axes: x grows to the right on the screen, y downward, z toward the viewer.
// The eye sits at z = 1024; one model unit is one pixel at z = 512.
//
// Arithmetic: every product, sum and quotient is formed in coprocessor::Extended
// (64-bit significand) and rounded to `double` only where a value is stored:
// in the tables, in the point, and in the stored intermediates each operation
// names. Angles are signed 16-bit whole degrees. The operations of every
// frame are inline (rotation, projection), the rest in math3d.cpp.
//
// Usage:
//   buildTrigTables();                 // once, at start-up
//   Point3 p{0, 1, 0};
//   rotatePoint(p, 90, 0, 0);          // about X, then Y, then Z
//   Vertex v{p, 0, 0};
//   projectVertex(v, 0);               // v.sx, v.sy: the pixel on 320 x 200
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "coprocessor/reals.h"

namespace math3d {

// A point of model space, or a direction.
struct Point3 {
  double x;
  double y;
  double z;
};

// A point together with its place on the screen; sx and sy are written by
// projectVertex and mean something only right after it.
struct Vertex {
  Point3 position;
  std::int16_t sx;
  std::int16_t sy;
};

inline constexpr int kDegrees = 360;

// sin and cos of every whole degree 0..359; written only by buildTrigTables.
extern std::array<double, kDegrees> sinTable;
extern std::array<double, kDegrees> cosTable;

// Fills both tables from a 64-bit pi: entry i is sin or cos of (i * pi) / 180
// formed with the 64-bit significand, then stored as double.
void buildTrigTables();

// Turns the point about X, then Y, then Z by the given whole degrees. A
// negative angle has 360 added once; an angle of 0 skips its step, leaving
// that step's coordinates bit for bit as they were. Angles outside -360..359
// are brought into 0..359 so that no table entry outside it is ever read.
inline void rotatePoint(Point3& point, std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ);

// rotatePoint's three steps with their table entries looked up once, for
// turning many points by the same angles: apply(p) gives p exactly what
// rotatePoint(p, angleX, angleY, angleZ) gives it.
class Rotation {
 public:
  Rotation(std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ)
      : x_(stepOf(angleX)), y_(stepOf(angleY)), z_(stepOf(angleZ)) {}
  void apply(Point3& point) const {
    // An angle of 0 skips its step, so its coordinates are not even
    // multiplied by cos 0 = 1 and keep every bit.
    if (x_.turns) x_.turn(point.y, point.z);
    if (y_.turns) y_.turn(point.x, point.z);
    if (z_.turns) z_.turn(point.x, point.y);
  }

 private:
  struct Step {
    double sine;
    double cosine;
    bool turns;
    // Over the coordinate pair (a, b): a positive angle turns +a toward +b.
    // Both new values come from the old pair.
    void turn(double& a, double& b) const {
      const coprocessor::Extended s = sine;
      const coprocessor::Extended c = cosine;
      const coprocessor::Extended oldA = a;
      const coprocessor::Extended oldB = b;
      coprocessor::storeDouble(a, oldA * c - oldB * s);
      coprocessor::storeDouble(b, oldA * s + oldB * c);
    }
  };
  static Step stepOf(std::int16_t angle) {
    // Any angle into 0..359. For -360..359 this is the old rule, a negative
    // angle plus 360 once; beyond it the rule would leave the table.
    const int reduced = angle % kDegrees;
    const int index = reduced < 0 ? reduced + kDegrees : reduced;
    return {sinTable[static_cast<std::size_t>(index)], cosTable[static_cast<std::size_t>(index)], index != 0};
  }

  Step x_;
  Step y_;
  Step z_;
};

inline void rotatePoint(Point3& point, std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ) {
  Rotation(angleX, angleY, angleZ).apply(point);
}

// Multiplies each coordinate by its own factor.
void scalePoint(Point3& point, double factorX, double factorY, double factorZ);

// The distance between two points, Sqrt((dx dx + dy dy) + dz dz) with the
// differences d = a - b kept in the extended format, the squares added in
// that order and the root stored as a double.
double distance(Point3 a, Point3 b);

// The point's distance from the origin, Sqrt((x x + y y) + z z).
double length(Point3 point);

// Scales the point to length 1 by one reciprocal; a point of length 0 stays.
void normalise(Point3& point);

// The perspective factor of a point at this z: f = 512 / ((1024 - depth) - z),
// stored as a double. A zero divisor gives f = 0 rather than an infinity.
inline double perspectiveFactor(double z, std::int16_t depth) {
  using coprocessor::Extended;
  // The eye sits at z = 1024 - depth; the screen plane, where one unit is one
  // pixel, 512 units in front of it.
  const Extended divisor = Extended(1024 - depth) - z;
  return divisor == 0.0 ? 0.0 : static_cast<double>(Extended(512.0) / divisor);
}

// Perspective: f = perspectiveFactor(z, depth), sx = Round(x f) + 160,
// sy = Round(y f) + 100, each sum's low 16 bits kept. The position stays.
// A zero divisor puts the point at the screen centre.
inline void projectVertex(Vertex& vertex, std::int16_t depth) {
  using coprocessor::Extended;
  const double factor = perspectiveFactor(vertex.position.z, depth);
  vertex.sx = coprocessor::add16(coprocessor::roundReal(Extended(vertex.position.x) * factor), 160);
  vertex.sy = coprocessor::add16(coprocessor::roundReal(Extended(vertex.position.y) * factor), 100);
}

}  // namespace math3d
