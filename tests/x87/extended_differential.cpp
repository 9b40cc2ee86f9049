// The portable extended arithmetic against the coprocessor itself: for
// millions of operands of every kind, each operation gives the very bits the
// x87 gives. Built only where long double is the x87's, the one machine that
// can be the reference.
//
// The operands: doubles of every exponent (subnormal ones, infinities and
// NaNs among them), extended values of every exponent (their own subnormals,
// and values near overflow), values beside each other (cancellation), short
// significands (products and quotients that land exactly on a halfway point
// of the 64 bits, and values that then land on a halfway point of the 53
// bits of a double: the double-rounding cases), and the special values.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/extended_parts.h"
#include "math3d/math3d.h"
#include "coprocessor/extended.h"
#include "coprocessor/reals.h"
#include "tests/random.h"

namespace {

using coprocessor::PortableExtended;

static_assert(coprocessor::kLongDoubleIsX87, "the reference is the x87's long double");

// A value as the coprocessor stores it.
using Bits = testing_support::ExtendedParts;

Bits bitsOf(long double value) { return testing_support::partsOf(value); }
Bits bitsOf(PortableExtended value) { return testing_support::partsOf(value); }

long double nativeOf(Bits bits) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &bits.significand, sizeof bits.significand);
  std::memcpy(bytes + sizeof bits.significand, &bits.signAndExponent, sizeof bits.signAndExponent);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

PortableExtended portableOf(Bits bits) { return PortableExtended::fromParts(bits.signAndExponent, bits.significand); }

std::uint64_t doubleBits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::string describe(Bits bits) {
  std::ostringstream text;
  text << std::hex << std::setfill('0') << std::setw(4) << bits.signAndExponent << ':' << std::setw(16)
       << bits.significand << " (" << std::dec << static_cast<double>(nativeOf(bits)) << ")";
  return text.str();
}

// The same operands on every run, so a difference repeats.
using testing_support::Random;

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

Bits fromDouble(double value) { return bitsOf(static_cast<long double>(value)); }

// Any double: every bit pattern is as likely, so every exponent is.
Bits anyDouble(Random& random) {
  const std::uint64_t pattern = random.next();
  double value;
  std::memcpy(&value, &pattern, sizeof value);
  return fromDouble(value);
}

// Any finite extended value, subnormal ones included.
Bits anyExtended(Random& random) {
  const auto sign = static_cast<std::uint16_t>(random.below(2) << 15);
  const int biased = random.below(0x7FFF);
  std::uint64_t significand = random.next();
  significand = biased == 0 ? significand >> (1 + random.below(64)) : significand | kTop;
  return {static_cast<std::uint16_t>(sign | biased), significand};
}

// Extended values near the ends of the exponent range, where results
// overflow or become subnormal.
Bits edgeExtended(Random& random) {
  const auto sign = static_cast<std::uint16_t>(random.below(2) << 15);
  const int biased = random.below(2) == 0 ? 1 + random.below(80) : 0x7FFE - random.below(80);
  return {static_cast<std::uint16_t>(sign | biased), random.next() | kTop};
}

// Values of modest size, as the programs compute with.
Bits modest(Random& random) {
  const auto sign = static_cast<std::uint16_t>(random.below(2) << 15);
  const int biased = 16383 - 70 + random.below(140);
  return {static_cast<std::uint16_t>(sign | biased), random.next() | kTop};
}

// A short significand: an odd number of 1 to 40 bits times a power of two.
// Sums, products and quotients of such values are often exactly halfway
// between two 64-bit values, and often land on halfway points of a double.
Bits shortSignificand(Random& random) {
  const int width = 1 + random.below(40);
  const std::uint64_t odd = (random.next() >> (64 - width)) | 1 | (std::uint64_t{1} << (width - 1));
  const auto sign = static_cast<std::uint16_t>(random.below(2) << 15);
  const int biased = 16383 - 40 + random.below(80);
  return {static_cast<std::uint16_t>(sign | biased), odd << (64 - width)};
}

