/*
 * Runs the demo headless on scripted keys and checks the instruction text, the frame pixels and
 * the final state. Options sets the keys and the last frame, counted from 0; runProgram returns
 * one byte image per frame. The light and the pyramid are globals, so they are read only after the
 * run or build that sets them.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "flat_demo/flat_demo.h"
#include "program_runs.h"

namespace {

using namespace testing_support;
using headless::Options;

TEST(FlatDemo, InstructionScreenHasItsOwnThirdLineAndNoLightDistanceKeys) {
  Options options;
  options.lastFrame = 0;
  const ProgramRun run = runProgram(flat_demo::program, options);
  const auto& screen = run.result.instructionScreen;
  EXPECT_EQ(rowBytes(screen, 1), "");
  // A hex escape takes in every hex digit after it; the letters that follow here, n, s and v, are
  // none, so the literals need no splitting.
  EXPECT_EQ(rowBytes(screen, 2), "Demostraci\xA2n de las rutinas b\xA0sicas de 3D.");
  EXPECT_EQ(rowBytes(screen, 3), "Ahora con sombreado plano y fuente de iluminaci\xA2n m\xA2vil!");
  EXPECT_EQ(rowBytes(screen, 7), "  ENTER:    cambia el color del objeto tridimensional");
  EXPECT_EQ(rowBytes(screen, 8), "  ESPACIO:  mueve la fuente de luz alrededor del eje Y");
  EXPECT_EQ(rowBytes(screen, 9), "  ESC:      termina la demostraci\xA2n");
  EXPECT_EQ(rowBytes(screen, 10), "");
  EXPECT_EQ(rowBytes(screen, 11), "Presiona una tecla para empezar...");
  EXPECT_EQ(rowBytes(screen, 12), "");
}

TEST(FlatDemo, FirstFrameShowsFaceOneInShadeFiftyNine) {
  Options options;
  options.lastFrame = 0;
  const ProgramRun run = runProgram(flat_demo::program, options);
  ASSERT_EQ(run.frames.size(), 1u);
  const FrameBytes& frame = run.frames[0];
  // Face 1 alone: projected (160, 150), (105, 45), (215, 45).
  EXPECT_EQ(pixel(frame, 160, 60), 59);
  // At row 140 the triangle has narrowed to about x 155 to 165, so 160 is inside and 110 is
  // background.
  EXPECT_EQ(pixel(frame, 160, 140), 59);
  EXPECT_EQ(pixel(frame, 110, 140), 0);
  const std::set<std::uint8_t> colours(frame.begin(), frame.end());
  // Taken over the whole frame, so a second face in another shade would add a value to the set.
  EXPECT_EQ(colours, (std::set<std::uint8_t>{0, 59, 63}));
  // The star starts at the screen centre with the same rays as the other demo.
  const std::pair<int, int> ends[] = {{168, 100}, {163, 103}, {160, 108}, {157, 103},
                                      {152, 100}, {157, 97},  {160, 92},  {163, 97}};
  for (const auto& [x, y] : ends) {
    EXPECT_EQ(pixel(frame, x, y), 63) << x << "," << y;
  }
}

TEST(FlatDemo, FortyFiveSpacesTurnTheLightToPlusX) {
  Options options;
  options.keys = keyEveryFrame(' ', 0, 45);
  // A key given in frame n shows from frame n + 1, so the last turn needs one more frame.
  options.lastFrame = 45;
  const ProgramRun run = runProgram(flat_demo::program, options);
  EXPECT_NEAR(solids::light.position.x, 1.0, 1e-12);
  EXPECT_NEAR(solids::light.position.z, 0.0, 1e-12);
  const FrameBytes& frame = run.frames.back();
  // The marker's centre is at (285, 100), its rays half their length.
  for (const auto& [x, y] : {std::pair{285, 100}, {289, 100}, {285, 104}, {281, 100}, {287, 102}}) {
    EXPECT_EQ(pixel(frame, x, y), 63) << x << "," << y;
  }
  // The right ray ends at 285 + 4 = 289; at the full length of 8 it would light this pixel.
  EXPECT_EQ(pixel(frame, 290, 100), 0);
}

TEST(FlatDemo, EnterCyclesTheRamp) {
  Options options;
  options.keys = keyEveryFrame('\r', 0, 4);
  options.lastFrame = 4;
  const ProgramRun run = runProgram(flat_demo::program, options);
  // Each Enter adds 64 and the fourth wraps: 255 + 64 - 256 = 63.
  const std::uint8_t marker[] = {63, 127, 191, 255, 63};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pixel(run.frames[i], 168, 100), marker[i]) << "frame " << i;
  }
  // The same shades, one ramp on: the solid spins exactly as without keys.
  Options plain;
  plain.lastFrame = 1;
  const ProgramRun reference = runProgram(flat_demo::program, plain);
  EXPECT_EQ(pixel(reference.frames[1], 160, 140) + 64, pixel(run.frames[1], 160, 140));
}

TEST(FlatDemo, LightDistanceKeysDoNothing) {
  Options plain;
  // The eight keys below take frames 0 to 7; frames 8 to 12 let a late effect show.
  plain.lastFrame = 12;
  const ProgramRun reference = runProgram(flat_demo::program, plain);

  Options keyed = plain;
  int frame = 0;
  for (char c : {'q', 'Q', 'a', 'A', 'r', 'R', 'x'}) {
    keyed.keys.push_back({frame++, key(c)});
  }
  keyed.keys.push_back({frame++, pc::extendedKey(pc::kScanPageDown)});
  const ProgramRun run = runProgram(flat_demo::program, keyed);
  // Fatal, because the loop indexes both runs by the same i.
  ASSERT_EQ(run.frames.size(), reference.frames.size());
  for (std::size_t i = 0; i < run.frames.size(); ++i) {
    EXPECT_EQ(run.frames[i], reference.frames[i]) << "frame " << i;
  }
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.finalMode, 0x03);
}

TEST(FlatDemo, PyramidAsBuilt) {
  flat_demo::buildPyramid();
  const solids::Solid& p = flat_demo::pyramid;
  EXPECT_EQ(p.vertexCount, 5);
  EXPECT_EQ(p.faceCount, 5);
  // Faces count from 1, so face 5 is the last.
  EXPECT_EQ(solids::faceAt(p, 1).vertexCount, 3);
  EXPECT_EQ(solids::faceAt(p, 5).vertexCount, 4);
  EXPECT_EQ(solids::cornerAt(solids::faceAt(p, 5), 4), 2);
  EXPECT_EQ(solids::vertexAt(p, 1).position.y, 100.0);
}

}  // namespace
