// The whole-degree tables and the point operations.
#include <cmath>
#include <iomanip>
#include <ios>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exact_reals.h"
#include "math3d/math3d.h"
#include "coprocessor/reals.h"
#include "random.h"

namespace {

using math3d::Point3;
using coprocessor::Extended;
using math3d::Vertex;
using math3d::cosTable;
using math3d::sinTable;

class TablesBuilt : public ::testing::Environment {
 public:
  void SetUp() override { math3d::buildTrigTables(); }
};
const auto* const tablesBuilt = ::testing::AddGlobalTestEnvironment(new TablesBuilt);

bool sameBits(const Point3& a, const Point3& b) {
  auto same = [](double p, double q) { return std::signbit(p) == std::signbit(q) && (p == q || (std::isnan(p) && std::isnan(q))); };
  return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

// ---- tables -------------------------------------------------------------

TEST(TrigTables, ExactAndNearZeroEntries) {
  EXPECT_EQ(sinTable[0], 0.0);
  EXPECT_EQ(cosTable[0], 1.0);
  EXPECT_EQ(sinTable[90], 1.0);
  EXPECT_EQ(cosTable[180], -1.0);
  EXPECT_EQ(sinTable[270], -1.0);
  // Nothing forces these to 0: they are the sine and cosine of the rounded
  // radian argument.
  for (double nearZero : {cosTable[90], sinTable[180], cosTable[270]}) {
    EXPECT_NE(nearZero, 0.0);
    EXPECT_LT(std::fabs(nearZero), 1e-15);
  }
  EXPECT_NEAR(sinTable[359], -0.017452, 1e-6);
}

// The 30- and 60-degree entries land exactly on 1/2 once stored (the
// extended cosine of 60 degrees lies a hair below it, the 64-bit pi being a
// hair above pi), which the frame loop's spin angle Round(3 cos 60) =
// Round(1.5) turns into 2, the even neighbour.
TEST(TrigTables, SixtyDegreesIsExactlyOneHalf) {
  EXPECT_EQ(sinTable[30], 0.5);
  EXPECT_EQ(cosTable[60], 0.5);
  const Extended sixtyDegrees = (Extended(60) * coprocessor::coprocessorPi()) / 180.0;
  EXPECT_LT(coprocessor::cosine(sixtyDegrees), Extended(0.5));
  EXPECT_EQ(coprocessor::roundReal(Extended(3.0) * cosTable[60]), 2);
}

// Entries against values computed apart from this code, with 400-bit
// arithmetic: the angle (i pi64) / 180 formed as the coprocessor forms it
// (pi64 is pi rounded to 64 bits, each step rounded to 64 bits), then its
// sine or cosine rounded to 64 bits and then to the double. pi64 lies above
// pi, so the angles run a hair past their degrees: cos 90 and sin 180 come
// out negative, cos 270 positive. With pi rounded to 113 bits instead those
// three differ; with the double formula most others do.
TEST(TrigTables, EntriesOfTheSixtyFourBitAngle) {
  struct Entry {
    bool sine;
    int degrees;
    double value;
  } const entries[] = {
      {true, 1, 0x1.1df0b2b89dd1ep-6},    {false, 1, 0x1.ffec097f5af8ap-1},
      {true, 3, 0x1.acbc748efc90ep-5},    {true, 30, 0x1p-1},
      {false, 60, 0x1p-1},                {true, 45, 0x1.6a09e667f3bcdp-1},
      {false, 45, 0x1.6a09e667f3bcdp-1},  {true, 89, 0x1.ffec097f5af8ap-1},
      {false, 90, -0x1.d9cceba3f91f2p-66}, {true, 135, 0x1.6a09e667f3bcdp-1},
      {true, 180, -0x1.d9cceba3f91f2p-65}, {false, 180, -1.0},
      {true, 269, -0x1.ffec097f5af8ap-1}, {false, 270, 0x1.b1acd85d7d6bbp-63},
      {true, 300, -0x1.bb67ae8584caap-1}, {true, 359, -0x1.1df0b2b89dd1ep-6},
      {false, 359, 0x1.ffec097f5af8ap-1},
  };
  for (const Entry& e : entries) {
    const double actual = e.sine ? sinTable[e.degrees] : cosTable[e.degrees];
    EXPECT_EQ(actual, e.value) << (e.sine ? "sin " : "cos ") << e.degrees << ": " << std::hexfloat << actual
                               << " instead of " << e.value;
  }
}

// Every entry lies within 1e-15 of the sine and cosine of its whole degree
// as double arithmetic gives them: the table is of the right function at the
// right angles, whatever its last bits.
TEST(TrigTables, EveryEntryNearTheValueOfItsDegree) {
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < math3d::kDegrees; ++i) {
    const double radians = (i * pi) / 180;
    EXPECT_NEAR(sinTable[i], std::sin(radians), 1e-15) << "sin " << i;
    EXPECT_NEAR(cosTable[i], std::cos(radians), 1e-15) << "cos " << i;
  }
}

// ---- rotatePoint --------------------------------------------------------

struct Rotation {
  Point3 point;
  std::int16_t ax, ay, az;
  Point3 expected;
};

TEST(RotatePoint, AxesSignsAndOrder) {
  const std::vector<Rotation> cases = {
      {{0, 1, 0}, 90, 0, 0, {0, 0, 1}},     // about X: +y toward +z
      {{1, 0, 0}, 0, 90, 0, {0, 0, 1}},     // about Y: +x toward +z
      {{0, 0, 1}, 0, 90, 0, {-1, 0, 0}},    // about Y: new x = x C - z S
      {{1, 0, 0}, 0, 0, 90, {0, 1, 0}},     // about Z: +x toward +y
      {{0, 1, 1}, 90, 0, 0, {0, -1, 1}},    // both new values from the old pair
      {{0, 1, 0}, 90, 90, 0, {-1, 0, 0}},   // X first, then Y (Y first would give (0, 0, 1))
      {{0, 1, 0}, 0, 90, 90, {-1, 0, 0}},   // Y, then Z
      {{1, 0, 0}, 0, 0, -90, {0, -1, 0}},   // negative angle: 270
  };
  for (const Rotation& c : cases) {
    Point3 p = c.point;
    math3d::rotatePoint(p, c.ax, c.ay, c.az);
    EXPECT_NEAR(p.x, c.expected.x, 1e-15) << c.ax << " " << c.ay << " " << c.az;
    EXPECT_NEAR(p.y, c.expected.y, 1e-15) << c.ax << " " << c.ay << " " << c.az;
    EXPECT_NEAR(p.z, c.expected.z, 1e-15) << c.ax << " " << c.ay << " " << c.az;
  }
}

// A zero angle skips its step: a -0.0 or an infinite partner coordinate
// would not survive a multiplication by cos 0 and sin 0.
TEST(RotatePoint, ZeroAngleLeavesEveryBit) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Point3> points = {{-0.0, 5, 7}, {1, -0.0, inf}, {0.1, -2.3, 1e300}};
  const std::int16_t zeros[][3] = {{0, 0, 0}, {-360, 0, 0}, {0, -360, 0}, {0, 0, -360}, {360, 720, -720}};
  for (const Point3& original : points) {
    for (const auto& angles : zeros) {
      Point3 p = original;
      math3d::rotatePoint(p, angles[0], angles[1], angles[2]);
      EXPECT_TRUE(sameBits(p, original)) << angles[0] << " " << angles[1] << " " << angles[2];
    }
  }
}