// A 64-bit value whose last 11 bits lie at or beside a double's halfway
// point: its store to a double is a tie, or only just not one.
Bits doubleTie(Random& random) {
  const std::uint64_t lowBits[] = {0x400, 0x3FF, 0x401, 0x000, 0x7FF, 0x001};
  const auto sign = static_cast<std::uint16_t>(random.below(2) << 15);
  // Normal doubles, and the exponents where a double is subnormal or overflows.
  const int choice = random.below(3);
  const int exponent = choice == 0 ? -1022 + random.below(2046) : choice == 1 ? -1080 + random.below(60) : 1020 + random.below(5);
  const std::uint64_t significand = (random.next() | kTop) & ~std::uint64_t{0x7FF};
  return {static_cast<std::uint16_t>(sign | (exponent + 16383)), significand | lowBits[random.below(6)]};
}

Bits special(Random& random) {
  const Bits values[] = {
      {0x0000, 0},                                  // +0
      {0x8000, 0},                                  // -0
      {0x7FFF, kTop},                               // +infinity
      {0xFFFF, kTop},                               // -infinity
      {0x7FFF, kTop | (std::uint64_t{1} << 62)},    // a quiet NaN
      {0xFFFF, kTop | (std::uint64_t{1} << 62) | (random.next() >> 2)},  // with a payload
      {0x7FFF, kTop | (random.next() >> 2) | 1},    // a signalling NaN
      {0x0000, 1},                                  // the smallest subnormal
      {0x0000, kTop - 1},                           // the largest subnormal
      {0x0001, kTop},                               // the smallest normal
      {0x7FFE, ~std::uint64_t{0}},                  // the largest finite
      {0x3FFF, kTop},                               // 1
      {0xBFFF, kTop},                               // -1
  };
  return values[random.below(static_cast<int>(std::size(values)))];
}

Bits operand(Random& random) {
  switch (random.below(8)) {
    case 0:
      return anyDouble(random);
    case 1:
      return anyExtended(random);
    case 2:
      return edgeExtended(random);
    case 3:
      return modest(random);
    case 4:
    case 5:
      return shortSignificand(random);
    case 6:
      return doubleTie(random);
    default:
      return special(random);
  }
}

// The second operand: often of the first one's size, so that sums cancel
// and quotients lie near 1.
Bits partner(Random& random, Bits first) {
  if (random.below(4) != 0) return operand(random);
  Bits near = operand(random);
  const int shift = random.below(3) - 1;
  const int biased = (first.signAndExponent & 0x7FFF) + shift;
  if (biased <= 0 || biased >= 0x7FFF || (first.significand & kTop) == 0) return near;
  near.signAndExponent = static_cast<std::uint16_t>((near.signAndExponent & 0x8000) | biased);
  near.significand = random.below(2) == 0 ? first.significand ^ (random.next() >> random.below(64)) : near.significand | kTop;
  near.significand |= kTop;
  return near;
}

// Counts the operations whose results differ and describes the first few;
// an operation's operands are described only when it differs.
class Differences {
 public:
  template <typename Describe>
  void check(const char* operation, const Describe& operands, Bits native, Bits portable) {
    ++checked_;
    if (native == portable) return;
    ++count_;
    if (examples_.size() < 10) {
      examples_.push_back(std::string(operation) + "(" + operands() + "): x87 " + describe(native) + ", portable " +
                          describe(portable));
    }
  }
  template <typename Describe>
  void check(const char* operation, const Describe& operands, std::int64_t native, std::int64_t portable) {
    check(operation, operands, Bits{0, static_cast<std::uint64_t>(native)}, Bits{0, static_cast<std::uint64_t>(portable)});
  }
  long count() const { return count_; }
  long checked() const { return checked_; }
  std::string examples() const {
    std::string text;
    for (const std::string& example : examples_) text += example + "\n";
    return text;
  }

 private:
  long count_ = 0;
  long checked_ = 0;
  std::vector<std::string> examples_;
};

constexpr int kPairs = 2'000'000;

