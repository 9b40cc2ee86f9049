#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "distance_demo/distance_demo.h"
#include "explain/explain.h"
#include "flat_demo/flat_demo.h"
#include "program_runs.h"

namespace {

using explain::Explanation;
using explain::FaceStep;
using explain::FrameState;
using explain::MarkerStep;
using explain::Page;
using explain::Step;
using testing_support::append;
using testing_support::key;
using testing_support::keyEveryFrame;

constexpr int kFrames = 200;

// --- what holds for every step of every frame --------------------------------

template <class Detail>
std::vector<const Detail*> stepsOf(const Explanation& explanation) {
  std::vector<const Detail*> found;
  for (const Step& step : explanation.steps) {
    if (const auto* detail = std::get_if<Detail>(&step.detail)) found.push_back(detail);
  }
  return found;
}

// Each step's page is the one before with exactly the step's runs written,
// and the runs are in offset order without overlap.
void expectRunsMakeEachPage(const Explanation& explanation) {
  Page page{};
  bool first = true;
  for (const Step& step : explanation.steps) {
    const bool screen = std::holds_alternative<explain::ShowStep>(step.detail);
    Page expected = screen ? Page{} : page;
    int next = 0;
    for (const explain::Run& run : step.writes) {
      ASSERT_GE(run.offset, next) << step.title;
      ASSERT_GT(run.length, 0) << step.title;
      ASSERT_LE(run.offset + run.length, 64000) << step.title;
      std::fill_n(expected.begin() + run.offset, run.length, run.colour);
      next = run.offset + run.length;
    }
    if (screen) {
      // The copy writes every byte of the screen.
      EXPECT_EQ(next, 64000);
      EXPECT_EQ(step.writes.front().offset, 0);
    }
    if (!first || screen) {
      EXPECT_TRUE(expected == step.after) << explanation.program << " frame " << explanation.frame << ": "
                                          << step.title;
    }
    if (!screen) page = step.after;
    first = false;
  }
}

// Every number of the faces against the routines called on the projected copy.
void expectFacesAsTheRoutinesHaveThem(const Explanation& explanation) {
  solids::Solid copy = explanation.state.solid;
  solids::projectSolid(copy);
  const std::vector<const FaceStep*> faces = stepsOf<FaceStep>(explanation);
  ASSERT_EQ(static_cast<int>(faces.size()), copy.faceCount);
  for (int number = 1; number <= copy.faceCount; ++number) {
    const FaceStep& face = *faces[static_cast<std::size_t>(number - 1)];
    const solids::Face& built = solids::faceAt(copy, number);
    EXPECT_EQ(face.number, number);
    ASSERT_EQ(static_cast<int>(face.corners.size()), built.vertexCount);
    for (const explain::CornerStep& corner : face.corners) {
      const math3d::Vertex& vertex = solids::vertexAt(copy, solids::cornerAt(built, corner.corner));
      EXPECT_EQ(corner.sx, vertex.sx);
      EXPECT_EQ(corner.sy, vertex.sy);
    }
    const bool visible = solids::faceVisible(built, copy);
    EXPECT_EQ(face.visibility.visible, visible);
    // The verdict is the comparison of the products shown.
    EXPECT_EQ(face.visibility.visible, face.visibility.d3d2 > face.visibility.d4d1);
    EXPECT_EQ(face.distance.has_value() || face.flat.has_value(), visible);
    if (!visible) {
      EXPECT_EQ(face.pixels, 0);
      EXPECT_TRUE(face.rows.empty());
      continue;
    }
    // Each row's span is drawSpan's rule on the edge table's columns, and the
    // spans add up to the bytes the fill wrote.
    int pixels = 0;
    for (const explain::RowStep& row : face.rows) {
      const int from = std::clamp(row.left, 0, 320);
      const int end = std::clamp(row.right, 0, 320);
      if (from < end) {
        EXPECT_EQ(row.from, from) << "row " << row.y;
        EXPECT_EQ(row.to, end - 1) << "row " << row.y;
        pixels += end - from;
      } else {
        EXPECT_GT(row.from, row.to) << "row " << row.y;
      }
    }
    EXPECT_EQ(pixels, face.pixels);
  }
}

// The frame drawn straight through the program's routines, as its frame loop
// draws it, on a page of the test's own.
Page drawnDirectly(const FrameState& state) {
  const math3d::Vertex light = solids::light;
  const std::uint8_t colourBase = solids::colourBase;
  const std::uint8_t shadeMax = solids::shadeMax;
  solids::light = state.light;
  solids::colourBase = state.colourBase;
  solids::shadeMax = state.shadeMax;
  static Page page;  // never the PC's heap, whose pages mode13 follows
  const bool distance = state.program == &distance_demo::program;
  const math3d::Point3 scale = distance ? distance_demo::kMarkerScale : flat_demo::kMarkerScale;
  mode13::clearPage(0, page.data());
  if (demo_common::lightBehindSolid()) demo_common::drawLightMarker(page.data(), scale);
  if (distance) {
    distance_demo::drawSolidDistance(state.solid, page.data());
  } else {
    solids::drawSolidFlat(state.solid, page.data());
  }
  if (!demo_common::lightBehindSolid()) demo_common::drawLightMarker(page.data(), scale);
  solids::light = light;
  solids::colourBase = colourBase;
  solids::shadeMax = shadeMax;
  return page;
}

void expectAFrameExplained(const Explanation& explanation) {
  ASSERT_TRUE(explanation.matchesFrame) << explanation.program << " frame " << explanation.frame;
  const Step& last = explanation.steps.back();
  EXPECT_TRUE(last.after == *explanation.state.shown);
  // The page before the copy is what the routines draw from the same state.
  const Step& drawn = explanation.steps[explanation.steps.size() - 2];
  EXPECT_TRUE(drawn.after == drawnDirectly(explanation.state)) << explanation.frame;
  expectRunsMakeEachPage(explanation);
  expectFacesAsTheRoutinesHaveThem(explanation);
  // The order: the clear, the star first exactly when the light is behind,
  // the solid, its faces, the star otherwise, the copy.
  const bool behind = explanation.state.light.position.z < 0.0;
  ASSERT_GE(explanation.steps.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<explain::ClearStep>(explanation.steps[0].detail));
  EXPECT_EQ(std::holds_alternative<MarkerStep>(explanation.steps[1].detail), behind);
  const Step& beforeCopy = explanation.steps[explanation.steps.size() - 2];
  EXPECT_EQ(std::holds_alternative<MarkerStep>(beforeCopy.detail), !behind);
  for (const Step& step : explanation.steps) {
    EXPECT_FALSE(step.title.empty());
    EXPECT_FALSE(step.text.empty()) << step.title;
  }
}

// Every frame of a run, explained as it is shown; the frames counted.
int explainEveryFrame(const pc::Program& program, std::vector<headless::ScriptedKey> keys) {
  int explained = 0;
  explain::StateWatcher watcher(
      program, [](int) { return true; },
      [&explained](const FrameState& state) {
        expectAFrameExplained(explain::explainFrame(state));
        ++explained;
      });
  headless::Options options;
  options.keys = std::move(keys);
  options.lastFrame = kFrames - 1;
  options.onFrame = [&watcher](const headless::Frame& frame) { watcher.frameShown(frame); };
  const headless::Result result = headless::run(program, options);
  EXPECT_FALSE(result.stalled);
  return explained;
}

TEST(ExplainFrames, TheLastStepIsTheFrameFor200FramesOfTheDistanceDemoFromSeveralScripts) {
  std::vector<std::vector<headless::ScriptedKey>> scripts;
  scripts.push_back({});
  // The light turned right round behind the cube and back: its star behind
  // the cube from the 46th press on.
  scripts.push_back(keyEveryFrame(' ', 0, 120));
  // Near, far (its star mirrored once the scaled light passes the eye), the
  // ramps, the start position again.
  std::vector<headless::ScriptedKey> moved = keyEveryFrame('q', 0, 40);
  append(moved, {{45, pc::kEnterKey}, {46, key('r')}, {47, pc::kEnterKey}});
  append(moved, keyEveryFrame('a', 50, 90));
  append(moved, keyEveryFrame(' ', 150, 20));
  append(moved, {{190, pc::kEnterKey}});
  scripts.push_back(moved);
  for (const auto& keys : scripts) {
    EXPECT_EQ(explainEveryFrame(distance_demo::program, keys), kFrames);
  }
}

TEST(ExplainFrames, TheLastStepIsTheFrameFor200FramesOfTheFlatDemoFromSeveralScripts) {
  std::vector<std::vector<headless::ScriptedKey>> scripts;
  scripts.push_back({});
  scripts.push_back(keyEveryFrame(' ', 0, 150));
  std::vector<headless::ScriptedKey> ramps{{3, pc::kEnterKey}, {70, pc::kEnterKey}, {71, pc::kEnterKey}};
  append(ramps, keyEveryFrame(' ', 80, 60));
  append(ramps, keyEveryFrame('q', 150, 10));  // no key of this program's: nothing changes
  scripts.push_back(ramps);
  for (const auto& keys : scripts) {
    EXPECT_EQ(explainEveryFrame(flat_demo::program, keys), kFrames);
  }
}

// --- hand-worked frames -------------------------------------------------

FrameState builtState(const pc::Program& program, math3d::Point3 light, std::uint8_t colourBase) {
  FrameState state;
  state.program = &program;
  if (&program == &distance_demo::program) {
    const solids::Solid kept = distance_demo::cube;
    distance_demo::buildCube();
    state.solid = distance_demo::cube;
    distance_demo::cube = kept;
  } else {
    const solids::Solid kept = flat_demo::pyramid;
    flat_demo::buildPyramid();
    state.solid = flat_demo::pyramid;
    flat_demo::pyramid = kept;
  }
  solids::computeNormals(state.solid);
  state.light.position = light;
  state.colourBase = colourBase;
  state.shadeMax = 63;
  demo_common::buildShadePalette();
  for (std::size_t i = 0; i < state.dac.size(); ++i) state.dac[i] = demo_common::palette[i];
  return state;
}

const FaceStep& face(const Explanation& explanation, int number) {
  return *stepsOf<FaceStep>(explanation).at(static_cast<std::size_t>(number - 1));
}

const MarkerStep& marker(const Explanation& explanation) { return *stepsOf<MarkerStep>(explanation).at(0); }

int markerIndex(const Explanation& explanation) {
  for (std::size_t i = 0; i < explanation.steps.size(); ++i) {
    if (std::holds_alternative<MarkerStep>(explanation.steps[i].detail)) return static_cast<int>(i);
  }
  return -1;
}

void expectRayEnds(const MarkerStep& star, const std::array<std::array<int, 2>, 8>& ends) {
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(star.rays[i].ray.x2, ends[i][0]) << "ray " << i;
    EXPECT_EQ(star.rays[i].ray.y2, ends[i][1]) << "ray " << i;
    EXPECT_EQ(star.rays[i].ray.x1, star.sx);
    EXPECT_EQ(star.rays[i].ray.y1, star.sy);
    EXPECT_EQ(star.rays[i].degrees, 45 * static_cast<int>(i));
    EXPECT_EQ(star.rays[i].length, i % 2 == 0 ? 8 : 5);
  }
}

