// Solid records and builders, transformation, visibility, fill and flat shading.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "guarded_page.h"
#include "math3d/math3d.h"
#include "mode13/mode13.h"
#include "solids/solids.h"

namespace {

using math3d::Point3;
using solids::Face;
using solids::Solid;

class ModulesStarted : public ::testing::Environment {
 public:
  void SetUp() override {
    math3d::buildTrigTables();
    mode13::buildRowOffsets();
  }
};
const auto* const modulesStarted = ::testing::AddGlobalTestEnvironment(new ModulesStarted);

// ---- models, built as the programs build them ---------------------------

struct FaceModel {
  std::vector<std::int16_t> corners;
  std::uint8_t colour;
};

Solid build(const std::vector<std::array<std::int16_t, 3>>& vertices, const std::vector<FaceModel>& faces) {
  Solid solid{};
  solids::initSolid(solid);
  for (const auto& v : vertices) solids::addVertex(solid, v[0], v[1], v[2]);
  Face work{};
  for (const FaceModel& f : faces) {
    solids::clearFace(work);
    for (std::int16_t n : f.corners) solids::addFaceVertex(work, n);
    work.colour = f.colour;
    solids::addFace(solid, work);
  }
  return solid;
}

// The programs' own models, as their builders make them.
Solid cube() {
  distance_demo::buildCube();
  return distance_demo::cube;
}

Solid pyramid() {
  flat_demo::buildPyramid();
  return flat_demo::pyramid;
}

// A solid whose vertices project (depth 0, z = 0, f = 1/2) onto the given
// screen points: model coordinates are twice the offset from the centre.
Solid flatAt(const std::vector<std::pair<int, int>>& screen, std::uint8_t colour = 9) {
  Solid solid{};
  solids::initSolid(solid);
  FaceModel face{{}, colour};
  for (const auto& [x, y] : screen) {
    solids::addVertex(solid, static_cast<std::int16_t>(2 * (x - 160)), static_cast<std::int16_t>(2 * (y - 100)), 0);
    face.corners.push_back(static_cast<std::int16_t>(solid.vertexCount));
  }
  Face work{};
  solids::clearFace(work);
  for (std::int16_t n : face.corners) solids::addFaceVertex(work, n);
  work.colour = colour;
  solids::addFace(solid, work);
  solids::projectSolid(solid);
  return solid;
}

// Screen corners set directly, for faces too far out for model coordinates.
Solid screenFace(const std::vector<std::pair<int, int>>& screen, std::uint8_t colour = 9) {
  Solid solid{};
  solids::initSolid(solid);
  Face work{};
  solids::clearFace(work);
  for (const auto& [x, y] : screen) {
    solids::addVertex(solid, 0, 0, 0);
    math3d::Vertex& v = solids::vertexAt(solid, solid.vertexCount);
    v.sx = static_cast<std::int16_t>(x);
    v.sy = static_cast<std::int16_t>(y);
    solids::addFaceVertex(work, solid.vertexCount);
  }
  work.colour = colour;
  solids::addFace(solid, work);
  return solid;
}

bool sameBits(double a, double b) { return std::signbit(a) == std::signbit(b) && a == b; }
bool sameBits(const Point3& a, const Point3& b) {
  return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}
bool sameFace(const Face& a, const Face& b) {
  return a.vertexCount == b.vertexCount && a.vertexNumbers == b.vertexNumbers && sameBits(a.normal, b.normal) &&
         a.colour == b.colour;
}
// Every field, the entries beyond the counts included.
bool sameSolid(const Solid& a, const Solid& b) {
  if (a.vertexCount != b.vertexCount || a.faceCount != b.faceCount || a.offsetX != b.offsetX ||
      a.offsetY != b.offsetY || a.offsetZ != b.offsetZ)
    return false;
  for (int i = 0; i < solids::kMaxVertices; ++i) {
    const math3d::Vertex& p = a.vertices[i];
    const math3d::Vertex& q = b.vertices[i];
    if (!sameBits(p.position, q.position) || p.sx != q.sx || p.sy != q.sy) return false;
  }
  for (int i = 0; i < solids::kMaxFaces; ++i)
    if (!sameFace(a.faces[i], b.faces[i])) return false;
  return true;
}

// ---- a page with guards, read back row by row ---------------------------

using testing_support::GuardedPage;

// Row y's set pixels as one run [first, last]; {0, -1} when empty. Fails
// the test when the row's pixels are not one run.
std::pair<int, int> rowRun(const GuardedPage& page, int y) {
  int first = -1, last = -2;
  for (int x = 0; x < 320; ++x) {
    if (page.at(x, y) == 0) continue;
    if (first < 0) first = x;
    EXPECT_EQ(last < 0 || last == x - 1, true) << "gap in row " << y;
    last = x;
  }
  return first < 0 ? std::pair{0, -1} : std::pair{first, last};
}

using Runs = std::map<int, std::pair<int, int>>;  // row -> [first, last], only rows with pixels

Runs runs(const GuardedPage& page) {
  Runs result;
  for (int y = 0; y < 200; ++y) {
    const auto r = rowRun(page, y);
    if (r.second >= r.first) result[y] = r;
  }
  return result;
}

Runs fill(const Solid& solid) {
  GuardedPage page;
  solids::fillFace(solid, solids::faceAt(solid, 1), page.base());
  EXPECT_TRUE(page.guardsIntact());
  return runs(page);
}

// ---- builders -----------------------------------------------------------

TEST(Builders, AccessorsCountFromOne) {
  Solid solid = cube();
  EXPECT_EQ(&solids::vertexAt(solid, 1), &solid.vertices[0]);
  EXPECT_EQ(&solids::vertexAt(solid, 8), &solid.vertices[7]);
  EXPECT_EQ(&solids::faceAt(solid, 6), &solid.faces[5]);
  EXPECT_EQ(solids::cornerAt(solids::faceAt(solid, 4), 1), 3);
  EXPECT_EQ(solids::cornerAt(solids::faceAt(solid, 4), 4), 1);
}

// Every vertex and face the programs give their models, listed here by
// hand: a cube of edge 100 about the origin and a pyramid of height 200 on a
// square base of side 200. Each face is built in one work record that starts
// zeroed, so a triangle's fourth number is 0.
TEST(Builders, CubeAndPyramidAsListed) {
  struct Model {
    const char* name;
    Solid solid;
    std::vector<Point3> vertices;
    std::vector<Face> faces;  // normals are checked apart
  };
  const Model models[] = {
      {"cube",
       cube(),
       {{-50, 50, 50}, {50, 50, 50}, {-50, 50, -50}, {50, 50, -50},
        {-50, -50, -50}, {50, -50, -50}, {-50, -50, 50}, {50, -50, 50}},
       {{4, {2, 1, 7, 8}, {}, 255}, {4, {2, 8, 6, 4}, {}, 254}, {4, {4, 6, 5, 3}, {}, 253},
        {4, {3, 5, 7, 1}, {}, 251}, {4, {1, 2, 4, 3}, {}, 250}, {4, {6, 8, 7, 5}, {}, 249}}},
      {"pyramid",
       pyramid(),
       {{0, 100, 0}, {-100, -100, 100}, {100, -100, 100}, {100, -100, -100}, {-100, -100, -100}},
       {{3, {1, 2, 3, 0}, {}, 255}, {3, {1, 3, 4, 0}, {}, 254}, {3, {1, 4, 5, 0}, {}, 253},
        {3, {1, 5, 2, 0}, {}, 252}, {4, {5, 4, 3, 2}, {}, 251}}},
  };
  for (const Model& model : models) {
    const Solid& solid = model.solid;
    ASSERT_EQ(solid.vertexCount, static_cast<int>(model.vertices.size())) << model.name;
    ASSERT_EQ(solid.faceCount, static_cast<int>(model.faces.size())) << model.name;
    EXPECT_EQ(solid.offsetX, 0) << model.name;
    EXPECT_EQ(solid.offsetY, 0) << model.name;
    EXPECT_EQ(solid.offsetZ, 0) << model.name;
    for (int n = 1; n <= solid.vertexCount; ++n) {
      EXPECT_TRUE(sameBits(solids::vertexAt(solid, n).position, model.vertices[n - 1]))
          << model.name << " vertex " << n;
    }
    for (int n = 1; n <= solid.faceCount; ++n) {
      const Face& face = solids::faceAt(solid, n);
      const Face& listed = model.faces[n - 1];
      EXPECT_EQ(face.vertexCount, listed.vertexCount) << model.name << " face " << n;
      EXPECT_EQ(face.vertexNumbers, listed.vertexNumbers) << model.name << " face " << n;
      EXPECT_EQ(face.colour, listed.colour) << model.name << " face " << n;
    }
  }
}

TEST(Builders, AppendsBeyondTheLimitsAreDropped) {
  Solid full = cube();
  Solid before = full;
  solids::addVertex(full, 1, 2, 3);
  Face extra = solids::faceAt(full, 1);
  extra.colour = 17;
  solids::addFace(full, extra);
  EXPECT_TRUE(sameSolid(full, before));

  Face face{};
  solids::clearFace(face);
  for (std::int16_t n : {1, 2, 3, 4}) solids::addFaceVertex(face, n);
  const Face four = face;
  solids::addFaceVertex(face, 5);
  EXPECT_TRUE(sameFace(face, four));
}

TEST(Builders, InitSolidEmptiesOnlyTheHeader) {
  Solid solid = cube();
  solid.offsetX = 3;
  solid.offsetY = -4;
  solid.offsetZ = 5;
  const Solid before = solid;
  solids::initSolid(solid);
  EXPECT_EQ(solid.vertexCount, 0);
  EXPECT_EQ(solid.faceCount, 0);
  EXPECT_EQ(solid.offsetX, 0);
  EXPECT_EQ(solid.offsetY, 0);
  EXPECT_EQ(solid.offsetZ, 0);
  EXPECT_TRUE(sameBits(solids::vertexAt(solid, 8).position, solids::vertexAt(before, 8).position));
  EXPECT_TRUE(sameFace(solids::faceAt(solid, 6), solids::faceAt(before, 6)));
  solids::addVertex(solid, 7, 8, 9);
  EXPECT_EQ(solid.vertexCount, 1);
  EXPECT_TRUE(sameBits(solids::vertexAt(solid, 1).position, {7.0, 8.0, 9.0}));
  EXPECT_TRUE(sameBits(solids::vertexAt(solid, 2).position, solids::vertexAt(before, 2).position));
}

// clearFace resets the count only: a quadrilateral's fourth number, its
// normal and its colour ride along into the next face built in the record.
TEST(Builders, ClearFaceKeepsTheRest) {
  Solid solid{};
  solids::initSolid(solid);
  Face work{};
  solids::clearFace(work);
  for (std::int16_t n : {1, 2, 3, 4}) solids::addFaceVertex(work, n);
  work.colour = 200;
  work.normal = {0.25, 0.5, 0.75};
  solids::addFace(solid, work);
  solids::clearFace(work);
  for (std::int16_t n : {5, 6, 7}) solids::addFaceVertex(work, n);
  solids::addFace(solid, work);  // colour not set again
  const Face& second = solids::faceAt(solid, 2);
  EXPECT_EQ(second.vertexCount, 3);
  EXPECT_EQ(second.vertexNumbers, (std::array<std::int16_t, 4>{5, 6, 7, 4}));
  EXPECT_EQ(second.colour, 200);
  EXPECT_TRUE(sameBits(second.normal, {0.25, 0.5, 0.75}));
  EXPECT_EQ(solids::faceAt(solid, 1).colour, 200);
}

// ---- transformation -----------------------------------------------------

TEST(ComputeNormals, CubeFacesPointOutward) {
  Solid c = cube();
  solids::computeNormals(c);
  const Point3 expected[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int i = 1; i <= 6; ++i) {
    const Point3& n = solids::faceAt(c, i).normal;
    EXPECT_EQ(n.x, expected[i - 1].x) << "face " << i;
    EXPECT_EQ(n.y, expected[i - 1].y) << "face " << i;
    EXPECT_EQ(n.z, expected[i - 1].z) << "face " << i;
  }
}

TEST(ComputeNormals, PyramidFaces) {
  Solid p = pyramid();
  solids::computeNormals(p);
  const double a = 1 / std::sqrt(5.0);
  const Point3 expected[] = {{0, a, 2 * a}, {2 * a, a, 0}, {0, a, -2 * a}, {-2 * a, a, 0}, {0, -1, 0}};
  for (int i = 1; i <= 5; ++i) {
    const Point3& n = solids::faceAt(p, i).normal;
    EXPECT_DOUBLE_EQ(n.x, expected[i - 1].x) << "face " << i;
    EXPECT_DOUBLE_EQ(n.y, expected[i - 1].y) << "face " << i;
    EXPECT_DOUBLE_EQ(n.z, expected[i - 1].z) << "face " << i;
  }
}

TEST(ComputeNormals, DegenerateAndBrokenFaces) {
  // Corners on one line give a zero cross product, which stays zero.
  Solid line = build({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{{1, 2, 3}, 1}});
  solids::faceAt(line, 1).normal = {5, 5, 5};
  solids::computeNormals(line);
  EXPECT_TRUE(sameBits(solids::faceAt(line, 1).normal, {0, 0, 0}));

  // A face naming a vertex the solid lacks keeps its normal.
  for (std::int16_t bad : {0, 4, -1, 9}) {
    Solid broken = build({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{{1, 2, bad}, 1}});
    solids::faceAt(broken, 1).normal = {0.5, 0.25, 0.125};
    solids::computeNormals(broken);
    EXPECT_TRUE(sameBits(solids::faceAt(broken, 1).normal, {0.5, 0.25, 0.125})) << bad;
  }
}

TEST(RotateSolid, TurnsVerticesAndNormalsInUse) {
  Solid c = cube();
  solids::computeNormals(c);
  const Solid before = c;
  solids::rotateSolid(c, 0, 0, 0);
  EXPECT_TRUE(sameSolid(c, before));

  solids::rotateSolid(c, 0, 90, 0);
  // +z turns toward -x about Y: face 1's normal (0, 0, 1) becomes (-1, 0, ~0).
  const Point3& n = solids::faceAt(c, 1).normal;
  EXPECT_EQ(n.x, -1.0);
  EXPECT_EQ(n.y, 0.0);
  EXPECT_NEAR(n.z, 0.0, 1e-15);
  for (int i = 1; i <= 8; ++i) {
    Point3 expected = solids::vertexAt(before, i).position;
    math3d::rotatePoint(expected, 0, 90, 0);
    EXPECT_TRUE(sameBits(solids::vertexAt(c, i).position, expected)) << "vertex " << i;
  }

  // Entries beyond the counts are not touched.
  Solid partial = cube();
  solids::computeNormals(partial);
  partial.vertexCount = 3;
  partial.faceCount = 2;
  const Solid partialBefore = partial;
  solids::rotateSolid(partial, 10, 20, 30);
  EXPECT_TRUE(sameBits(solids::vertexAt(partial, 4).position, solids::vertexAt(partialBefore, 4).position));
  EXPECT_TRUE(sameBits(solids::faceAt(partial, 3).normal, solids::faceAt(partialBefore, 3).normal));
  EXPECT_FALSE(sameBits(solids::vertexAt(partial, 3).position, solids::vertexAt(partialBefore, 3).position));
}

TEST(ProjectSolid, PyramidOnTheScreen) {
  Solid p = pyramid();
  solids::projectSolid(p);
  const std::pair<int, int> expected[] = {{160, 150}, {105, 45}, {215, 45}, {206, 54}, {114, 54}};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(solids::vertexAt(p, i).sx, expected[i - 1].first) << "vertex " << i;
    EXPECT_EQ(solids::vertexAt(p, i).sy, expected[i - 1].second) << "vertex " << i;
  }
}

