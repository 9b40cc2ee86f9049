// demo_common.h - what both demos are built from: the modules' start-up, the
// shade palette, the light's star, the frame loop's fixed steps and keys, and
// the builder the models are listed for. Each program keeps its own frame
// loop, model and drawing; this module holds only what they share.
//
// Palette: four ramps of 64 levels, red 0..63, green 64..127, blue 128..191,
// yellow 192..255; entry 64 r + v has intensity v in its ramp's components.
// A face is filled with colourBase + shade, shade 0 (dark) .. shadeMax.
//
// Uses solids, math3d, mode13 and the PC (pc/pc.h); used by distance_demo and
// flat_demo alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "math3d/math3d.h"
#include "mode13/mode13.h"
#include "solids/solids.h"

namespace demo_common {

// The modules' start-up, in the run time's order: math3d, console, mode13.
void startModules();

// Filled once by buildShadePalette, loaded by the frame loop after the mode set.
extern mode13::Palette palette;
// Fills the four ramps; colourBase := 0, shadeMax := 63.
void buildShadePalette();

// The light's eight-ray star in colour colourBase + shadeMax, around the
// projection of the light scaled by markerScale. Rays at multiples of 45
// degrees, 8 units long on the axes and 5 on the diagonals, times the
// perspective factor. Points off the page are skipped.
void drawLightMarker(mode13::PageBase base, math3d::Point3 markerScale);

// One ray of the star: a line from the light's projection outward.
struct MarkerRay {
  std::int16_t x1, y1, x2, y2;
  std::uint8_t colour;
};
inline constexpr int kMarkerRays = 8;
// The rays drawLightMarker draws, in its order, for the light as it is now.
std::array<MarkerRay, kMarkerRays> lightMarkerRays(math3d::Point3 markerScale);

// True when the star of a light at `light` is formed without an operation
// the coprocessor faults on: a perspective divisor of zero, a factor no
// double holds, or a Round of the centre or a ray's end beyond 32 bits.
bool lightMarkerComputes(math3d::Point3 light, math3d::Point3 markerScale);

// The star goes behind the solid when the light is farther away than the
// solid's centre, and over it otherwise.
bool lightBehindSolid();

// Waits for the retrace and copies the finished page onto the screen.
void showFrame(mode13::PageBase base);

// Turns the solid by this frame's three spin angles, taken from the tables at
// frameAngle, and advances frameAngle (0..359, then 0 again).
void spinSolid(solids::Solid& solid, std::int16_t& frameAngle);
// The three angles, about X, Y and Z, that spinSolid turns by at frameAngle.
std::array<std::int16_t, 3> spinAngles(std::int16_t frameAngle);

// The frame's key check, after the spin: the character of a waiting key, read
// now, or none (and nothing read) when no key waits. One character a frame;
// keys typed faster wait in the keyboard buffer for later frames.
std::optional<std::uint8_t> frameKey();

// ENTER: the next colour ramp, colourBase + 64 in 8 bits (192 wraps to 0).
void nextRamp();

// SPACE: the light turns 2 degrees about Y; from +z it moves toward +x.
void turnLight();
// Where SPACE turns a light at `position`.
math3d::Point3 lightTurned(math3d::Point3 position);

// A model as the programs list theirs: the vertices in order, then the faces
// in order, each with its corners in boundary order and its colour.
struct ModelFace {
  std::array<std::int16_t, solids::kMaxFaceVertices> corners;
  int cornerCount;
  std::uint8_t colour;
};
// Builds it with the solids builders, one Face work record for every face.
void buildModel(solids::Solid& solid, std::span<const std::array<std::int16_t, 3>> vertices,
                std::span<const ModelFace> faces);

}  // namespace demo_common