TEST(ExtendedDifferential, ArithmeticOnMillionsOfOperands) {
  Random random(0xE87E'17DE'D0FF'0001u);
  Differences differences;
  for (int i = 0; i < kPairs; ++i) {
    const Bits a = operand(random);
    const Bits b = partner(random, a);
    const long double x = nativeOf(a);
    const long double y = nativeOf(b);
    const PortableExtended p = portableOf(a);
    const PortableExtended q = portableOf(b);
    const auto both = [&] { return describe(a) + ", " + describe(b); };
    differences.check("+", both, bitsOf(x + y), bitsOf(p + q));
    differences.check("-", both, bitsOf(x - y), bitsOf(p - q));
    differences.check("*", both, bitsOf(x * y), bitsOf(p * q));
    differences.check("/", both, bitsOf(x / y), bitsOf(p / q));
    differences.check("==", both, x == y, p == q);
    differences.check("<", both, x < y, p < q);
    differences.check("<=", both, x <= y, p <= q);
    const auto one = [&] { return describe(a); };
    differences.check("squareRoot", one, bitsOf(std::sqrt(x)), bitsOf(coprocessor::squareRoot(p)));
    differences.check("-", one, bitsOf(-x), bitsOf(-p));
    differences.check("double", one, doubleBits(static_cast<double>(x)), doubleBits(static_cast<double>(p)));
    differences.check("roundReal", one, coprocessor::roundReal(x), coprocessor::roundReal(p));
    differences.check("truncReal", one, coprocessor::truncReal(x), coprocessor::truncReal(p));
  }
  EXPECT_EQ(differences.count(), 0) << "of " << differences.checked() << " operations; the first:\n"
                                    << differences.examples();
  EXPECT_GT(differences.checked(), 20'000'000);
}

// The conversions to integers take the coprocessor's own integer store
// where it rounds to nearest and the result fits; everything else goes by
// the value's parts. Both ways must agree wherever the short one is taken,
// and the short one must not be taken where it would be wrong: at halves
// and beside them, at the edges of the 32-bit range, for -0, NaNs and
// infinities, and in every rounding mode.
TEST(ExtendedDifferential, ConversionsByTheStoreAndByParts) {
  std::vector<long double> values;
  const long double ulp = 0x1p-63L;  // at 1
  for (long double base : {0.0L, 0.5L, 1.0L, 1.5L, 2.5L, 3.5L, 255.5L, 319.5L, 1073741824.5L, 2147483646.5L,
                           2147483647.0L, 2147483647.5L, 2147483648.0L, 2147483648.5L, 2147483649.0L, 4294967296.0L,
                           0x1p62L, 0x1p63L, 0x1p64L}) {
    const long double step = base < 1 ? ulp : base * ulp;
    for (int k = -3; k <= 3; ++k) {
      values.push_back(base + k * step);
      values.push_back(-(base + k * step));
    }
  }
  values.push_back(-0.0L);
  values.push_back(std::numeric_limits<long double>::infinity());
  values.push_back(-std::numeric_limits<long double>::infinity());
  values.push_back(std::numeric_limits<long double>::quiet_NaN());
  values.push_back(-std::numeric_limits<long double>::quiet_NaN());
  values.push_back(std::numeric_limits<long double>::denorm_min());
  values.push_back(std::numeric_limits<long double>::max());
  Random random(0xE87E'17DE'D0FF'0005u);
  for (int i = 0; i < 200000; ++i) {
    values.push_back(nativeOf(operand(random)));
    // Values of every size up to beyond the range, and halves among them.
    const long double whole = std::ldexp(static_cast<long double>(random.next() >> 1), random.below(40) - 62);
    values.push_back(random.below(2) == 0 ? whole : -whole);
    values.push_back(std::trunc(whole) + 0.5L);
  }
  Differences differences;
  const int saved = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const long double value : values) {
      const auto one = [&] { return describe(bitsOf(value)) + " mode " + std::to_string(mode); };
      differences.check("roundReal", one, coprocessor::roundReal(value), coprocessor::roundRealByParts(value));
      differences.check("truncReal", one, coprocessor::truncReal(value), coprocessor::truncRealByParts(value));
      differences.check("roundReal portable", one, coprocessor::roundReal(value),
                        coprocessor::roundReal(portableOf(bitsOf(value))));
      differences.check("truncReal portable", one, coprocessor::truncReal(value),
                        coprocessor::truncReal(portableOf(bitsOf(value))));
    }
  }
  std::fesetround(saved);
  EXPECT_EQ(differences.count(), 0) << "of " << differences.checked() << " conversions; the first:\n"
                                    << differences.examples();
}