// The bytes a step wrote, as (column, row) pixels.
std::set<std::pair<int, int>> pixelsOf(const Step& step) {
  std::set<std::pair<int, int>> pixels;
  for (const explain::Run& run : step.writes) {
    for (int offset = run.offset; offset < run.offset + run.length; ++offset) pixels.insert({offset % 320, offset / 320});
  }
  return pixels;
}

const Step& stepOf(const Explanation& explanation, const FaceStep& wanted) {
  for (const Step& step : explanation.steps) {
    if (std::get_if<FaceStep>(&step.detail) == &wanted) return step;
  }
  return explanation.steps.front();
}

TEST(ExplainHandWorked, TheCubeAsBuiltWithTheLightAtItsStart) {
  const Explanation explanation = explain::explainFrame(builtState(distance_demo::program, {0, 0, 500}, 0));
  const FaceStep& front = face(explanation, 1);
  // Face 1 (z = 50) has corners 2, 1, 7, 8: at z = 50, f = 512 / 974, and
  // 50 f = 26.28 rounds to 26 about the centre (160, 100).
  ASSERT_EQ(front.corners.size(), 4u);
  const int corners[4][3] = {{2, 186, 126}, {1, 134, 126}, {7, 134, 74}, {8, 186, 74}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(front.corners[static_cast<std::size_t>(k)].vertex, corners[k][0]);
    EXPECT_EQ(front.corners[static_cast<std::size_t>(k)].sx, corners[k][1]);
    EXPECT_EQ(front.corners[static_cast<std::size_t>(k)].sy, corners[k][2]);
  }
  // d1 = 186 - 134, d2 = 0, d3 = 0, d4 = 74 - 126: 0 > -2704.
  EXPECT_EQ(front.visibility.d1, 52);
  EXPECT_EQ(front.visibility.d2, 0);
  EXPECT_EQ(front.visibility.d3, 0);
  EXPECT_EQ(front.visibility.d4, -52);
  EXPECT_EQ(front.visibility.d3d2, 0);
  EXPECT_EQ(front.visibility.d4d1, -2704);
  EXPECT_TRUE(front.visibility.visible);
  // c = 500 / 500 = 1: Trunc(2 · 63 / 2) = 63; centre (0, 0, 50), d = 450,
  // drop Round(63 · 450 / 1000) = Round(28.35) = 28; 63 - 28 = 35.
  ASSERT_TRUE(front.distance);
  EXPECT_EQ(front.distance->cosine, 1.0);
  EXPECT_EQ(front.distance->angleShade, 63);
  EXPECT_EQ(front.distance->centre.x, 0.0);
  EXPECT_EQ(front.distance->centre.y, 0.0);
  EXPECT_EQ(front.distance->centre.z, 50.0);
  EXPECT_EQ(front.distance->distance, 450.0);
  EXPECT_EQ(front.distance->drop, 28);
  EXPECT_EQ(front.distance->shade, 35);
  EXPECT_EQ(front.colour, 35);
  // The square's rows 74 to 126 each from 134 up to 186, that column left out.
  ASSERT_EQ(front.rows.size(), 53u);
  for (const explain::RowStep& row : front.rows) {
    EXPECT_EQ(row.left, 134);
    EXPECT_EQ(row.right, 186);
    EXPECT_EQ(row.from, 134);
    EXPECT_EQ(row.to, 185);
  }
  EXPECT_EQ(front.rows.front().y, 74);
  EXPECT_EQ(front.rows.back().y, 126);
  EXPECT_EQ(front.pixels, 53 * 52);
  for (int number = 2; number <= 6; ++number) {
    EXPECT_FALSE(face(explanation, number).visibility.visible) << number;
    EXPECT_EQ(face(explanation, number).pixels, 0) << number;
  }
  // The star: (0, 0, 500) scaled by (0.5, 0.5, 1) stays (0, 0, 500), at the
  // centre with f = 512 / 524, drawn after the cube in colour 63.
  const MarkerStep& star = marker(explanation);
  EXPECT_FALSE(star.beforeSolid);
  EXPECT_EQ(star.sx, 160);
  EXPECT_EQ(star.sy, 100);
  EXPECT_NEAR(star.perspective, 512.0 / 524.0, 1e-15);
  EXPECT_EQ(star.colour, 63);
  EXPECT_EQ(star.lightLength, 500.0);
  expectRayEnds(star, {{{168, 100}, {163, 103}, {160, 108}, {157, 103}, {152, 100}, {157, 97}, {160, 92}, {163, 97}}});
  // Rays of 8 on the axes take 9 pixels, the diagonals (3, 3) 4.
  EXPECT_EQ(star.rays[0].pixels, 9);
  EXPECT_EQ(star.rays[1].pixels, 4);
  EXPECT_EQ(markerIndex(explanation), static_cast<int>(explanation.steps.size()) - 2);
  // The light's reciprocal distance.
  EXPECT_NEAR(stepsOf<explain::SolidStep>(explanation).at(0)->reciprocal, 1.0 / 500.0, 1e-18);
}

