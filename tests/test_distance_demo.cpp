#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <set>
#include <span>
#include <utility>

#include "distance_demo/distance_demo.h"
#include "guarded_page.h"
#include "program_runs.h"
#include "tests/run_checks/light_reach.h"

namespace {

using namespace testing_support;
using headless::Options;

constexpr int kMarkerEnds[8][2] = {{168, 100}, {163, 103}, {160, 108}, {157, 103},
                                   {152, 100}, {157, 97},  {160, 92},  {163, 97}};

double lightDistance() {
  const auto& p = solids::light.position;
  return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

TEST(DistanceDemo, InstructionScreenIsTheSpanishTextInCodePage437) {
  Options options;
  options.lastFrame = 0;
  const ProgramRun run = runProgram(distance_demo::program, options);
  const auto& screen = run.result.instructionScreen;

  EXPECT_EQ(rowBytes(screen, 1), "");
  EXPECT_EQ(rowBytes(screen, 2), "Demostraci\xA2n de las rutinas b\xA0sicas de 3D.");
  EXPECT_EQ(rowBytes(screen, 3), "Este ejemplo muestra c\xA2mo funciona el sombreado por distancia");
  EXPECT_EQ(rowBytes(screen, 5), "Puedes utilizar las siguientes teclas:");
  EXPECT_EQ(rowBytes(screen, 12),
            "  R:        Restaura la fuente de luz a su posici\xA2n original (0, 0, 500)");
  EXPECT_EQ(rowBytes(screen, 14), "Presiona una tecla para empezar...");
  for (int row : {4, 6, 13, 15, 25}) {
    EXPECT_EQ(rowBytes(screen, row), "") << "row " << row;
  }
  // Every key's description starts in column 13, after its name at column 3.
  const std::pair<int, const char*> keyRows[] = {{7, "ENTER:"}, {8, "ESPACIO:"}, {9, "ESC:"},
                                                 {10, "Q:"},    {11, "A:"},       {12, "R:"}};
  for (const auto& [row, name] : keyRows) {
    const std::string text = rowBytes(screen, row);
    EXPECT_EQ(text.substr(0, 2 + std::string(name).size()), std::string("  ") + name) << "row " << row;
    EXPECT_NE(text[12], ' ') << "row " << row;
    EXPECT_EQ(text[11], ' ') << "row " << row;
  }
  EXPECT_EQ(headless::textLines(screen)[1], "Demostración de las rutinas básicas de 3D.");
}

TEST(DistanceDemo, FirstFrameShowsFaceOneShadedByDistanceUnderTheStar) {
  Options options;
  options.lastFrame = 0;
  const ProgramRun run = runProgram(distance_demo::program, options);
  ASSERT_EQ(run.frames.size(), 1u);
  const FrameBytes& frame = run.frames[0];

  // Face 1 alone, at 450 from the light: shade 63 less a drop of 28.
  EXPECT_EQ(pixel(frame, 140, 80), 35);
  EXPECT_EQ(pixel(frame, 180, 120), 35);
  EXPECT_EQ(pixel(frame, 10, 10), 0);
  EXPECT_EQ(pixel(frame, 200, 100), 0);
  const std::set<std::uint8_t> colours(frame.begin(), frame.end());
  EXPECT_EQ(colours, (std::set<std::uint8_t>{0, 35, 63}));
  // The light is in front of the cube, so its star is drawn over the face.
  for (const auto& end : kMarkerEnds) {
    EXPECT_EQ(pixel(frame, end[0], end[1]), 63) << end[0] << "," << end[1];
  }
  EXPECT_EQ(pixel(frame, 160, 100), 63);
  // The palette is the four ramps: red at 63, yellow at 255.
  EXPECT_EQ(run.dacs[0][3 * 63], 63);
  EXPECT_EQ(run.dacs[0][3 * 255 + 1], 63);
  EXPECT_EQ(run.dacs[0][3 * 255 + 2], 0);
}

TEST(DistanceDemo, EnterCyclesTheRampAndTheStarFollows) {
  Options options;
  options.keys = keyEveryFrame('\r', 0, 4);
  options.lastFrame = 4;
  const ProgramRun run = runProgram(distance_demo::program, options);
  ASSERT_EQ(run.frames.size(), 5u);
  const std::uint8_t expected[] = {63, 127, 191, 255, 63};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pixel(run.frames[i], 168, 100), expected[i]) << "frame " << i;
  }
  EXPECT_EQ(solids::colourBase, 0);
}

