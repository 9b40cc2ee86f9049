#include "flat_demo/flat_demo.h"

namespace flat_demo {

solids::Solid pyramid;

namespace {

struct PyramidFace {
  std::int16_t corners[4];
  std::uint8_t cornerCount;
  std::uint8_t colour;
};

constexpr std::int16_t kVertices[5][3] = {
    {0, 100, 0}, {-100, -100, 100}, {100, -100, 100}, {100, -100, -100}, {-100, -100, -100},
};

// Corners in boundary order so every normal points outward; the colours are
// replaced by the shading before any face is filled.
constexpr PyramidFace kFaces[] = {
    {{1, 2, 3}, 3, 255},
    {{1, 3, 4}, 3, 254},
    {{1, 4, 5}, 3, 253},
    {{1, 5, 2}, 3, 252},
    {{5, 4, 3, 2}, 4, 251},  // the base
};

}  // namespace

void buildPyramid() {
  solids::initSolid(pyramid);
  for (const auto& vertex : kVertices) {
    solids::addVertex(pyramid, vertex[0], vertex[1], vertex[2]);
  }
  solids::Face work{};
  for (const PyramidFace& face : kFaces) {
    solids::clearFace(work);
    for (int corner = 0; corner < face.cornerCount; ++corner) {
      solids::addFaceVertex(work, face.corners[corner]);
    }
    work.colour = face.colour;
    solids::addFace(pyramid, work);
  }
}

}  // namespace flat_demo
