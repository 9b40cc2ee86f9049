#include "distance_demo/distance_demo.h"

namespace distance_demo {

solids::Solid cube;

namespace {

struct CubeFace {
  std::int16_t corners[4];
  std::uint8_t colour;
};

// Corners in boundary order, so that computeNormals points every normal out
// of the cube. The stored colours never reach the screen: shading replaces
// them in its working copy.
constexpr CubeFace kFaces[] = {
    {{2, 1, 7, 8}, 255},  // z = 50
    {{2, 8, 6, 4}, 254},  // x = 50
    {{4, 6, 5, 3}, 253},  // z = -50
    {{3, 5, 7, 1}, 251},  // x = -50
    {{1, 2, 4, 3}, 250},  // y = 50
    {{6, 8, 7, 5}, 249},  // y = -50
};

constexpr std::int16_t kVertices[8][3] = {
    {-50, 50, 50},  {50, 50, 50},  {-50, 50, -50},  {50, 50, -50},
    {-50, -50, -50}, {50, -50, -50}, {-50, -50, 50}, {50, -50, 50},
};

}  // namespace

void buildCube() {
  solids::initSolid(cube);
  for (const auto& vertex : kVertices) {
    solids::addVertex(cube, vertex[0], vertex[1], vertex[2]);
  }
  solids::Face work{};
  for (const CubeFace& face : kFaces) {
    solids::clearFace(work);
    for (std::int16_t corner : face.corners) {
      solids::addFaceVertex(work, corner);
    }
    work.colour = face.colour;
    solids::addFace(cube, work);
  }
}

}  // namespace distance_demo