TEST(ExplainHandWorked, TheLightExactlyAtZZeroHasItsStarDrawnOverTheSolidAndTheFrontFaceClamps) {
  struct Case {
    std::uint8_t colourBase;
    int colour;  // Trunc(31.5) + base - 32, below the base: the base
  };
  for (const Case& c : {Case{0, 0}, Case{128, 128}}) {
    const Explanation explanation =
        explain::explainFrame(builtState(distance_demo::program, {500, 0, 0}, c.colourBase));
    const MarkerStep& star = marker(explanation);
    // z = 0 is not below 0: after the faces, right before the copy.
    EXPECT_FALSE(star.beforeSolid);
    EXPECT_EQ(star.light.z, 0.0);
    EXPECT_EQ(markerIndex(explanation), static_cast<int>(explanation.steps.size()) - 2);
    // Scaled to (250, 0, 0): f = 512 / 1024 = 0.5, the centre Round(125) + 160
    // = 285; 8 · 0.5 = 4 on the axes, 5 · cos 45° · 0.5 = 1.77 rounds to 2.
    EXPECT_EQ(star.scaled.x, 250.0);
    EXPECT_EQ(star.perspective, 0.5);
    EXPECT_EQ(star.sx, 285);
    EXPECT_EQ(star.sy, 100);
    EXPECT_EQ(star.colour, 63 + c.colourBase);
    expectRayEnds(star, {{{289, 100}, {287, 102}, {285, 104}, {283, 102}, {281, 100}, {283, 98}, {285, 96}, {287, 98}}});
    // Face 1's normal (0, 0, 1) is square to the light: c = 0, Trunc(31.5) =
    // 31. Its centre (0, 0, 50) is Sqrt(500² + 50²) = 502.49 away: drop
    // Round(31.657) = 32, and 31 - 32 falls below colourBase.
    const FaceStep& front = face(explanation, 1);
    ASSERT_TRUE(front.distance);
    EXPECT_EQ(front.distance->cosine, 0.0);
    EXPECT_EQ(front.distance->angleShade, 31 + c.colourBase);
    EXPECT_NEAR(front.distance->distance, 502.4937810560445, 1e-12);
    EXPECT_EQ(front.distance->drop, 32);
    EXPECT_EQ(front.distance->shade, 31 + c.colourBase - 32);
    EXPECT_EQ(front.colour, c.colour);
    // Every byte the fill wrote holds the clamped colour.
    for (const explain::Run& run : stepOf(explanation, front).writes) EXPECT_EQ(run.colour, c.colour);
  }
}