// SPACE turns the light 2 degrees about Y, from +z toward +x: after n presses
// it stands at 500 (sin 2n, 0, cos 2n), y untouched. Its star's centre is
// the projection of half its x and y at its own z: sx = Round(250 sin 2n
// 512 / (1024 - 500 cos 2n)) + 160 on row 100, in the ramp's brightest
// colour unless the light is behind the cube, whose faces then cover it.
TEST(DistanceDemo, SpaceTurnsTheLightAboutYFromPlusZTowardPlusX) {
  const struct {
    int presses;
    int starX;
    bool starShown;
  } cases[] = {
      {1, 169, true},    // 17.45 toward +x: the star just right of the centre
      {23, 296, true},   // 46 degrees
      {45, 285, true},   // on +x: (500, 0, 0)
      {90, 160, false},  // behind the cube: (0, 0, -500)
      {135, 35, true},   // on -x
      {180, 160, true},  // round again, up to rounding
  };
  for (const auto& test : cases) {
    Options options;
    options.keys = keyEveryFrame(' ', 0, test.presses);
    options.lastFrame = test.presses;
    const ProgramRun run = runProgram(distance_demo::program, options);
    const double radians = 2.0 * test.presses * std::acos(-1.0) / 180.0;
    const math3d::Point3& light = solids::light.position;
    EXPECT_NEAR(light.x, 500.0 * std::sin(radians), 1e-9) << test.presses << " presses";
    EXPECT_EQ(light.y, 0.0) << test.presses << " presses";
    EXPECT_NEAR(light.z, 500.0 * std::cos(radians), 1e-9) << test.presses << " presses";
    ASSERT_EQ(run.frames.size(), static_cast<std::size_t>(test.presses) + 1);
    const FrameBytes& shown = run.frames.back();  // the frame after the last press
    EXPECT_EQ(pixel(shown, test.starX, 100) == 63, test.starShown) << test.presses << " presses";
    if (test.starX != 160) {
      EXPECT_NE(pixel(shown, 320 - test.starX, 100), 63) << test.presses << " presses: the star on the other side";
    }
  }
  EXPECT_NE(solids::light.position.x, 0.0);  // after 180 presses: up to rounding, not exactly
}

TEST(DistanceDemo, NearerThenFartherIsNotTheStartButResetIs) {
  Options options;
  options.keys = {{0, key('q')}, {1, key('A')}};
  options.lastFrame = 2;
  runProgram(distance_demo::program, options);
  EXPECT_NEAR(solids::light.position.z, 499.95, 1e-9);
  EXPECT_NE(solids::light.position.z, 500.0);

  options.keys.push_back({2, key('R')});
  options.lastFrame = 3;
  runProgram(distance_demo::program, options);
  EXPECT_EQ(solids::light.position.x, 0.0);
  EXPECT_EQ(solids::light.position.y, 0.0);
  EXPECT_EQ(solids::light.position.z, 500.0);
}

TEST(DistanceDemo, ExtendedStartKeyLeavesItsScanCodeForTheFirstFrame) {
  // PgDn at the instruction screen: its 0 starts the demo, and its scan code
  // 81 is read after frame 0, where it acts as Q.
  Options options;
  options.startKey = pc::extendedKey(pc::kScanPageDown);
  options.lastFrame = 1;
  runProgram(distance_demo::program, options);
  EXPECT_NEAR(solids::light.position.z, 495.0, 1e-9);
}

TEST(DistanceDemo, EscWaitsBehindKeysTypedBeforeIt) {
  Options options;
  options.keys = {{0, key('\r')}, {0, key('\r')}, {0, pc::kEscKey}};
  const ProgramRun run = runProgram(distance_demo::program, options);
  EXPECT_EQ(run.result.frames, 3);
  EXPECT_EQ(solids::colourBase, 128);
  EXPECT_EQ(run.result.exitCode, 0);
}

TEST(DistanceDemo, EscEndsInAnEmptyTextScreenWithExitCodeZero) {
  Options options;
  options.lastFrame = 3;
  const ProgramRun run = runProgram(distance_demo::program, options);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_FALSE(run.result.stalled);
  EXPECT_EQ(run.result.finalMode, 0x03);
  EXPECT_EQ(run.result.frames, 4);
  for (const auto& cell : run.result.finalScreen) {
    ASSERT_EQ(cell.character, ' ');
  }
  EXPECT_EQ(mode13::graphicsActive, 0);
}

TEST(DistanceDemo, LightFarBehindTheCubeDrawsTheStarFirst) {
  // 90 SPACE presses put the light at (0, 0, -500): the star, small and at
  // the screen centre, is drawn first and the faces drawn over it hide it.
  // In the green ramp even the darkest face differs from the background.
  // Half way round, on +x, the star stood right of the cube on row 100.
  Options options;
  options.keys = keyEveryFrame(' ', 0, 90);
  options.keys.push_back({90, key('\r')});
  options.lastFrame = 91;
  const ProgramRun run = runProgram(distance_demo::program, options);
  EXPECT_NEAR(solids::light.position.x, 0.0, 1e-9);
  EXPECT_EQ(solids::light.position.y, 0.0);
  EXPECT_NEAR(solids::light.position.z, -500.0, 1e-9);
  ASSERT_EQ(run.frames.size(), 92u);
  EXPECT_EQ(pixel(run.frames[45], 285, 100), 63);
  EXPECT_EQ(pixel(run.frames[45], 35, 100), 0);
  const FrameBytes& last = run.frames.back();
  const std::set<std::uint8_t> colours(last.begin(), last.end());
  EXPECT_EQ(colours.count(127), 0u);
  EXPECT_GE(pixel(last, 160, 100), 64);
  EXPECT_LT(pixel(last, 160, 100), 127);
}