TEST(ProjectSolid, OffsetsAndDepth) {
  for (std::int16_t depth : {0, 300, -200}) {
    Solid c = cube();
    c.offsetX = 10;
    c.offsetY = -7;
    c.offsetZ = depth;
    solids::projectSolid(c);
    for (int i = 1; i <= 8; ++i) {
      math3d::Vertex v = solids::vertexAt(cube(), i);
      math3d::projectVertex(v, depth);
      EXPECT_EQ(solids::vertexAt(c, i).sx, v.sx + 10);
      EXPECT_EQ(solids::vertexAt(c, i).sy, v.sy - 7);
      EXPECT_TRUE(sameBits(solids::vertexAt(c, i).position, v.position));
    }
  }
  // The offsets are added in 16 bits: 160 + 32767 wraps.
  Solid one = build({{0, 0, 0}}, {});
  one.offsetX = 32767;
  solids::projectSolid(one);
  EXPECT_EQ(solids::vertexAt(one, 1).sx, 160 + 32767 - 65536);
}

TEST(Transformation, EmptySolidUnchanged) {
  Solid empty = cube();
  solids::initSolid(empty);
  const Solid before = empty;
  solids::rotateSolid(empty, 10, 20, 30);
  solids::projectSolid(empty);
  solids::computeNormals(empty);
  EXPECT_TRUE(sameSolid(empty, before));
}

