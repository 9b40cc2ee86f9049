// solids.cpp - solid records, builders, transformation, visibility, fill and
// flat shading.
//
// The records are plain values that any code may fill, so every operation
// keeps its loops within the arrays whatever the counts say, and checks a
// face's vertex numbers before it follows them. For solids built by the
// builders with valid numbers these guards never change a result.
#include "solids/solids.h"

#include <algorithm>
#include <cstdint>

#include "coprocessor/reals.h"
#include "solids/polygon_fill.h"

namespace solids {

std::uint8_t shadeMax;
std::uint8_t colourBase;
math3d::Vertex light;

namespace {

// A 16-bit product keeps the low half of the 32-bit one; formed unsigned,
// so it never overflows.
std::int16_t multiply16(std::int16_t a, std::int16_t b) {
  const std::uint32_t product = static_cast<std::uint32_t>(static_cast<std::uint16_t>(a)) * static_cast<std::uint16_t>(b);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(product));
}

double difference(double a, double b) { return static_cast<double>(coprocessor::Extended(a) - b); }

}  // namespace

void initSolid(Solid& solid) {
  solid.vertexCount = 0;
  solid.faceCount = 0;
  solid.offsetX = 0;
  solid.offsetY = 0;
  solid.offsetZ = 0;
}

void addVertex(Solid& solid, std::int16_t x, std::int16_t y, std::int16_t z) {
  // A count that only the builders change stops exactly at the limit.
  if (solid.vertexCount < 0 || solid.vertexCount >= kMaxVertices) return;
  ++solid.vertexCount;
  vertexAt(solid, solid.vertexCount).position = {static_cast<double>(x), static_cast<double>(y),
                                                 static_cast<double>(z)};
}

void clearFace(Face& face) { face.vertexCount = 0; }

void addFaceVertex(Face& face, std::int16_t vertexNumber) {
  if (face.vertexCount >= kMaxFaceVertices) return;
  ++face.vertexCount;
  face.vertexNumbers[face.vertexCount - 1] = vertexNumber;
}

void addFace(Solid& solid, Face face) {
  if (solid.faceCount < 0 || solid.faceCount >= kMaxFaces) return;
  ++solid.faceCount;
  faceAt(solid, solid.faceCount) = face;
}

void rotateSolid(Solid& solid, std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ) {
  // Normals turn with the vertices, so they never need recomputing.
  const math3d::Rotation rotation(angleX, angleY, angleZ);
  for (int i = 1; i <= verticesInUse(solid); ++i) rotation.apply(vertexAt(solid, i).position);
  for (int i = 1; i <= facesInUse(solid); ++i) rotation.apply(faceAt(solid, i).normal);
}

void projectSolid(Solid& solid) {
  for (int i = 1; i <= verticesInUse(solid); ++i) {
    math3d::Vertex& vertex = vertexAt(solid, i);
    math3d::projectVertex(vertex, solid.offsetZ);
    vertex.sx = coprocessor::add16(vertex.sx, solid.offsetX);
    vertex.sy = coprocessor::add16(vertex.sy, solid.offsetY);
  }
}

void computeNormals(Solid& solid) {
  for (int i = 1; i <= facesInUse(solid); ++i) {
    Face& face = faceAt(solid, i);
    // Only the first three corners span the plane; the entries are read
    // even beyond vertexCount, as the face holds them.
    if (!cornersValid(face, solid, 3)) continue;
    const math3d::Point3& a = vertexAt(solid, cornerAt(face, 1)).position;
    const math3d::Point3& b = vertexAt(solid, cornerAt(face, 2)).position;
    const math3d::Point3& c = vertexAt(solid, cornerAt(face, 3)).position;
    const math3d::Point3 u{difference(a.x, b.x), difference(a.y, b.y), difference(a.z, b.z)};
    const math3d::Point3 w{difference(c.x, b.x), difference(c.y, b.y), difference(c.z, b.z)};
    // w x u = (C - B) x (A - B): outward for corners listed as the models list them.
    const coprocessor::Extended ux = u.x, uy = u.y, uz = u.z;
    const coprocessor::Extended wx = w.x, wy = w.y, wz = w.z;
    face.normal.x = static_cast<double>(wy * uz - uy * wz);
    face.normal.y = static_cast<double>(ux * wz - wx * uz);
    face.normal.z = static_cast<double>(wx * uy - wy * ux);
    math3d::normalise(face.normal);
  }
}