// The star goes behind the solid only when the light's z is below 0: z = 0
// itself, of either sign, draws it over the solid, however small the z
// either side of it.
TEST(DistanceDemo, TheStarGoesBehindOnlyBelowZeroDepth) {
  const struct {
    double z;
    bool behind;
  } cases[] = {
      {0.0, false},     {-0.0, false},   {4.9e-324, false}, {-4.9e-324, true},
      {1e-300, false},  {-1e-300, true}, {500.0, false},    {-500.0, true},
  };
  for (const auto& c : cases) {
    solids::light.position = {-171.82428536997756, 0.0, c.z};
    EXPECT_EQ(demo_common::lightBehindSolid(), c.behind) << "z " << c.z;
  }
}

// Keys bring the light to z = 0 exactly: these 65 of SPACE, Q and A (found
// by a search over their orders) put it on the +x axis with z = +0, and Q
// then scales that 0 to 0 as it brings the light nearer. There the star,
// 43 columns right of the centre, is drawn over the cube: in every frame in
// which a face lies all around it, its pixels keep the ramp's brightest
// colour. In the green ramp even the darkest face differs from the
// background; the star (500 f, 0, 0) scaled by half and seen at f = 1/2
// is a cross of 4 pixels each way with diagonals of 2, centre column
// 160 + Round(x / 4) on row 100.
TEST(DistanceDemo, LightAtZeroDepthDrawsTheStarOverTheCube) {
  const std::string toZero = "SQSSSSQSSSQQSQQQQSSSSQQSSSSSQSSSQASSSQQSQSQSSSSSSSSSSSSSSQSSSQSQS";
  constexpr int kNearer = 116;
  Options options;
  options.keys.push_back({0, key('\r')});
  for (std::size_t i = 0; i < toZero.size(); ++i) {
    options.keys.push_back({static_cast<int>(i) + 1, key(toZero[i] == 'S' ? ' ' : toZero[i])});
  }
  const int firstQ = static_cast<int>(toZero.size()) + 1;
  append(options.keys, keyEveryFrame('q', firstQ, kNearer));
  const int settled = firstQ + kNearer;  // the first frame with the light in its last place
  options.lastFrame = settled + 400;
  const ProgramRun run = runProgram(distance_demo::program, options);
  const math3d::Point3 light = solids::light.position;
  ASSERT_EQ(light.z, 0.0);
  ASSERT_FALSE(std::signbit(light.z));
  ASSERT_EQ(light.y, 0.0);
  // 19 Q and 1 A among the 65 keys, then 116 Q more: 1 % nearer or farther each.
  EXPECT_NEAR(light.x, 500.0 * std::pow(0.99, 19 + kNearer) * 1.01, 1e-9);
  ASSERT_EQ(run.frames.size(), static_cast<std::size_t>(options.lastFrame) + 1);

  const int centre = 160 + static_cast<int>(std::lround(light.x / 4));
  std::vector<std::pair<int, int>> star;
  for (int d = -4; d <= 4; ++d) star.insert(star.end(), {{centre + d, 100}, {centre, 100 + d}});
  for (int d = -2; d <= 2; ++d) star.insert(star.end(), {{centre + d, 100 + d}, {centre + d, 100 - d}});
  // Pixels inside the star's square on none of its rays.
  const std::pair<int, int> around[] = {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}, {2, 1}, {-2, 1}, {2, -1}, {-2, -1}};
  int onAFace = 0;
  for (int number = settled; number <= options.lastFrame; ++number) {
    const FrameBytes& frame = run.frames[static_cast<std::size_t>(number)];
    const bool faceAround = std::all_of(std::begin(around), std::end(around), [&](const auto& offset) {
      const std::uint8_t colour = pixel(frame, centre + offset.first, 100 + offset.second);
      return colour >= 64 && colour < 127;
    });
    if (!faceAround) continue;
    ++onAFace;
    for (const auto& [x, y] : star) {
      ASSERT_EQ(pixel(frame, x, y), 127) << "frame " << number << ", pixel " << x << "," << y;
    }
  }
  EXPECT_GT(onAFace, 100) << "frames with a face all around the star";
}