TEST(ExplainHandWorked, TheLightBehindTheCubeHasItsStarDrawnFirstAndCovered) {
  const Explanation explanation = explain::explainFrame(builtState(distance_demo::program, {0, 0, -500}, 64));
  const MarkerStep& star = marker(explanation);
  EXPECT_TRUE(star.beforeSolid);
  EXPECT_EQ(markerIndex(explanation), 1);  // right after the clear
  // f = 512 / 1524 = 0.336: 8 f = 2.69 rounds to 3, 5 · 0.707 · f = 1.19 to 1.
  EXPECT_EQ(star.sx, 160);
  EXPECT_EQ(star.sy, 100);
  expectRayEnds(star, {{{163, 100}, {161, 101}, {160, 103}, {159, 101}, {157, 100}, {159, 99}, {160, 97}, {161, 99}}});
  // Face 1 is turned straight away from the light: c = -1, shade 0 + 64, and
  // d = 550 drops Round(34.65) = 35 more: held at colourBase 64. It covers
  // the star's centre, drawn in colour 127 before it.
  const FaceStep& front = face(explanation, 1);
  ASSERT_TRUE(front.distance);
  EXPECT_EQ(front.distance->angleShade, 64);
  EXPECT_EQ(front.distance->distance, 550.0);
  EXPECT_EQ(front.distance->drop, 35);
  EXPECT_EQ(front.colour, 64);
  EXPECT_EQ(explanation.steps[1].after[100 * 320 + 160], 127);
  EXPECT_EQ(explanation.steps.back().after[100 * 320 + 160], 64);
}

