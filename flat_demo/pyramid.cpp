#include "flat_demo/flat_demo.h"

namespace flat_demo {

solids::Solid pyramid;

namespace {

constexpr std::array<std::int16_t, 3> kVertices[] = {
    {0, 100, 0}, {-100, -100, 100}, {100, -100, 100}, {100, -100, -100}, {-100, -100, -100},
};

// Corners in boundary order so every normal points outward; the colours are
// replaced by the shading before any face is filled.
constexpr demo_common::ModelFace kFaces[] = {
    {{1, 2, 3}, 3, 255},
    {{1, 3, 4}, 3, 254},
    {{1, 4, 5}, 3, 253},
    {{1, 5, 2}, 3, 252},
    {{5, 4, 3, 2}, 4, 251},  // the base
};

}  // namespace

void buildPyramid() { demo_common::buildModel(pyramid, kVertices, kFaces); }

}  // namespace flat_demo