// The coprocessor's product of two positive doubles as it is stored, from
// the definitions: the exact product of the two significands, rounded to 64
// bits, to nearest with ties to even, then to a double the same way, to 53
// bits or, below 2^-1022, to the multiples of 2^-1074 the subnormals hold.
double storedProduct(double a, double b) {
  __extension__ using Wide = unsigned __int128;
  int exponentA = 0, exponentB = 0;
  const auto significandA = static_cast<std::uint64_t>(std::ldexp(std::frexp(a, &exponentA), 53));
  const auto significandB = static_cast<std::uint64_t>(std::ldexp(std::frexp(b, &exponentB), 53));
  Wide value = static_cast<Wide>(significandA) * significandB;  // times 2^exponent
  int exponent = exponentA + exponentB - 106;
  auto top = [&] {  // the exponent of the value's leading bit
    int width = 0;
    while (width < 128 && (value >> width) != 0) ++width;
    return exponent + width - 1;
  };
  auto roundAt = [&](int lowest) {  // keep the bits of weight 2^lowest and up
    if (value == 0 || lowest <= exponent) return;
    const int dropped = lowest - exponent;
    exponent = lowest;
    if (dropped >= 128) {  // all of it below half the last place kept
      value = 0;
      return;
    }
    const Wide rest = value & ((Wide{1} << dropped) - 1);
    const Wide half = Wide{1} << (dropped - 1);
    value >>= dropped;
    if (rest > half || (rest == half && (value & 1) != 0)) ++value;
  };
  roundAt(top() - 63);
  roundAt(std::max(top() - 52, -1074));
  return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(value)), exponent);
}

// Q and A held in turns, one a frame from frame 0. The light stays on the z
// axis, where its distance is z itself: the model scales z by 0.99 or 1.01
// as the coprocessor does and keeps each press whose place the frame's
// arithmetic takes, by the closed form of tests/run_checks/light_reach.h.
// Everywhere else the light goes exactly where the old program's did.
TEST(DistanceDemo, QAndAScaleAsTheOriginalWhereverTheArithmeticHolds) {
  struct Hold {
    char key;
    int presses;
  };
  struct Case {
    std::vector<Hold> holds;
    bool reachesAnEdge;
    double roughly;  // 500 (1.01 0.99)^n, or the edge within one press
  } const cases[] = {
      {{{'a', 800}, {'q', 800}}, false, 461.556},     // 1.01 and 0.99 are not inverses
      {{{'A', 1700}, {'Q', 1700}}, false, 421.829},   // out to 1.1e10 and back: 421.83
      {{{'a', 1900}}, true, 3.4087e10},               // the drop's Round leaves 32 bits after 1812 presses
      {{{'Q', 72000}}, true, std::ldexp(1.0, -1024)},  // the reciprocal leaves the doubles after 71,241
  };
  for (const Case& c : cases) {
    Options options;
    double z = distance_demo::kLightStart.z;
    int frame = 0;
    int refused = 0;
    for (const Hold& hold : c.holds) {
      const bool nearer = hold.key == 'q' || hold.key == 'Q';
      for (int i = 0; i < hold.presses; ++i) {
        options.keys.push_back({frame++, key(hold.key)});
        const double moved = storedProduct(z, nearer ? 0.99 : 1.01);
        const reliability::Reach reach = reliability::lightReach(0.0, 0.0, moved);
        ASSERT_NE(reach, reliability::Reach::kEdge) << moved;  // the case decides every press
        if (reach == reliability::Reach::kSound) {
          z = moved;
        } else {
          ++refused;
        }
      }
    }
    options.lastFrame = frame;
    const headless::Result result = headless::run(distance_demo::program, options);
    ASSERT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.frames, frame + 1);
    EXPECT_EQ(solids::light.position.x, 0.0);
    EXPECT_EQ(solids::light.position.y, 0.0);
    EXPECT_EQ(solids::light.position.z, z) << c.holds[0].presses << " " << c.holds[0].key;
    EXPECT_EQ(refused > 0, c.reachesAnEdge) << c.holds[0].presses << " " << c.holds[0].key;
    EXPECT_NEAR(z, c.roughly, c.reachesAnEdge ? c.roughly * 0.01 : 0.0005)
        << c.holds[0].presses << " " << c.holds[0].key;
  }
}