TEST(ExplainHandWorked, AFaceSeenEdgeOnDoesNotPassAndWritesNothing) {
  // A square in the plane y = 0, which holds the eye: all its corners land
  // on row 100. (-50, 0, 50) and (50, 0, 50): f = 512 / 974, 26.28 -> 26;
  // (50, 0, -50): f = 512 / 1074, 23.84 -> 24.
  for (const bool reversed : {false, true}) {
    FrameState state = builtState(distance_demo::program, {0, 0, 500}, 0);
    solids::Solid& square = state.solid;
    solids::initSolid(square);
    for (const auto& [x, z] : {std::pair{-50, 50}, {50, 50}, {50, -50}, {-50, -50}}) {
      solids::addVertex(square, static_cast<std::int16_t>(x), 0, static_cast<std::int16_t>(z));
    }
    solids::Face work{};
    solids::clearFace(work);
    for (const int corner : reversed ? std::array{4, 3, 2, 1} : std::array{1, 2, 3, 4}) {
      solids::addFaceVertex(work, static_cast<std::int16_t>(corner));
    }
    solids::addFace(square, work);
    solids::computeNormals(square);
    const Explanation explanation = explain::explainFrame(state);
    const FaceStep& edgeOn = face(explanation, 1);
    ASSERT_EQ(edgeOn.corners.size(), 4u);
    for (const explain::CornerStep& corner : edgeOn.corners) EXPECT_EQ(corner.sy, 100);
    const int sx[4] = {134, 186, 184, 136};
    EXPECT_EQ(edgeOn.corners[0].sx, sx[reversed ? 3 : 0]);
    EXPECT_EQ(edgeOn.corners[1].sx, sx[reversed ? 2 : 1]);
    EXPECT_EQ(edgeOn.corners[2].sx, sx[reversed ? 1 : 2]);
    // d2 = d4 = 0: both products 0, and 0 > 0 fails either way round.
    EXPECT_EQ(edgeOn.visibility.d2, 0);
    EXPECT_EQ(edgeOn.visibility.d4, 0);
    EXPECT_EQ(edgeOn.visibility.d1, reversed ? 136 - 184 : 134 - 186);
    EXPECT_EQ(edgeOn.visibility.d3, reversed ? 186 - 184 : 184 - 186);
    EXPECT_EQ(edgeOn.visibility.d3d2, 0);
    EXPECT_EQ(edgeOn.visibility.d4d1, 0);
    EXPECT_FALSE(edgeOn.visibility.visible);
    EXPECT_FALSE(edgeOn.distance);
    EXPECT_TRUE(stepOf(explanation, edgeOn).writes.empty());
    EXPECT_NE(stepOf(explanation, edgeOn).title.find("seen edge on"), std::string::npos);
  }
}