// ---- visibility ---------------------------------------------------------

std::vector<int> visibleFaces(Solid solid) {
  solids::projectSolid(solid);
  std::vector<int> visible;
  for (int i = 1; i <= solid.faceCount; ++i)
    if (solids::faceVisible(solids::faceAt(solid, i), solid)) visible.push_back(i);
  return visible;
}

TEST(FaceVisible, ModelsBeforeRotation) {
  EXPECT_EQ(visibleFaces(cube()), std::vector<int>{1});
  EXPECT_EQ(visibleFaces(pyramid()), std::vector<int>{1});

  // Cube face 1 lands on (186, 126), (134, 126), (134, 74): d3 d2 = 0 and
  // d4 d1 = -52 * 52 = -2704.
  Solid c = cube();
  solids::projectSolid(c);
  const Face& face = solids::faceAt(c, 1);
  const std::pair<int, int> expected[] = {{186, 126}, {134, 126}, {134, 74}};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(solids::vertexAt(c, solids::cornerAt(face, k)).sx, expected[k - 1].first);
    EXPECT_EQ(solids::vertexAt(c, solids::cornerAt(face, k)).sy, expected[k - 1].second);
  }
  // The same corners reversed face away.
  Face reversed = face;
  std::reverse(reversed.vertexNumbers.begin(), reversed.vertexNumbers.end());
  EXPECT_FALSE(solids::faceVisible(reversed, c));
}

