// distance_demo.h - the distance-shading demo: a cube lit by a point light
// whose shade falls with the distance to each face.
//
// The run: instruction screen on the text console, one key, then mode 13h
// frames until ESC: the cube spins by itself while ENTER picks the next colour
// ramp, SPACE turns the light 2 degrees about Y, Q and A bring it 1 % nearer
// or farther, R puts it back at (0, 0, 500). Text mode again, exit code 0.
//
// Built from demo_common (the palette, the star, the frame loop's steps) on
// solids, math3d, mode13 and the PC.
#pragma once

#include "demo_common/demo_common.h"
#include "math3d/math3d.h"
#include "mode13/mode13.h"
#include "pc/run.h"
#include "solids/solids.h"

namespace distance_demo {

// The light is a position; the star scales it by half across the screen.
inline constexpr math3d::Point3 kMarkerScale{0.5, 0.5, 1.0};
// Over this distance a face loses shadeMax levels of brightness.
inline constexpr double kFalloffDistance = 1000.0;
// Where the light starts, and where R puts it back.
inline constexpr math3d::Point3 kLightStart{0.0, 0.0, 500.0};

// Whether a frame with the light at `position` computes without an
// operation the coprocessor faults on, whichever way the spin has turned the
// cube: the shading's reciprocal of the light's distance and the largest
// distance drop it can meet (shadingComputes), and the star
// (demo_common::lightMarkerComputes). Q, A and SPACE do nothing where their
// place fails this, so the light goes everywhere else the old program put it.
// Nearer than 2^-1024 (5.6e-309) the reciprocal leaves the doubles; the
// drop's Round leaves 32 bits at a distance of 34,087,041,973.8 (its
// farthest face 50 beyond it); beside the cube (z = 0) the star's centre,
// a quarter of x, leaves them at x = 8,589,934,590; and the star's rays do
// within 1.9e-6 of z = 1024, the eye's depth, which itself divides by zero.
bool lightPlaceSound(math3d::Point3 position);

extern solids::Solid cube;
// The cube of edge 100 centred on the origin: 8 vertices, 6 square faces.
void buildCube();

// True when drawSolidDistance computes without a faulting operation for a
// light at `light` however the solid is turned: the reciprocal of the light's
// distance fits a double and the drop for a face's centre at the light's
// distance plus the farthest centre's fits Round's 32 bits.
bool shadingComputes(const solids::Solid& solid, math3d::Point3 light);

// Draws the visible faces of a copy of the solid, each shaded by the angle
// between its normal and the light's direction from the origin, less a drop
// for the distance from the light to the face's centre, never below colourBase.
void drawSolidDistance(solids::Solid solid, mode13::PageBase base);

// drawSolidDistance's numbers. The light's reciprocal distance from the
// origin, 1 / Sqrt((x x + y y) + z z), or 0 for a light at the origin.
double lightReciprocal(const math3d::Point3& light);
// The shade of one face of the projected copy, term by term, with the
// public shadeMax and colourBase as they stand: the cosine
// c = ((n.x L.x + n.y L.y) + n.z L.z) r; the angle's shade
// Trunc(((c + 1) shadeMax) / 2) + colourBase; the centre, the mean of the
// face's corners; d, the light's distance to it; the drop
// Round((shadeMax d) / kFalloffDistance); angleShade - drop; and the colour,
// that difference or colourBase where it falls below.
struct DistanceShade {
  double cosine;
  std::int64_t angleShade;
  math3d::Point3 centre;
  double distance;
  std::int64_t drop;
  std::int64_t shade;
  std::uint8_t colour;
};
// The face's corners must name vertices of the solid (solids::cornersValid).
DistanceShade distanceShade(const solids::Solid& solid, const solids::Face& face, const math3d::Point3& light,
                            double reciprocal);

// The graphics part: page, mode 13h, palette, normals, frames until ESC; the
// page is given back and the screen left in mode 13h.
void runDemo();

// The whole run after start-up.
void mainRoutine();

inline constexpr pc::Program program{"distance_demo", demo_common::startModules, mainRoutine};

}  // namespace distance_demo
