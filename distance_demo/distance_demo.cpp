#include <cstdint>
#include <optional>
#include <string_view>

#include "distance_demo/distance_demo.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace distance_demo {

namespace {

// Code page 437: "\xA2" is o with acute, "\xA0" a with acute. Every key's
// description starts in column 13.
constexpr std::string_view kInstructions[] = {
    "",
    "Demostraci\xA2n de las rutinas b\xA0sicas de 3D.",
    "Este ejemplo muestra c\xA2mo funciona el sombreado por distancia",
    "",
    "Puedes utilizar las siguientes teclas:",
    "",
    "  ENTER:    cambia el color del objeto tridimensional",
    "  ESPACIO:  mueve la fuente de luz alrededor del eje Y",
    "  ESC:      termina la demostraci\xA2n",
    "  Q:        Acerca la fuente de luz al objeto",
    "  A:        Aleja la fuente de luz del objeto",
    "  R:        Restaura la fuente de luz a su posici\xA2n original (0, 0, 500)",
    "",
    "Presiona una tecla para empezar...",
};

// A key that moves the light moves it only to a place where the frames
// still compute (lightPlaceSound): where the old program's arithmetic would
// have faulted, the press does nothing; everywhere else the light goes
// where the old program put it.
void moveLightTo(const math3d::Point3& place) {
  if (lightPlaceSound(place)) solids::light.position = place;
}

// Q and A move the light along its line through the cube's centre.
void moveLight(double factor) {
  math3d::Point3 moved = solids::light.position;
  math3d::scalePoint(moved, factor, factor, factor);
  moveLightTo(moved);
}

// Acts on one character; false once ESC has been read.
bool actOnKey(std::uint8_t key) {
  switch (key) {
    case pc::kEnter:
      demo_common::nextRamp();
      break;
    case pc::kSpace:
      moveLightTo(demo_common::lightTurned(solids::light.position));
      break;
    case 'q':
    case 'Q':
      moveLight(0.99);
      break;
    case 'a':
    case 'A':
      moveLight(1.01);
      break;
    case 'r':
    case 'R':
      solids::light.position = kLightStart;
      break;
    case pc::kEsc:  // this frame was the last
      return false;
    default:
      break;
  }
  return true;
}

}  // namespace

bool lightPlaceSound(math3d::Point3 position) {
  return shadingComputes(cube, position) && demo_common::lightMarkerComputes(position, kMarkerScale);
}

void runDemo() {
  mode13::PageHandle handle = nullptr;
  mode13::PageBase base = nullptr;
  mode13::allocPage(handle, base);  // before the mode set: a refusal leaves text mode
  mode13::enterGraphics();
  mode13::setPalette(demo_common::palette);       // after the mode set, which loads the default palette
  solids::computeNormals(cube);
  std::int16_t frameAngle = 0;

  bool running = true;
  while (running) {
    mode13::clearPage(0, base);
    if (demo_common::lightBehindSolid()) {
      demo_common::drawLightMarker(base, kMarkerScale);
    }
    drawSolidDistance(cube, base);
    if (!demo_common::lightBehindSolid()) {
      demo_common::drawLightMarker(base, kMarkerScale);
    }
    demo_common::showFrame(base);
    demo_common::spinSolid(cube, frameAngle);
    if (const std::optional<std::uint8_t> key = demo_common::frameKey()) {
      running = actOnKey(*key);
    }
  }
  mode13::freePage(handle);
}

void mainRoutine() {
  pc::consoleClear();
  for (std::string_view line : kInstructions) {
    pc::consoleWriteLine(line);
  }
  pc::consoleReadKey();  // any key; an extended key leaves its scan code for the frame loop
  buildCube();
  solids::light.position = kLightStart;
  demo_common::buildShadePalette();
  runDemo();
  mode13::leaveGraphics();
}

}  // namespace distance_demo