TEST(FaceVisible, Cases) {
  struct Case {
    std::vector<std::pair<int, int>> corners;
    bool visible;
  };
  const std::vector<Case> cases = {
      {{{186, 126}, {134, 126}, {134, 74}}, true},   // clockwise on the screen
      {{{134, 74}, {134, 126}, {186, 126}}, false},  // counter-clockwise
      {{{0, 0}, {10, 10}, {20, 20}}, false},         // on one line
      {{{20, 20}, {10, 10}, {0, 0}}, false},         // on one line, reversed
      {{{10, 10}, {20, 10}}, false},                 // two corners
      // 16-bit products, as the screen fields: 200 * 200 = 40000 wraps to
      // -25536, so this clockwise face no longer passes. The demo solids
      // stay far from this size.
      {{{0, 200}, {0, 0}, {200, 0}}, false},
      {{{0, 100}, {0, 0}, {100, 0}}, true},
  };
  for (const Case& c : cases) {
    const Solid solid = screenFace(c.corners);
    EXPECT_EQ(solids::faceVisible(solids::faceAt(solid, 1), solid), c.visible)
        << c.corners[0].first << "," << c.corners[0].second;
  }
}

TEST(FaceVisible, BadVertexNumbersNeverPass) {
  const Solid good = screenFace({{186, 126}, {134, 126}, {134, 74}});
  ASSERT_TRUE(solids::faceVisible(solids::faceAt(good, 1), good));
  for (int corner = 0; corner < 3; ++corner) {
    for (std::int16_t bad : {0, -1, 4, 9, 32767}) {
      Face face = solids::faceAt(good, 1);
      face.vertexNumbers[corner] = bad;
      EXPECT_FALSE(solids::faceVisible(face, good)) << "corner " << corner + 1 << " = " << bad;
    }
  }
  Face uncounted = solids::faceAt(good, 1);
  uncounted.vertexCount = 2;
  EXPECT_FALSE(solids::faceVisible(uncounted, good));
}