// The places on either side of each edge, worked out by hand from the
// frame's arithmetic (FIDELITY.md), on the z axis, beside the cube, on the
// diagonals and at the eye's depth. The cube as built; the tables as the
// programs build them.
TEST(DistanceDemo, TheLightsReachEndsWhereAFramesArithmeticFails) {
  math3d::buildTrigTables();
  demo_common::buildShadePalette();
  distance_demo::buildCube();
  const double nearest = std::ldexp(1.0, -1024);     // 1 / r leaves the doubles at r = 2^-1024
  const double smallest = std::ldexp(1.0, -1074);    // the grid of the subnormals
  const double dropEdge = 2147483647.5 * 1000 / 63;  // the drop's Round at distance r + 50 of the far face
  const double diagonal = std::sqrt(0.5);
  struct Case {
    const char* name;
    math3d::Point3 place;
    bool sound;
    bool byTheLastPlace = false;  // on the edge, a unit in the last place or a tie deciding
  } const cases[] = {
      {"the start", {0, 0, 500}, true},
      {"the centre itself: no reciprocal taken", {0, 0, 0}, true},
      {"z axis, 2^-1024", {0, 0, nearest}, false, true},
      {"z axis, the next double", {0, 0, nearest + smallest}, true, true},
      {"z axis behind, 2^-1024", {0, 0, -nearest}, false, true},
      {"z axis behind, the next double", {0, 0, -nearest - smallest}, true, true},
      {"beside, 2^-1024", {nearest, 0, 0}, false, true},
      {"beside, the next double", {nearest + smallest, 0, 0}, true, true},
      {"diagonal, 0.7 of 2^-1024 away", {nearest / 2, 0, nearest / 2}, false},
      {"diagonal, 1.4 of 2^-1024 away", {nearest, 0, nearest}, true},
      {"z axis, 63 (r + 50) / 1000 = 2^31 - 0.55", {0, 0, dropEdge - 50 - 0.8}, true},
      {"z axis, 63 (r + 50) / 1000 = 2^31 - 0.49", {0, 0, dropEdge - 50 + 0.2}, false},
      {"z axis behind, short of the edge", {0, 0, -(dropEdge - 50 - 0.8)}, true},
      {"z axis behind, past it", {0, 0, -(dropEdge - 50 + 0.2)}, false},
      {"diagonal toward the viewer, short of the edge", {(dropEdge - 51) * diagonal, 0, (dropEdge - 51) * diagonal}, true},
      {"diagonal toward the viewer, past it", {(dropEdge - 49) * diagonal, 0, (dropEdge - 49) * diagonal}, false},
      {"diagonal behind, short of the edge", {(dropEdge - 51) * diagonal, 0, -(dropEdge - 51) * diagonal}, true},
      {"diagonal behind, past it", {-(dropEdge - 49) * diagonal, 0, -(dropEdge - 49) * diagonal}, false},
      // Beside the cube the star's centre is Round(x / 2 * 512 / 1024) + 160: x / 4.
      {"beside, x / 4 = 2^31 - 0.75", {8589934589.0, 0, 0}, true},
      {"beside, x / 4 = 2^31 - 0.5, a tie to 2^31", {8589934590.0, 0, 0}, false, true},
      {"beside on the left, x / 4 = -2^31 - 0.5, a tie to -2^31", {-8589934594.0, 0, 0}, true, true},
      {"beside on the left, x / 4 = -2^31 - 1", {-8589934596.0, 0, 0}, false},
      // At the eye's depth the star's factor 512 / (1024 - z) and its rays 8 f.
      {"the eye's depth: a zero divisor", {0, 0, 1024}, false},
      {"2^-18 short of it: rays 8 2^27 = 2^30", {0, 0, 1024 - std::ldexp(1.0, -18)}, true},
      {"2^-20 short of it: rays 8 2^29 = 2^32", {0, 0, 1024 - std::ldexp(1.0, -20)}, false},
      {"2^-18 beyond it: rays -2^30", {0, 0, 1024 + std::ldexp(1.0, -18)}, true},
      {"2^-20 beyond it: rays -2^32", {0, 0, 1024 + std::ldexp(1.0, -20)}, false},
      {"off the axis at the eye's depth, centre 1 2^27 / 2 = 2^26", {1, 0, 1024 - std::ldexp(1.0, -18)}, true},
      {"off the axis, centre 2^7 2^27 = 2^34", {256, 0, 1024 - std::ldexp(1.0, -18)}, false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(distance_demo::lightPlaceSound(test.place), test.sound) << test.name;
    // The closed form agrees wherever it can tell; the places a double's
    // last place or a tie decides are too near its edge for it.
    const reliability::Reach reach = reliability::lightReach(test.place.x, test.place.y, test.place.z);
    if (reach != reliability::Reach::kEdge || !test.byTheLastPlace) {
      EXPECT_EQ(reach, test.sound ? reliability::Reach::kSound : reliability::Reach::kFails) << test.name;
    }
  }
}

// Beside the cube the star's Round ends the reach first: 45 SPACE put the
// light at +x, and A carries it out until x / 4 would leave 32 bits (1674
// presses); the rest do nothing. SPACE is refused the same way: from the z
// axis at 1.8e10, the turn that would put the light beside the cube, where
// its star's centre would leave 32 bits, does nothing, and the light stays
// 2 degrees short of it.
TEST(DistanceDemo, BesideTheCubeTheStarEndsTheReachAndSpaceIsRefusedThere) {
  {
    Options options;
    append(options.keys, keyEveryFrame(' ', 0, 45));
    append(options.keys, keyEveryFrame('a', 45, 1700));
    options.lastFrame = 1745;
    ASSERT_EQ(headless::run(distance_demo::program, options).exitCode, 0);
    const math3d::Point3 light = solids::light.position;
    EXPECT_LT(light.x / 4, 2147483647.5);
    EXPECT_GE(light.x * 1.01 / 4, 2147483647.5);
    EXPECT_NEAR(light.x, 500 * std::pow(1.01, 1674), 500 * std::pow(1.01, 1674) * 1e-9);
  }
  {
    Options options;
    append(options.keys, keyEveryFrame('a', 0, 1750));
    append(options.keys, keyEveryFrame(' ', 1750, 50));
    options.lastFrame = 1800;
    ASSERT_EQ(headless::run(distance_demo::program, options).exitCode, 0);
    const math3d::Point3 light = solids::light.position;
    const double r = 500 * std::pow(1.01, 1750);
    // 44 turns of 2 degrees taken, from +z toward +x; the 45th and the rest refused.
    EXPECT_NEAR(light.x, r * std::sin(88 * std::numbers::pi / 180), r * 1e-9);
    EXPECT_NEAR(light.z, r * std::cos(88 * std::numbers::pi / 180), r * 1e-9);
  }
}

TEST(DistanceDemo, FarLightLeavesEveryFaceInTheDarkestShade) {
  Options options;
  options.keys = keyEveryFrame('a', 0, 1500);
  options.lastFrame = 1500;
  int lastFrameColours = 0;
  options.onFrame = [&](const headless::Frame& frame) {
    if (frame.number != 1500) return;
    lastFrameColours = static_cast<int>(std::set<std::uint8_t>(frame.pixels, frame.pixels + 64000).size());
  };
  headless::run(distance_demo::program, options);
  EXPECT_NEAR(lightDistance(), 500 * std::pow(1.01, 1500), 500 * std::pow(1.01, 1500) * 1e-9);  // every press taken
  // The faces take colour 0 as the background does; the star is the only other colour.
  EXPECT_EQ(lastFrameColours, 2);
}

// 45 SPACE turn the light to the cube's side (+x, z about 0), 743 A carry it
// 1.01^743 times as far and 182 Q bring it back 0.99^182 of that: from frame
// 970 on it stands at x = 130423.6, where the star's centre, 130423.6 / 2
// times f = 512 / 1024, is column 32606 + 160 = 32766 and its rays reach 8
// columns further. The whole star lies far to the right of the page; its
// 16-bit ends wrap (32770 is kept as -32766), and the rays, walked in 16-bit
// words, go the short way through the wrap and set no pixel. The faces are
// 130,000 units from the light and all take the ramp's darkest shade, 0, so
// every pixel of those frames is 0.
TEST(DistanceDemo, StarBesideTheCubeFarOutDrawsNothingOnThePage) {
  Options options;
  append(options.keys, keyEveryFrame(' ', 0, 45));
  append(options.keys, keyEveryFrame('a', 45, 743));
  append(options.keys, keyEveryFrame('q', 788, 182));
  options.lastFrame = 1000;
  const ProgramRun run = runProgram(distance_demo::program, options);
  ASSERT_EQ(run.frames.size(), 1001u);
  EXPECT_NEAR(solids::light.position.x, 130423.6, 0.05);
  EXPECT_NEAR(solids::light.position.z, 0.0, 1e-9);
  for (int number = 970; number <= 1000; ++number) {
    const FrameBytes& frame = run.frames[static_cast<std::size_t>(number)];
    ASSERT_EQ(std::count(frame.begin(), frame.end(), 0), 64000) << "frame " << number;
  }
}

// drawSolidDistance on the cube as built, with the light placed by hand.
class CubeShading : public ::testing::Test {
 protected:
  void SetUp() override {
    math3d::buildTrigTables();
    mode13::buildRowOffsets();
    distance_demo::buildCube();
    solids::computeNormals(distance_demo::cube);
    demo_common::buildShadePalette();
    page.fill(0);
  }
  std::uint8_t faceOneColour(math3d::Point3 light, std::uint8_t colourBase = 0) {
    solids::light.position = light;
    solids::colourBase = colourBase;
    page.fill(0);
    distance_demo::drawSolidDistance(distance_demo::cube, page.data());
    return page[100 * 320 + 160];
  }
  std::array<std::uint8_t, 64000> page{};
};

TEST_F(CubeShading, ShadeIsTheAngleLessTheDistanceDrop) {
  struct Case {
    math3d::Point3 light;
    std::uint8_t colourBase;
    std::uint8_t colour;
  } const cases[] = {
      {{0, 0, 500}, 0, 35},      // c = 1, d = 450: drop Round(28.35) = 28
      {{0, 0, 500}, 192, 227},   // the same in the yellow ramp
      {{0, 0, 0}, 0, 28},        // at the origin: c = 0, base 31, d = 50: drop 3
      {{0, 0, 550}, 0, 31},      // d = 500: drop 31.5 rounds to 32
      {{0, 0, 1043}, 64, 64},    // d = 993: the drop takes the whole shade
      {{0, 0, -500}, 0, 0},      // face 1 turned straight away from the light
      {{0, 0, 1.0e6}, 128, 128}, // however far, never below the ramp's start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faceOneColour(c.light, c.colourBase), c.colour)
        << "light z " << c.light.z << " base " << int(c.colourBase);
  }
}

TEST_F(CubeShading, CallersCubeIsLeftByteForByte) {
  const solids::Solid before = distance_demo::cube;
  faceOneColour({100, -200, 300});
  EXPECT_EQ(std::memcmp(&before, &distance_demo::cube, sizeof before), 0);
}

TEST(ShadePalette, FourRampsOfSixtyFourLevels) {
  demo_common::buildShadePalette();
  const auto& p = demo_common::palette;
  auto entry = [&](int i) { return std::array<int, 3>{p[3 * i], p[3 * i + 1], p[3 * i + 2]}; };
  EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(entry(64), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(entry(63), (std::array<int, 3>{63, 0, 0}));
  EXPECT_EQ(entry(127), (std::array<int, 3>{0, 63, 0}));
  EXPECT_EQ(entry(191), (std::array<int, 3>{0, 0, 63}));
  EXPECT_EQ(entry(255), (std::array<int, 3>{63, 63, 0}));
  EXPECT_EQ(entry(100), (std::array<int, 3>{0, 36, 0}));
  EXPECT_EQ(entry(200), (std::array<int, 3>{8, 8, 0}));
  for (int i = 0; i < 768; ++i) {
    EXPECT_LE(p[i], 63);
  }
  EXPECT_EQ(solids::colourBase, 0);
  EXPECT_EQ(solids::shadeMax, 63);
}

// (500, 0, 0) scales to (250, 0, 0): centre (285, 100), f = 1/2. The long
// rays reach 8 f = 4 pixels along the axes, the short ones Round(5 f cos 45)
// = 2 along the diagonals: a cross of 9 + 9 pixels sharing the centre, and
// two more on each diagonal, 25 in all. Drawn in one ramp, again, in
// another and back: the colour follows the ramp from call to call.
TEST(LightMarker, StarAtTheLightsProjectionInTheRampsBrightestColour) {
  math3d::buildTrigTables();
  mode13::buildRowOffsets();
  solids::shadeMax = 63;
  std::set<std::pair<int, int>> star;
  for (int d = -4; d <= 4; ++d) {
    star.insert({285 + d, 100});
    star.insert({285, 100 + d});
  }
  for (int d = 1; d <= 2; ++d) {
    for (const auto& [sx, sy] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}})
      star.insert({285 + sx * d, 100 + sy * d});
  }
  ASSERT_EQ(star.size(), 25u);

  solids::light.position = {500, 0, 0};
  for (const int base : {192, 192, 0, 192}) {
    solids::colourBase = static_cast<std::uint8_t>(base);
    testing_support::GuardedPage page;
    demo_common::drawLightMarker(page.base(), distance_demo::kMarkerScale);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int expected = star.count({x, y}) != 0 ? base + 63 : 0;
        ASSERT_EQ(page.at(x, y), expected) << x << "," << y << " with the ramp at " << base;
      }
    }
    ASSERT_TRUE(page.guardsIntact());
  }
}

