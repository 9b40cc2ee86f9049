#include <cstdint>
#include <optional>
#include <string_view>

#include "flat_demo/flat_demo.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace flat_demo {

namespace {

// Code page 437, as the distance demo's screen; its Q, A and R lines are absent.
constexpr std::string_view kInstructions[] = {
    "",
    "Demostraci\xA2n de las rutinas b\xA0sicas de 3D.",
    "Ahora con sombreado plano y fuente de iluminaci\xA2n m\xA2vil!",
    "",
    "Puedes utilizar las siguientes teclas:",
    "",
    "  ENTER:    cambia el color del objeto tridimensional",
    "  ESPACIO:  mueve la fuente de luz alrededor del eje Y",
    "  ESC:      termina la demostraci\xA2n",
    "",
    "Presiona una tecla para empezar...",
};

// Acts on one character; false once ESC has been read. The light is only
// ever turned, never scaled, so it stays a unit direction.
bool actOnKey(std::uint8_t key) {
  switch (key) {
    case pc::kEnter:
      demo_common::nextRamp();
      break;
    case pc::kSpace:
      demo_common::turnLight();
      break;
    case pc::kEsc:
      return false;
    default:
      break;
  }
  return true;
}

}  // namespace

void runDemo() {
  mode13::PageHandle handle = nullptr;
  mode13::PageBase base = nullptr;
  mode13::allocPage(handle, base);
  mode13::enterGraphics();
  mode13::setPalette(demo_common::palette);
  solids::computeNormals(pyramid);
  std::int16_t frameAngle = 0;

  bool running = true;
  while (running) {
    mode13::clearPage(0, base);
    if (demo_common::lightBehindSolid()) {
      demo_common::drawLightMarker(base, kMarkerScale);
    }
    solids::drawSolidFlat(pyramid, base);
    if (!demo_common::lightBehindSolid()) {
      demo_common::drawLightMarker(base, kMarkerScale);
    }
    demo_common::showFrame(base);
    demo_common::spinSolid(pyramid, frameAngle);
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
  pc::consoleReadKey();
  buildPyramid();
  solids::light.position = {0.0, 0.0, 1.0};
  math3d::normalise(solids::light.position);
  demo_common::buildShadePalette();
  runDemo();
  mode13::leaveGraphics();
}

}  // namespace flat_demo
