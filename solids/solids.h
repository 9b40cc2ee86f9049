// solids.h - small polygon solids: the face and solid records and their
// builders, the public shading variables, whole-solid rotation, projection and
// normals, face visibility, polygon fill and flat-shaded drawing.
//
// A Solid is one plain record of fixed size (no pointers, no heap): up to 8
// vertices and 6 faces of up to 4 corners. Vertex, face and corner numbers
// count from 1 in every interface; vertexAt, faceAt and cornerAt hide the
// off-by-one. A face lists its corners so that (second - first) x
// (third - second) points out of the solid; computeNormals and faceVisible
// rely on that order.
//
// Building, as the programs do it:
//   initSolid(s); addVertex(s, x, y, z)...;
//   for each face: clearFace(work); addFaceVertex(work, n)...; work.colour = c; addFace(s, work);
//   computeNormals(s);                       // once, before the first frame
// Each frame: rotateSolid(s, ax, ay, az) turns the program's solid in place;
// drawing (drawSolidFlat and the programs' own) takes the solid by value and
// projects, colours and fills its own copy, so the caller's solid never changes.
//
// Limits: builders drop an append beyond a limit silently. A face naming a
// vertex outside 1..vertexCount is never drawn and its normal is left as it
// is; a face with fewer than three corners is never visible. Corners outside
// the page are clipped: no write lands outside the page or outside rows
// 0..199 of the edge tables.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "math3d/math3d.h"
#include "mode13/mode13.h"

namespace solids {

inline constexpr int kMaxVertices = 8;
inline constexpr int kMaxFaces = 6;
inline constexpr int kMaxFaceVertices = 4;

struct Face {
  std::uint8_t vertexCount;                                  // corners in use, 0..4
  std::array<std::int16_t, kMaxFaceVertices> vertexNumbers;  // corner k at index k - 1
  math3d::Point3 normal;                                     // unit, outward
  std::uint8_t colour;                                       // palette index fillFace uses
};

struct Solid {
  std::int16_t vertexCount;
  std::int16_t faceCount;
  std::int16_t offsetX;  // pixels added to every sx after projection
  std::int16_t offsetY;  // pixels added to every sy after projection
  std::int16_t offsetZ;  // the depth handed to projectVertex
  std::array<math3d::Vertex, kMaxVertices> vertices;  // vertex n at index n - 1
  std::array<Face, kMaxFaces> faces;                  // face n at index n - 1
};

// The module's public variables; the programs set them, drawing reads them.
extern std::uint8_t shadeMax;    // highest shade within a colour ramp
extern std::uint8_t colourBase;  // first palette index of the ramp in use
extern math3d::Vertex light;     // the light; flat shading takes its position as a unit direction

// 1-based access. Numbers must lie within 1..kMaxVertices, 1..kMaxFaces and
// 1..kMaxFaceVertices.
inline math3d::Vertex& vertexAt(Solid& solid, int number) { return solid.vertices[number - 1]; }
inline const math3d::Vertex& vertexAt(const Solid& solid, int number) { return solid.vertices[number - 1]; }
inline Face& faceAt(Solid& solid, int number) { return solid.faces[number - 1]; }
inline const Face& faceAt(const Solid& solid, int number) { return solid.faces[number - 1]; }
inline std::int16_t cornerAt(const Face& face, int corner) { return face.vertexNumbers[corner - 1]; }

// How far a routine that walks a solid may go, whatever its counts say: the
// counts clamped to the arrays (0..kMaxVertices, 0..kMaxFaces,
// 0..kMaxFaceVertices). For solids the builders made they are the counts.
inline int verticesInUse(const Solid& solid) { return std::clamp<int>(solid.vertexCount, 0, kMaxVertices); }
inline int facesInUse(const Solid& solid) { return std::clamp<int>(solid.faceCount, 0, kMaxFaces); }
inline int cornersInUse(const Face& face) { return std::min<int>(face.vertexCount, kMaxFaceVertices); }

// True when corners 1..count of the face all name vertices 1..verticesInUse;
// a routine follows a corner only after this said so.
inline bool cornersValid(const Face& face, const Solid& solid, int count) {
  const int vertices = verticesInUse(solid);
  for (int k = 1; k <= std::min(count, kMaxFaceVertices); ++k) {
    const std::int16_t number = cornerAt(face, k);
    if (number < 1 || number > vertices) return false;
  }
  return true;
}

// Builders.
void initSolid(Solid& solid);  // header to 0; entries keep what they held
void addVertex(Solid& solid, std::int16_t x, std::int16_t y, std::int16_t z);
void clearFace(Face& face);  // vertexCount := 0; numbers, normal and colour stay
void addFaceVertex(Face& face, std::int16_t vertexNumber);
void addFace(Solid& solid, Face face);  // appends a copy of the whole face

// Transformation.
void rotateSolid(Solid& solid, std::int16_t angleX, std::int16_t angleY, std::int16_t angleZ);
void projectSolid(Solid& solid);
void computeNormals(Solid& solid);  // (C - B) x (A - B) of corners 1, 2, 3, made unit

// Visibility and fill, on a solid that was just projected.
bool faceVisible(const Face& face, const Solid& solid);
void fillFace(const Solid& solid, const Face& face, mode13::PageBase base);

// faceVisible's numbers: the differences of corners 1, 2 and 3 on the screen,
// d1 = P1.sx - P2.sx, d2 = P1.sy - P2.sy, d3 = P3.sx - P2.sx and
// d4 = P3.sy - P2.sy, and the two products, each the low 16 bits of its
// 32-bit value; the face is visible exactly when d3 d2 > d4 d1. Untested
// (every number 0, not visible) for a face with fewer than three corners or
// one naming a vertex the solid lacks.
struct Visibility {
  bool tested;
  std::int16_t d1, d2, d3, d4;
  std::int16_t d3d2, d4d1;
  bool visible;
};
Visibility visibility(const Face& face, const Solid& solid);

// Flat shading: each visible face gets colour
// colourBase + Trunc(((n . L + 1) shadeMax) / 2), with L = light.position.
void drawSolidFlat(Solid solid, mode13::PageBase base);

// drawSolidFlat's shade of a face with this normal, from the light
// direction and the public shadeMax and colourBase as they stand: dot, the
// cosine n . L stored as a double, (n.x L.x + n.y L.y) + n.z L.z; shade,
// Trunc(((dot + 1) shadeMax) / 2); colour, the low 8 bits of shade + colourBase.
struct FlatShade {
  double dot;
  std::int32_t shade;
  std::uint8_t colour;
};
FlatShade flatShade(const math3d::Point3& normal, const math3d::Point3& light);

}  // namespace solids