// The rays follow every input from one call to the next: the light, the
// scale and the ramp, in turns, and back to the first. Centre x is
// 160 + x * 512 / (1024 - z) of the scaled light; the long rays reach
// 8 * f to the right (ray 0) and down (ray 2), f = 512 / (1024 - z).
TEST(LightMarker, RaysFollowEachChangeFromCallToCall) {
  math3d::buildTrigTables();
  solids::shadeMax = 63;
  struct Case {
    math3d::Point3 light, scale;
    std::uint8_t colourBase;
    int centreX, rightEnd, lowEnd, colour;
  };
  const math3d::Point3 half = distance_demo::kMarkerScale;  // (0.5, 0.5, 1)
  const Case cases[] = {
      {{500, 0, 0}, half, 192, 285, 289, 104, 255},          // f = 1/2
      {{500, 0, 0}, half, 0, 285, 289, 104, 63},             // the ramp alone
      {{-500, 0, 0}, half, 0, 35, 39, 104, 63},              // the light alone
      {{-500, 0, 512}, half, 0, -90, -82, 108, 63},          // its depth: f = 1
      {{-500, 0, 512}, {0.25, 0.5, 1}, 0, 35, 43, 108, 63},  // the scale alone
      {{500, 0, 0}, half, 0, 285, 289, 104, 63},             // the second again
  };
  for (const Case& c : cases) {
    solids::light.position = c.light;
    solids::colourBase = c.colourBase;
    const auto rays = demo_common::lightMarkerRays(c.scale);
    const auto at = [&c](const char* what) {
      return ::testing::Message() << what << " of the light at x " << c.light.x << ", z " << c.light.z << ", scale x "
                                  << c.scale.x;
    };
    EXPECT_EQ(rays[0].x1, c.centreX) << at("centre");
    EXPECT_EQ(rays[0].y1, 100) << at("centre");
    EXPECT_EQ(rays[0].x2, c.rightEnd) << at("ray 0");
    EXPECT_EQ(rays[2].y2, c.lowEnd) << at("ray 2");
    EXPECT_EQ(rays[0].colour, c.colour) << at("colour");
  }
}