// The way in: every double and every 32-bit integer is held exactly, and a
// signalling NaN comes in quieted.
TEST(ExtendedDifferential, ConversionsIn) {
  Random random(0xE87E'17DE'D0FF'0002u);
  Differences differences;
  for (int i = 0; i < kPairs; ++i) {
    const std::uint64_t pattern = random.next();
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    const auto text = [&] {
      std::ostringstream hex;
      hex << std::hexfloat << value;
      return hex.str();
    };
    differences.check("from double", text, bitsOf(static_cast<long double>(value)), bitsOf(PortableExtended(value)));
    const auto whole = static_cast<std::int32_t>(random.next() >> (32 + random.below(32)));
    const std::int32_t integer = random.below(2) == 0 ? whole : -whole;
    differences.check("from int32", [&] { return std::to_string(integer); }, bitsOf(static_cast<long double>(integer)),
                      bitsOf(PortableExtended(integer)));
  }
  for (const std::int32_t integer : {0, 1, -1, 2147483647, -2147483647 - 1}) {
    differences.check("from int32", [&] { return std::to_string(integer); }, bitsOf(static_cast<long double>(integer)),
                      bitsOf(PortableExtended(integer)));
  }
  EXPECT_EQ(differences.count(), 0) << differences.examples();
}

// The operations the programs form most: two doubles in, a double out, each
// rounded twice on the way (to 64 bits, then to 53), where the two roundings
// together can differ from one.
TEST(ExtendedDifferential, DoublesInDoubleOut) {
  Random random(0xE87E'17DE'D0FF'0003u);
  Differences differences;
  for (int i = 0; i < kPairs; ++i) {
    // Doubles with short significands make double-rounding cases common.
    const int widthA = 1 + random.below(53);
    const int widthB = 1 + random.below(53);
    const double a = std::ldexp(static_cast<double>((random.next() >> (64 - widthA)) | 1), random.below(200) - 100);
    const double b = std::ldexp(static_cast<double>((random.next() >> (64 - widthB)) | 1), random.below(200) - 100);
    const double c = random.below(2) == 0 ? -b : b;
    const auto text = [&] {
      std::ostringstream hex;
      hex << std::hexfloat << a << ", " << c;
      return hex.str();
    };
    const long double x = a;
    const PortableExtended p = a;
    differences.check("+", text, doubleBits(static_cast<double>(x + c)), doubleBits(static_cast<double>(p + c)));
    differences.check("*", text, doubleBits(static_cast<double>(x * c)), doubleBits(static_cast<double>(p * c)));
    differences.check("/", text, doubleBits(static_cast<double>(x / c)), doubleBits(static_cast<double>(p / c)));
  }
  EXPECT_EQ(differences.count(), 0) << differences.examples();
}

// The tables' arguments (i pi) / 180 with the 64-bit pi, bit for bit, and
// the 720 doubles the tables store from their sines and cosines. The
// portable sine and cosine are correctly rounded to 64 bits; the C library's
// long double ones, which the native build calls, are within one unit of
// the 64th bit and in 20 of these 720 results one unit off, never where the
// store to a double could tell. So the tables are the same, and no table
// entry depends on which library a build links.
TEST(ExtendedDifferential, TableSinesAndCosines) {
  Differences angles;
  Differences tables;
  const long double nativePi = 3.14159265358979323846264338327950288L;
  EXPECT_EQ(bitsOf(nativePi), bitsOf(coprocessor::portablePi()));
  for (int i = 0; i < math3d::kDegrees; ++i) {
    const long double x = (static_cast<long double>(i) * nativePi) / 180.0L;
    const PortableExtended p = (PortableExtended(i) * coprocessor::portablePi()) / 180.0;
    const auto degrees = [&] { return std::to_string(i) + " degrees"; };
    angles.check("angle", degrees, bitsOf(x), bitsOf(p));
    const std::pair<long double, PortableExtended> results[] = {{std::sin(x), coprocessor::sine(p)},
                                                                 {std::cos(x), coprocessor::cosine(p)}};
    for (const auto& [native, portable] : results) {
      tables.check("table entry", degrees, doubleBits(static_cast<double>(native)),
                   doubleBits(static_cast<double>(portable)));
      // Within one unit of the 64th bit.
      const long double unit = std::fabs(native) * 0x1p-63L;
      EXPECT_LE(std::fabs(native - nativeOf(bitsOf(portable))), unit) << degrees();
    }
  }
  EXPECT_EQ(angles.checked(), 360);
  EXPECT_EQ(tables.checked(), 720);
  EXPECT_EQ(angles.count(), 0) << angles.examples();
  EXPECT_EQ(tables.count(), 0) << tables.examples();
}

}  // namespace