namespace {

// The test itself, inline in both: faceVisible keeps only the verdict.
inline Visibility testVisibility(const Face& face, const Solid& solid) {
  if (face.vertexCount < 3 || !cornersValid(face, solid, 3)) return Visibility{};
  const math3d::Vertex& p1 = vertexAt(solid, cornerAt(face, 1));
  const math3d::Vertex& p2 = vertexAt(solid, cornerAt(face, 2));
  const math3d::Vertex& p3 = vertexAt(solid, cornerAt(face, 3));
  // The sign of the screen-space cross product says which way the corners
  // turn: a face shows its outside when they run clockwise on the screen.
  // The arithmetic is 16-bit as the screen's; the demo solids stay within
  // 88 pixels of the centre, so no product leaves that range.
  Visibility test{};
  test.tested = true;
  test.d1 = coprocessor::add16(p1.sx, -p2.sx);
  test.d2 = coprocessor::add16(p1.sy, -p2.sy);
  test.d3 = coprocessor::add16(p3.sx, -p2.sx);
  test.d4 = coprocessor::add16(p3.sy, -p2.sy);
  test.d3d2 = multiply16(test.d3, test.d2);
  test.d4d1 = multiply16(test.d4, test.d1);
  test.visible = test.d3d2 > test.d4d1;
  return test;
}

inline FlatShade shadeFlat(const math3d::Point3& n, const math3d::Point3& towardLight) {
  using coprocessor::Extended;
  FlatShade flat;
  flat.dot = static_cast<double>((Extended(n.x) * towardLight.x + Extended(n.y) * towardLight.y) +
                                 Extended(n.z) * towardLight.z);
  // The cosine -1..1 maps linearly onto shades 0..shadeMax of the ramp; faces
  // the light does not reach still take the ramp's lower half.
  flat.shade = coprocessor::truncReal(((Extended(flat.dot) + 1.0) * Extended(shadeMax)) / 2.0);
  flat.colour = static_cast<std::uint8_t>(static_cast<std::uint32_t>(flat.shade) + colourBase);
  return flat;
}

}  // namespace

bool faceVisible(const Face& face, const Solid& solid) { return testVisibility(face, solid).visible; }

Visibility visibility(const Face& face, const Solid& solid) { return testVisibility(face, solid); }

FlatShade flatShade(const math3d::Point3& normal, const math3d::Point3& light) { return shadeFlat(normal, light); }

void fillFace(const Solid& solid, const Face& face, mode13::PageBase base) {
  const int corners = cornersInUse(face);
  if (corners == 0 || !cornersValid(face, solid, corners)) return;
  std::array<std::int16_t, kMaxFaceVertices> sx;
  std::array<std::int16_t, kMaxFaceVertices> sy;
  for (int k = 0; k < corners; ++k) {
    const math3d::Vertex& corner = vertexAt(solid, cornerAt(face, k + 1));
    sx[static_cast<std::size_t>(k)] = corner.sx;
    sy[static_cast<std::size_t>(k)] = corner.sy;
  }
  fillPolygon(sx.data(), sy.data(), corners, face.colour, base);
}

void drawSolidFlat(Solid solid, mode13::PageBase base) {
  // The copy taken by value receives the screen positions and colours; the
  // caller's solid keeps its own.
  projectSolid(solid);
  const math3d::Point3 towardLight = light.position;
  // The visible faces are shaded first, then filled in their order: no shade
  // depends on another or on a fill.
  std::array<int, kMaxFaces> visible;
  int visibleCount = 0;
  for (int i = 1; i <= facesInUse(solid); ++i) {
    Face& face = faceAt(solid, i);
    if (!faceVisible(face, solid)) continue;
    face.colour = shadeFlat(face.normal, towardLight).colour;
    visible[static_cast<std::size_t>(visibleCount++)] = i;
  }
  for (int i = 0; i < visibleCount; ++i) fillFace(solid, faceAt(solid, visible[static_cast<std::size_t>(i)]), base);
}

}  // namespace solids