TEST(ExplainHandWorked, ASpanPastColumn319IsCutThere) {
  // The cube as built, moved 150 pixels right: face 1 is the square of
  // columns 284 to 336 on rows 74 to 126.
  FrameState state = builtState(distance_demo::program, {0, 0, 500}, 0);
  state.solid.offsetX = 150;
  const Explanation explanation = explain::explainFrame(state);
  const FaceStep& front = face(explanation, 1);
  ASSERT_TRUE(front.visibility.visible);
  EXPECT_EQ(front.corners[0].sx, 336);
  EXPECT_EQ(front.corners[1].sx, 284);
  ASSERT_EQ(front.rows.size(), 53u);
  for (const explain::RowStep& row : front.rows) {
    EXPECT_EQ(row.left, 284);
    EXPECT_EQ(row.right, 336);  // past the page's last column
    EXPECT_EQ(row.from, 284);
    EXPECT_EQ(row.to, 319);     // cut to it
  }
  EXPECT_EQ(front.pixels, 53 * 36);
  // Exactly columns 284 to 319 of each row, no byte of the next row.
  std::set<std::pair<int, int>> expected;
  for (int y = 74; y <= 126; ++y) {
    for (int x = 284; x <= 319; ++x) expected.insert({x, y});
  }
  EXPECT_EQ(pixelsOf(stepOf(explanation, front)), expected);
}

TEST(ExplainHandWorked, ThePyramidAsBuiltIsShadedFlat) {
  const Explanation explanation = explain::explainFrame(builtState(flat_demo::program, {0, 0, 1}, 64));
  const FaceStep& front = face(explanation, 1);
  // Apex (0, 100, 0) at (160, 150); (-100, -100, 100) and (100, -100, 100)
  // at f = 512 / 924: -55.4 and 55.4, so (105, 45) and (215, 45).
  ASSERT_EQ(front.corners.size(), 3u);
  const int corners[3][2] = {{160, 150}, {105, 45}, {215, 45}};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(front.corners[k].sx, corners[k][0]) << k;
    EXPECT_EQ(front.corners[k].sy, corners[k][1]) << k;
  }
  // d1 = 55, d2 = 105, d3 = 110, d4 = 0: 11550 > 0.
  EXPECT_EQ(front.visibility.d3d2, 11550);
  EXPECT_EQ(front.visibility.d4d1, 0);
  EXPECT_TRUE(front.visibility.visible);
  // The normal (0, 1/√5, 2/√5): dot 2/√5 = 0.894427, Trunc(1.894427 · 63 / 2)
  // = Trunc(59.67) = 59, and 59 + 64 = 123.
  ASSERT_TRUE(front.flat);
  EXPECT_NEAR(front.flat->dot, 2.0 / std::sqrt(5.0), 1e-15);
  EXPECT_EQ(front.flat->shade, 59);
  EXPECT_EQ(front.colour, 123);
  // The top row is the base edge's: from its left end up to its right one.
  ASSERT_FALSE(front.rows.empty());
  EXPECT_EQ(front.rows.front().y, 45);
  EXPECT_EQ(front.rows.front().left, 105);
  EXPECT_EQ(front.rows.front().right, 215);
  EXPECT_EQ(front.rows.back().y, 150);
  for (int number = 2; number <= 5; ++number) EXPECT_FALSE(face(explanation, number).visibility.visible);
  // The light (0, 0, 1) scaled by (250, 250, 500) is the distance demo's
  // start: the same star, in the ramp's brightest colour.
  const MarkerStep& star = marker(explanation);
  EXPECT_EQ(star.scaled.z, 500.0);
  EXPECT_EQ(star.colour, 127);
  expectRayEnds(star, {{{168, 100}, {163, 103}, {160, 108}, {157, 103}, {152, 100}, {157, 97}, {160, 92}, {163, 97}}});
}