// ---- fill ---------------------------------------------------------------

TEST(FillFace, Square) {
  GuardedPage page;
  const Solid s = flatAt({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
  solids::fillFace(s, solids::faceAt(s, 1), page.base());
  Runs expected;
  for (int y = 10; y <= 20; ++y) expected[y] = {10, 19};
  EXPECT_EQ(runs(page), expected);
  EXPECT_EQ(page.count(9), 110);
}

TEST(FillFace, TriangleEitherCornerOrder) {
  Runs expected;
  for (int y = 10; y <= 19; ++y) expected[y] = {10, 29 - y};
  for (const auto& corners : {std::vector<std::pair<int, int>>{{10, 10}, {20, 10}, {10, 20}},
                              std::vector<std::pair<int, int>>{{10, 10}, {10, 20}, {20, 10}}}) {
    GuardedPage page;
    const Solid s = flatAt(corners);
    solids::fillFace(s, solids::faceAt(s, 1), page.base());
    EXPECT_EQ(runs(page), expected);
    EXPECT_EQ(page.count(9), 55);
  }
}

// Three additions of the rounded step -5/3 leave x just below 2 on row 6,
// which truncates to column 1.
TEST(FillFace, RowsFollowTheRepeatedAddition) {
  const Runs expected = {{1, {2, 3}}, {2, {2, 4}}, {3, {2, 6}}, {4, {2, 4}}, {5, {2, 3}}, {6, {1, 1}}};
  EXPECT_EQ(fill(screenFace({{2, 0}, {7, 3}, {2, 6}})), expected);
}

// The edge (0, 0)-(10, 100) crosses x = 0.5 on row 5 and 4.5 on row 45;
// rounding the right end to even gives 0 and 4: no pixel, then columns 0..3.
// Between them the repeated sum drifts off the halves: 2.5000000000000009 on
// row 25 rounds up, and on row 55 it has fallen to 5.4999999999999964, which
// rounds down where 55 steps taken at once (5.5 after rounding, then 6) would not.
TEST(FillFace, RightEndsRoundHalfToEven) {
  const Runs r = fill(screenFace({{0, 0}, {10, 100}, {0, 100}}));
  EXPECT_EQ(r.count(5), 0u);
  EXPECT_EQ(r.at(25), std::make_pair(0, 2));
  EXPECT_EQ(r.at(45), std::make_pair(0, 3));
  EXPECT_EQ(r.at(55), std::make_pair(0, 4));
}

TEST(FillFace, NothingToFill) {
  EXPECT_TRUE(fill(screenFace({{10, 50}, {200, 50}, {100, 50}})).empty());  // one row
  EXPECT_TRUE(fill(screenFace({})).empty());                               // no corners
  Solid bad = screenFace({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
  for (int corner = 0; corner < 4; ++corner) {
    for (std::int16_t number : {0, 5, -3}) {
      Face face = solids::faceAt(bad, 1);
      face.vertexNumbers[corner] = number;
      GuardedPage page;
      solids::fillFace(bad, face, page.base());
      EXPECT_EQ(page.count(9), 0) << "corner " << corner + 1 << " = " << number;
    }
  }
}

// Corners off the page: nothing lands outside it, and the rows inside are
// exactly those of the whole face.
TEST(FillFace, CornersOffThePage) {
  {
    GuardedPage page;
    const Solid s = screenFace({{-5000, -5000}, {5000, -5000}, {5000, 5000}, {-5000, 5000}});
    solids::fillFace(s, solids::faceAt(s, 1), page.base());
    EXPECT_TRUE(page.guardsIntact());
    EXPECT_EQ(page.count(9), mode13::kPageBytes);
  }
  {
    GuardedPage page;
    const Solid s = screenFace({{-32768, -32768}, {32767, 0}, {-32768, 32767}, {160, 100}});
    solids::fillFace(s, solids::faceAt(s, 1), page.base());
    EXPECT_TRUE(page.guardsIntact());
  }
  // Cut at the top: rows 0..100 of the cut face equal rows 60..160 of the
  // same face moved 60 rows down, wholly on the page.
  const Runs cut = fill(screenFace({{100, -60}, {150, 100}, {50, 100}}));
  const Runs whole = fill(screenFace({{100, 0}, {150, 160}, {50, 160}}));
  Runs shifted;
  for (const auto& [y, span] : whole)
    if (y - 60 >= 0) shifted[y - 60] = span;
  EXPECT_FALSE(cut.empty());
  EXPECT_EQ(cut, shifted);
  // Wholly beside the page: nothing.
  EXPECT_TRUE(fill(screenFace({{-300, 10}, {-100, 10}, {-100, 150}})).empty());
  EXPECT_TRUE(fill(screenFace({{400, -300}, {900, -300}, {900, -100}})).empty());
}

// ---- flat shading -------------------------------------------------------

class FlatShading : public ::testing::Test {
 protected:
  void SetUp() override {
    solids::light.position = {0, 0, 1};
    solids::shadeMax = 63;
    solids::colourBase = 0;
  }
  // A visible square facing the viewer, with the normal set by hand.
  static Solid facing(Point3 normal) {
    Solid s = build({{50, 50, 0}, {-50, 50, 0}, {-50, -50, 0}, {50, -50, 0}}, {{{1, 2, 3, 4}, 250}});
    solids::faceAt(s, 1).normal = normal;
    return s;
  }
  // The colours drawn over a page of kBackground, with their pixel counts.
  static constexpr std::uint8_t kBackground = 0xEE;
  static std::map<int, int> colours(const GuardedPage& page) {
    std::map<int, int> result;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (page.at(x, y) != kBackground) ++result[page.at(x, y)];
    return result;
  }
};

TEST_F(FlatShading, ShadeFromTheAngleToTheLight) {
  struct Case {
    Point3 normal;
    std::uint8_t base;
    int colour;
  };
  const std::vector<Case> cases = {
      {{0, 0, 1}, 0, 63},
      {{0, 0, 1}, 192, 255},
      {{1, 0, 0}, 0, 31},           // dot 0: 31.5 truncated
      {{0, 0, -1}, 0, 0},
      {{0, 0, -1.0000000001}, 0, 0},  // a hair below -1 still truncates to 0
      {{0, 0, 1.0000000001}, 0, 63},
      {{0, 0, 2}, 192, 30},         // longer than 1: 94 + 192 keeps its low 8 bits
  };
  for (const Case& c : cases) {
    solids::colourBase = c.base;
    GuardedPage page(kBackground);
    solids::drawSolidFlat(facing(c.normal), page.base());
    EXPECT_TRUE(page.guardsIntact());
    const std::map<int, int> seen = colours(page);
    ASSERT_EQ(seen.size(), 1u) << c.normal.z;
    EXPECT_EQ(seen.begin()->first, c.colour) << c.normal.x << " " << c.normal.z;
    EXPECT_EQ(seen.begin()->second, 51 * 50);  // rows 75..125, columns 135..184
  }
}

TEST_F(FlatShading, PyramidShowsFaceOneOnly) {
  Solid p = pyramid();
  solids::computeNormals(p);
  for (const auto& [base, colour] : {std::pair{0, 59}, std::pair{64, 123}}) {
    solids::colourBase = static_cast<std::uint8_t>(base);
    const Solid before = p;
    GuardedPage page;
    solids::drawSolidFlat(p, page.base());
    EXPECT_TRUE(page.guardsIntact());
    EXPECT_TRUE(sameSolid(p, before));  // the copy took the screen positions and colours

    // Exactly face 1's pixels, in its shade.
    Solid projected = p;
    solids::projectSolid(projected);
    Face face1 = solids::faceAt(projected, 1);
    face1.colour = static_cast<std::uint8_t>(colour);
    GuardedPage reference;
    solids::fillFace(projected, face1, reference.base());
    EXPECT_EQ(page.bytes, reference.bytes);
    EXPECT_GT(page.count(static_cast<std::uint8_t>(colour)), 0);
  }
}

TEST_F(FlatShading, EmptySolidDrawsNothing) {
  Solid empty = cube();
  solids::computeNormals(empty);
  empty.faceCount = 0;
  GuardedPage page;
  solids::drawSolidFlat(empty, page.base());
  EXPECT_EQ(page.count(0), mode13::kPageBytes);
  EXPECT_TRUE(page.guardsIntact());
}


// ---- malformed solids ---------------------------------------------------

// The faces of the solid in their order, but the one numbered `number`.
void removeFace(Solid& solid, int number) {
  for (int i = number; i < solid.faceCount; ++i) solids::faceAt(solid, i) = solids::faceAt(solid, i + 1);
  --solid.faceCount;
}

// Whatever a solid's counts and corners hold, both drawing routines read
// nothing outside the solid and write nothing outside the page, and draw
// what the well-formed solid it comes down to draws: a count past its array
// is the array's length, a negative count is none, and a face with fewer
// than three corners or with a corner naming a vertex the solid lacks is no
// face at all. The cube is turned so that faces 1 (front), 2 (right) and 5
// (bottom) face the viewer, so every broken face below would be drawn.
TEST(Drawing, MalformedSolidsDrawWhatTheirWellFormedPartDraws) {
  struct Case {
    const char* what;
    void (*malform)(Solid&);
    void (*wellFormed)(Solid&);
  } const cases[] = {
      {"face count 7", [](Solid& s) { s.faceCount = 7; }, [](Solid&) {}},
      {"face count 32767", [](Solid& s) { s.faceCount = 32767; }, [](Solid&) {}},
      {"face count -1", [](Solid& s) { s.faceCount = -1; }, [](Solid& s) { s.faceCount = 0; }},
      {"vertex count 9", [](Solid& s) { s.vertexCount = 9; }, [](Solid&) {}},
      {"vertex count -3", [](Solid& s) { s.vertexCount = -3; }, [](Solid& s) { s.faceCount = 0; }},
      {"vertex count 7", [](Solid& s) { s.vertexCount = 7; },
       [](Solid& s) {  // faces 1, 2 and 6 name vertex 8
         removeFace(s, 6);
         removeFace(s, 2);
         removeFace(s, 1);
       }},
      {"corner 4 of face 1 is 9", [](Solid& s) { solids::faceAt(s, 1).vertexNumbers[3] = 9; },
       [](Solid& s) { removeFace(s, 1); }},
      {"corner 4 of face 2 is 0", [](Solid& s) { solids::faceAt(s, 2).vertexNumbers[3] = 0; },
       [](Solid& s) { removeFace(s, 2); }},
      {"corner 1 of face 5 is -5", [](Solid& s) { solids::faceAt(s, 5).vertexNumbers[0] = -5; },
       [](Solid& s) { removeFace(s, 5); }},
      {"face 1 with 5 corners", [](Solid& s) { solids::faceAt(s, 1).vertexCount = 5; }, [](Solid&) {}},
      {"face 2 with 255 corners", [](Solid& s) { solids::faceAt(s, 2).vertexCount = 255; }, [](Solid&) {}},
      {"face 1 with 2 corners", [](Solid& s) { solids::faceAt(s, 1).vertexCount = 2; },
       [](Solid& s) { removeFace(s, 1); }},
  };
  struct Routine {
    const char* name;
    void (*draw)(Solid, mode13::PageBase);
    Point3 light;
  } const routines[] = {{"drawSolidFlat", solids::drawSolidFlat, {0, 0, 1}},
                        {"drawSolidDistance", distance_demo::drawSolidDistance, {0, 0, 500}}};

  Solid turned = cube();
  solids::computeNormals(turned);
  solids::rotateSolid(turned, 20, 30, 0);
  Solid projected = turned;
  solids::projectSolid(projected);
  for (int face : {1, 2, 5}) ASSERT_TRUE(solids::faceVisible(solids::faceAt(projected, face), projected)) << face;

  solids::shadeMax = 63;
  solids::colourBase = 0;
  for (const Routine& routine : routines) {
    solids::light.position = routine.light;
    for (const Case& c : cases) {
      Solid malformed = turned;
      c.malform(malformed);
      Solid wellFormed = turned;
      c.wellFormed(wellFormed);
      GuardedPage page;
      routine.draw(malformed, page.base());
      GuardedPage expected;
      routine.draw(wellFormed, expected.base());
      EXPECT_TRUE(page.guardsIntact()) << routine.name << ": " << c.what;
      EXPECT_EQ(page.bytes, expected.bytes) << routine.name << ": " << c.what;
    }
  }
}

}  // namespace
