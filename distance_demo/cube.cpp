#include "distance_demo/distance_demo.h"

namespace distance_demo {

solids::Solid cube;

namespace {

constexpr std::array<std::int16_t, 3> kVertices[] = {
    {-50, 50, 50},   {50, 50, 50},   {-50, 50, -50}, {50, 50, -50},
    {-50, -50, -50}, {50, -50, -50}, {-50, -50, 50}, {50, -50, 50},
};

// Corners in boundary order, so that computeNormals points every normal out
// of the cube. The stored colours never reach the screen: shading replaces
// them in its working copy.
constexpr demo_common::ModelFace kFaces[] = {
    {{2, 1, 7, 8}, 4, 255},  // z = 50
    {{2, 8, 6, 4}, 4, 254},  // x = 50
    {{4, 6, 5, 3}, 4, 253},  // z = -50
    {{3, 5, 7, 1}, 4, 251},  // x = -50
    {{1, 2, 4, 3}, 4, 250},  // y = 50
    {{6, 8, 7, 5}, 4, 249},  // y = -50
};

}  // namespace

void buildCube() { demo_common::buildModel(cube, kVertices, kFaces); }

}  // namespace distance_demo