TEST(LightMarker, NearOrBehindTheEyeStaysInsideThePage) {
  math3d::buildTrigTables();
  mode13::buildRowOffsets();
  solids::shadeMax = 63;
  solids::colourBase = 0;
  for (double z : {1023.999999, 1024.0, 1024.000001, 1100.0, 5000.0, -1.0e6}) {
    testing_support::GuardedPage page;
    solids::light.position = {300.0, -200.0, z};
    demo_common::drawLightMarker(page.base(), distance_demo::kMarkerScale);
    EXPECT_TRUE(page.guardsIntact()) << "z " << z;
  }
}

// The spin at each frameAngle over a whole turn: Round(3 cos a) about X,
// Round(2 sin a - 1) about Y and Round(1 - 2 sin a) = -Round(2 sin a - 1)
// about Z, rounded to the even neighbour. The degrees where each changes
// come from the definitions: 3 cos a = 2.5 at 33.6, 1.5 at 60, 0.5 at 80.4,
// and on by symmetry; 2 sin a - 1 = 0.5 at 48.6, -0.5 at 14.5, -1.5 at
// -14.5, -2.5 at -48.6. At 60, 120, 240 and 300 degrees the cosine's table
// entry is exactly 1/2 or -1/2, and 3 cos a a tie: 1.5 goes to 2.
struct SpinRange {
  int first, last, angle;
};
constexpr SpinRange kSpinAboutX[] = {{0, 33, 3},     {34, 60, 2},    {61, 80, 1},    {81, 99, 0},
                                     {100, 119, -1}, {120, 146, -2}, {147, 213, -3}, {214, 240, -2},
                                     {241, 260, -1}, {261, 279, 0},  {280, 299, 1},  {300, 326, 2},
                                     {327, 359, 3}};
