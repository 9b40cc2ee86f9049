// flat_demo.h - the flat-shading demo: a square pyramid that spins by itself,
// each visible face in one colour set by the angle between its normal and a
// light direction that SPACE turns about Y. ENTER picks the next colour ramp,
// ESC ends. Built from demo_common (the palette, the star, the frame loop's
// steps) on solids, math3d, mode13 and the PC.
#pragma once

#include "demo_common/demo_common.h"
#include "pc/run.h"
#include "solids/solids.h"

namespace flat_demo {

// The light is a unit direction; the star puts it 250 pixels out at most.
inline constexpr math3d::Point3 kMarkerScale{250.0, 250.0, 500.0};

extern solids::Solid pyramid;
// Apex (0, 100, 0) over a 200 x 200 base in the plane y = -100: 4 triangles
// and the square base.
void buildPyramid();

// The graphics part: page, mode 13h, palette, normals, frames until ESC.
void runDemo();

// The whole run after start-up.
void mainRoutine();

inline constexpr pc::Program program{"flat_demo", demo_common::startModules, mainRoutine};

}  // namespace flat_demo
