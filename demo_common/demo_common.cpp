// The pieces both demos build in: start-up order, shade palette, the frame
// loop's fixed steps and keys, and the models' builder.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "coprocessor/reals.h"
#include "demo_common/demo_common.h"
#include "pc/pc.h"

namespace demo_common {

using coprocessor::Extended;

mode13::Palette palette;

void startModules() {
  math3d::buildTrigTables();
  pc::startConsole();
  mode13::buildRowOffsets();
}

void buildShadePalette() {
  // The loop below writes only the components a ramp needs, so the rest must already be 0. Entry
  // 70 (ramp 1, v = 6) gets 6 at byte 211, while bytes 210 and 212 keep this 0.
  palette.fill(0);
  // Entry 64 r + v holds intensity v in the components of ramp r.
  for (int v = 0; v < 64; ++v) {
    const auto level = static_cast<std::uint8_t>(v);
    palette[3 * v + 0] = level;            // ramp 0: red
    palette[3 * (64 + v) + 1] = level;     // ramp 1: green
    palette[3 * (128 + v) + 2] = level;    // ramp 2: blue
    palette[3 * (192 + v) + 0] = level;    // ramp 3: yellow, red ...
    palette[3 * (192 + v) + 1] = level;    // ... and green
  }
  solids::colourBase = 0;
  solids::shadeMax = 63;
}

bool lightBehindSolid() { return solids::light.position.z < 0.0; }

void showFrame(mode13::PageBase base) {
  mode13::waitRetrace();
  mode13::copyPage(base, mode13::screenBase());
}

// frameAngle indexes the tables directly, so it must be 0..359. At 0 the angles are 3, -1 and 1;
// the Z angle is always the negative of the Y angle.
std::array<std::int16_t, 3> spinAngles(std::int16_t frameAngle) {
  const double sine = math3d::sinTable[frameAngle];
  const double cosine = math3d::cosTable[frameAngle];
  return {static_cast<std::int16_t>(coprocessor::roundReal(Extended(3.0) * cosine)),
          static_cast<std::int16_t>(coprocessor::roundReal(Extended(2.0) * sine - 1.0)),
          static_cast<std::int16_t>(coprocessor::roundReal(Extended(1.0) - Extended(2.0) * sine))};
}

void spinSolid(solids::Solid& solid, std::int16_t& frameAngle) {
  const std::array<std::int16_t, 3> angles = spinAngles(frameAngle);
  // The angles were read before this step, so the first frame turns by entry 0. The wrap from 359
  // to 0 keeps the next lookup in range.
  frameAngle = frameAngle == math3d::kDegrees - 1 ? 0 : static_cast<std::int16_t>(frameAngle + 1);
  solids::rotateSolid(solid, angles[0], angles[1], angles[2]);
}

std::optional<std::uint8_t> frameKey() {
  // Asking first keeps the animation running; a read with no key waiting would hold the frame
  // loop.
  if (!pc::consoleKeyPressed()) return std::nullopt;
  return pc::consoleReadKey();
}

void nextRamp() { solids::colourBase = static_cast<std::uint8_t>(solids::colourBase + 64); }

math3d::Point3 lightTurned(math3d::Point3 position) {
  math3d::rotatePoint(position, 0, -2, 0);
  return position;
}

void turnLight() { solids::light.position = lightTurned(solids::light.position); }

void buildModel(solids::Solid& solid, std::span<const std::array<std::int16_t, 3>> vertices,
                std::span<const ModelFace> faces) {
  solids::initSolid(solid);
  // Faces name vertices by their number in this order, counted from 1, so reordering the list
  // changes the faces.
  for (const auto& vertex : vertices) {
    solids::addVertex(solid, vertex[0], vertex[1], vertex[2]);
  }
  solids::Face work{};
  for (const ModelFace& face : faces) {
    // The record is reused, so the last face's corners must go before new ones are added.
    solids::clearFace(work);
    for (int corner = 0; corner < face.cornerCount; ++corner) {
      solids::addFaceVertex(work, face.corners[static_cast<std::size_t>(corner)]);
    }
    work.colour = face.colour;
    solids::addFace(solid, work);
  }
}

}  // namespace demo_common