// -1 is 359; angles beyond -360..359 come back into the table the same way.
TEST(RotatePoint, AnglesReduceIntoTheTable) {
  const std::int16_t pairs[][2] = {{-1, 359}, {-90, 270}, {-359, 1},  {360, 0},
                                   {725, 5},  {-361, 359}, {32767, 7}, {-32768, 352}};
  const Point3 start{12.5, -7.25, 3.0};
  for (const auto& pair : pairs) {
    for (int axis = 0; axis < 3; ++axis) {
      std::int16_t given[3] = {0, 0, 0};
      std::int16_t reduced[3] = {0, 0, 0};
      given[axis] = pair[0];
      reduced[axis] = pair[1];
      Point3 a = start;
      Point3 b = start;
      math3d::rotatePoint(a, given[0], given[1], given[2]);
      math3d::rotatePoint(b, reduced[0], reduced[1], reduced[2]);
      EXPECT_TRUE(sameBits(a, b)) << pair[0] << " on axis " << axis;
    }
  }
}

// The new y = y C - z S is formed with the 64-bit significand and stored
// once; the double formula differs here.
TEST(RotatePoint, FormedInExtendedPrecision) {
  Point3 p{0, 3, 9};
  math3d::rotatePoint(p, 1, 0, 0);
  const double s = sinTable[1];
  const double c = cosTable[1];
  EXPECT_EQ(p.y, static_cast<double>(Extended(3.0) * c - Extended(9.0) * s));
  EXPECT_EQ(p.z, static_cast<double>(Extended(3.0) * s + Extended(9.0) * c));
  volatile double ys = 3.0 * c;
  volatile double zs = 9.0 * s;
  EXPECT_NE(p.y, ys - zs);
}

// ---- scalePoint and normalise -------------------------------------------