// --- the state and the run ---------------------------------------------------

TEST(ExplainState, ThePublicVariablesAndTheProgramsSolidAreLeftAsTheyWere) {
  const FrameState state = builtState(distance_demo::program, {1, 2, 3}, 192);
  solids::light.position = {7, 8, 9};
  solids::light.sx = 11;
  solids::colourBase = 64;
  solids::shadeMax = 5;
  const Explanation explanation = explain::explainFrame(state);
  EXPECT_EQ(solids::light.position.x, 7.0);
  EXPECT_EQ(solids::light.position.z, 9.0);
  EXPECT_EQ(solids::light.sx, 11);
  EXPECT_EQ(solids::colourBase, 64);
  EXPECT_EQ(solids::shadeMax, 5);
  // The explanation used the state's: the star in 63 + 192.
  EXPECT_EQ(marker(explanation).colour, 255);

  // Frame 0's solid is the model as built, taken while the run goes on; the
  // program's own cube is the same before and after.
  bool checked = false;
  explain::StateWatcher watcher(
      distance_demo::program, [](int frame) { return frame == 0; }, [](const FrameState&) {});
  headless::Options options;
  options.lastFrame = 2;
  options.onFrame = [&](const headless::Frame& frame) {
    const solids::Solid before = distance_demo::cube;
    watcher.frameShown(frame);
    EXPECT_EQ(std::memcmp(&before, &distance_demo::cube, sizeof before), 0) << frame.number;
    checked = true;
  };
  headless::run(distance_demo::program, options);
  EXPECT_TRUE(checked);
}

TEST(ExplainRun, AFrameOfARunIsExplainedWithItsKeys) {
  explain::Request request;
  request.program = &distance_demo::program;
  request.keys = {{3, pc::kSpaceKey}, {4, key('q')}, {6, {}, 70}};
  request.frame = 9;
  const explain::Outcome outcome = explain::explainRun(request);
  ASSERT_TRUE(outcome.explanation) << outcome.error;
  EXPECT_TRUE(outcome.explanation->matchesFrame);
  EXPECT_EQ(outcome.explanation->frame, 9);
  EXPECT_EQ(outcome.explanation->keys, "3:SPACE 4:q 6:PAUSE:70");
  EXPECT_EQ(outcome.explanation->startKey, "ENTER");
  // The light turned 2 degrees, then came 1 % nearer: 495 from the centre;
  // the second's pause held the run and changed nothing of the frame.
  EXPECT_NEAR(marker(*outcome.explanation).lightLength, 495.0, 1e-9);
}

TEST(ExplainRun, AFrameTheRunNeverShowsIsNoExplanation) {
  struct Case {
    std::vector<headless::ScriptedKey> keys;
    int frame;
    std::string error;
  };
  const std::vector<Case> cases{
      {{{5, pc::kEscKey}}, 6, "frame 6 is never shown: the run ends after frame 5, where its ESC is read"},
      {{{0, pc::kEscKey}}, 40, "frame 40 is never shown: the run ends after frame 0, where its ESC is read"},
  };
  for (const Case& c : cases) {
    explain::Request request;
    request.program = &flat_demo::program;
    request.keys = c.keys;
    request.frame = c.frame;
    const explain::Outcome outcome = explain::explainRun(request);
    EXPECT_FALSE(outcome.explanation);
    EXPECT_EQ(outcome.error, c.error);
  }
}

}  // namespace