constexpr SpinRange kSpinAboutY[] = {{0, 14, -1},    {15, 48, 0},    {49, 131, 1},   {132, 165, 0},
                                     {166, 194, -1}, {195, 228, -2}, {229, 311, -3}, {312, 345, -2},
                                     {346, 359, -1}};

int spinFromRanges(std::span<const SpinRange> ranges, int frameAngle) {
  for (const SpinRange& range : ranges) {
    if (frameAngle >= range.first && frameAngle <= range.last) return range.angle;
  }
  ADD_FAILURE() << "no range holds " << frameAngle;
  return 0;
}

TEST(Spin, AnglesOverAWholeTurnAndTheTurnAfterIt) {
  math3d::buildTrigTables();
  for (int degrees : {60, 300}) ASSERT_EQ(math3d::cosTable[degrees], 0.5) << degrees;
  for (int degrees : {120, 240}) ASSERT_EQ(math3d::cosTable[degrees], -0.5) << degrees;

  distance_demo::buildCube();
  solids::computeNormals(distance_demo::cube);
  solids::Solid expected = distance_demo::cube;
  std::int16_t frameAngle = 0;
  for (int frame = 0; frame < 2 * math3d::kDegrees; ++frame) {
    const int at = frame % math3d::kDegrees;
    ASSERT_EQ(frameAngle, at) << "frame " << frame;
    const int x = spinFromRanges(kSpinAboutX, at);
    const int y = spinFromRanges(kSpinAboutY, at);
    EXPECT_EQ(demo_common::spinAngles(frameAngle), (std::array<std::int16_t, 3>{static_cast<std::int16_t>(x),
                                                                                  static_cast<std::int16_t>(y),
                                                                                  static_cast<std::int16_t>(-y)}))
        << "frameAngle " << at;
    // spinSolid turns by the angles of the frameAngle it was given, then advances it.
    solids::rotateSolid(expected, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                        static_cast<std::int16_t>(-y));
    demo_common::spinSolid(distance_demo::cube, frameAngle);
    const solids::Solid& cube = distance_demo::cube;
    for (int n = 0; n < solids::kMaxVertices; ++n) {
      const math3d::Point3 &p = cube.vertices[n].position, &q = expected.vertices[n].position;
      ASSERT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << "frame " << frame << ", vertex " << n + 1;
    }
    for (int n = 0; n < solids::kMaxFaces; ++n) {
      const math3d::Point3 &p = cube.faces[n].normal, &q = expected.faces[n].normal;
      ASSERT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << "frame " << frame << ", face " << n + 1;
    }
  }
}

}  // namespace