TEST(ScalePoint, EachCoordinateByItsFactor) {
  Point3 p{500, 0, 500};
  math3d::scalePoint(p, 0.99, 0.99, 0.99);
  EXPECT_EQ(p.x, 495.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_EQ(p.z, 495.0);
  Point3 q{2, 3, 4};
  math3d::scalePoint(q, -1.0, 0.5, 2.0);
  EXPECT_TRUE(sameBits(q, {-2, 1.5, 8}));
}

// Differences and squares in the extended format, only the root stored:
// squares of 2e200 lie far beyond double, not beyond the extended range.
TEST(Distance, DifferencesAndSquaresBeforeTheRootAreExtended) {
  const struct {
    Point3 a, b;
    double distance;
  } cases[] = {
      {{3, 0, 0}, {0, -4, 0}, 5.0},
      {{1, 2, 3}, {1, 2, 3}, 0.0},
      {{-0.0, 0, 0}, {0, 0, 0}, 0.0},
      {{0, 0, 1e200}, {0, 0, -1e200}, 2e200},
      {{-7, 5, 2}, {-1, 2, 0}, 7.0},  // 6, 3, 2
  };
  for (const auto& test : cases) {
    EXPECT_EQ(math3d::distance(test.a, test.b), test.distance) << test.a.x << "," << test.a.y << "," << test.a.z;
    EXPECT_EQ(math3d::distance(test.b, test.a), test.distance) << test.a.x << "," << test.a.y << "," << test.a.z;
  }
  EXPECT_EQ(math3d::length({6, -3, 2}), 7.0);
  EXPECT_EQ(math3d::length({0, 1e200, 0}), 1e200);
}

// The coprocessor's root of an exact value, rounded to 64 bits: the whole
// root of the magnitude scaled to 127 or 128 bits (an even power of two
// taken out), digit by digit, up when the remainder passes the root (the
// root's exact value then lies past the half; it never lies on it).
testing_support::Exact coprocessorRoot(testing_support::Exact value) {
  using testing_support::Wide;
  value = testing_support::roundTo(value, 64);
  if (value.magnitude == 0) return value;
  const int shift = 128 - testing_support::bitLength(value.magnitude);
  int scale = shift - ((value.exponent - shift) % 2 != 0 ? 1 : 0);  // magnitude * 2^scale, its exponent even
  Wide rest = value.magnitude << scale;
  Wide root = 0;
  for (Wide bit = Wide{1} << 126; bit != 0; bit >>= 2) {
    if (rest >= root + bit) {
      rest -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  if (rest > root) ++root;  // a carry to 2^64 is still exact
  return testing_support::roundTo({false, root, (value.exponent - scale) / 2}, 64);
}

// distance(a, b) from its definition: the differences a - b formed exactly
// and rounded to 64 bits, each square rounded to 64 bits, x's and y's
// squares added first, then z's, each sum rounded to 64 bits, the root
// rounded to 64 bits and stored as a double.
double definedDistance(Point3 a, Point3 b) {
  using testing_support::Exact;
  using testing_support::exactProduct;
  using testing_support::exactSum;
  using testing_support::roundTo;
  using testing_support::split;
  const auto square = [](double p, double q) {
    Exact difference = roundTo(exactSum(split(p), split(-q)), 64);
    return roundTo(exactProduct(difference, difference), 64);
  };
  const Exact xy = roundTo(exactSum(square(a.x, b.x), square(a.y, b.y)), 64);
  const Exact sum = roundTo(exactSum(xy, square(a.z, b.z)), 64);
  return testing_support::toDouble(coprocessorRoot(sum));
}

// The order of the squares shows in the last bit of about one result in
// twenty thousand: points of two decimals within 600 of the origin, so
// nearly no square or partial sum is exact, against the definition. The
// first pair is one where adding the squares in another order changes the
// length.
TEST(Distance, SquaresAddedInTheirOrderOnManyPoints) {
  testing_support::Random random(41);
  const auto coordinate = [&random] { return static_cast<double>(random.below(120001) - 60000) / 100.0; };
  std::vector<std::pair<Point3, Point3>> pairs = {{{284.43, 8.38, -564.35}, {0, 0, 0}}};
  for (int i = 0; i < 400000; ++i) {
    pairs.push_back({{coordinate(), coordinate(), coordinate()}, {coordinate(), coordinate(), coordinate()}});
  }
  for (const auto& [a, b] : pairs) {
    const double expected = definedDistance(a, b);
    ASSERT_EQ(math3d::distance(a, b), expected) << std::setprecision(17) << "(" << a.x << ", " << a.y << ", " << a.z
                                                 << ") to (" << b.x << ", " << b.y << ", " << b.z << ")";
    ASSERT_EQ(math3d::length(a), definedDistance(a, {0, 0, 0}))
        << std::setprecision(17) << "(" << a.x << ", " << a.y << ", " << a.z << ")";
  }
}

// The reference's own check, on values worked by hand: 3-4-5 and 2-3-6-7
// are exact throughout; the root of 2 (binary 1.0110101000001001111...),
// its 65th bit 0 and bits 54 to 64 10010000100, rounds down to 64 bits,
// then up to 53, to the double nearest the root of 2; a sum of squares
// beyond the double's range keeps its root.
TEST(Distance, TheDefinitionsReferenceOnHandWorkedCases) {
  EXPECT_EQ(definedDistance({3, 0, 0}, {0, -4, 0}), 5.0);
  EXPECT_EQ(definedDistance({-7, 5, 2}, {-1, 2, 0}), 7.0);
  EXPECT_EQ(definedDistance({1, 1, 0}, {0, 0, 0}), std::sqrt(2.0));
  EXPECT_EQ(definedDistance({0, 0, 1e200}, {0, 0, -1e200}), 2e200);
  EXPECT_EQ(definedDistance({1, 2, 3}, {1, 2, 3}), 0.0);
}

TEST(Normalise, Cases) {
  Point3 zero{0, 0, 0};
  math3d::normalise(zero);
  EXPECT_TRUE(sameBits(zero, {0, 0, 0}));
  Point3 negativeZero{-0.0, 0, -0.0};
  math3d::normalise(negativeZero);
  EXPECT_TRUE(sameBits(negativeZero, {-0.0, 0, -0.0}));

  Point3 down{0, 0, -2};
  math3d::normalise(down);
  EXPECT_TRUE(sameBits(down, {0, 0, -1}));

  // One reciprocal R = 1/5 stored as double, then 3 R: that product is the
  // exact midpoint between 0.6 and the double above it, and goes to the even
  // one above. Three divisions would give 0.6 itself.
  Point3 p{3, 0, 4};
  math3d::normalise(p);
  EXPECT_EQ(p.x, std::nextafter(0.6, 1.0));
  EXPECT_EQ(p.y, 0.0);
  EXPECT_DOUBLE_EQ(p.z, 0.8);

  Point3 big{1e200, 1e200, 0};  // squares beyond double, within the extended range
  math3d::normalise(big);
  EXPECT_DOUBLE_EQ(big.x, std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(big.y, std::sqrt(0.5));
}

// ---- projectVertex ------------------------------------------------------

struct Projection {
  Point3 position;
  std::int16_t depth;
  std::int16_t sx, sy;
};

TEST(ProjectVertex, Cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Projection> cases = {
      {{0, 0, 0}, 0, 160, 100},
      {{100, -100, 0}, 0, 210, 50},
      {{100, 100, 512}, 0, 260, 200},  // f = 1 at z = 512
      {{100, 100, 0}, 512, 260, 200},  // the same through the depth
      // f = 1/2: halves go to the even neighbour.
      {{1, 1, 0}, 0, 160, 100},
      {{3, 3, 0}, 0, 162, 102},
      {{5, 5, 0}, 0, 162, 102},
      {{-1, -1, 0}, 0, 160, 100},
      {{-3, -3, 0}, 0, 158, 98},
      // Behind the eye the divisor is negative: mirrored through the centre.
      {{100, 50, 1536}, 0, 60, 50},
      // The sums keep their low 16 bits: 40000 + 160 - 65536.
      {{625, 0, 1016}, 0, -25376, 100},
      {{0, 625, 1016}, 0, 160, -25436},
      // On the eye the divisor is 0: f = 0, the centre.
      {{7, 9, 1024}, 0, 160, 100},
      {{5, 5, 1000}, 24, 160, 100},
      // Beyond 32 bits the rounding saturates, then the sum wraps:
      // 2147483647 + 160 keeps 159, -2147483648 + 100 keeps 100.
      {{1e12, -1e12, 0}, 0, 159, 100},
      {{nan, 0, 0}, 0, 160, 100},
  };
  for (const Projection& c : cases) {
    Vertex v{c.position, 1, 2};
    math3d::projectVertex(v, c.depth);
    EXPECT_EQ(v.sx, c.sx) << c.position.x << " " << c.position.y << " " << c.position.z << " d " << c.depth;
    EXPECT_EQ(v.sy, c.sy) << c.position.x << " " << c.position.y << " " << c.position.z << " d " << c.depth;
    EXPECT_TRUE(sameBits(v.position, c.position));
  }
}

// f is stored as a double before it multiplies. With z = 396 the divisor is
// 628, and x = 100.5 * 628 / 512 makes the true x f exactly 100.5. The double
// nearest 512 / 628 lies above the quotient and the extended nearest lies
// below it, so the stored factor gives 101 and the unstored one would give 100.
TEST(ProjectVertex, FactorStoredAsDouble) {
  Vertex v{{123.26953125, 123.26953125, 396}, 0, 0};
  math3d::projectVertex(v, 0);
  EXPECT_EQ(v.sx, 160 + 101);
  EXPECT_EQ(v.sy, 100 + 101);
  EXPECT_EQ(coprocessor::roundReal(Extended(123.26953125) * (Extended(512.0) / 628.0)), 100);
}

}  // namespace
