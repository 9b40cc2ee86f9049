// extended.cpp - the coprocessor's arithmetic in integers.
//
// A finite value is unpacked to a sign, an exponent and a 64-bit significand
// with its top bit set (value = significand * 2^(exponent - 63)), subnormals
// normalised on the way. Each operation forms its exact result, or enough of
// it: the 64 bits that stay, the 64 below them, and a sticky bit for anything
// lower folded into the lowest of those. roundOnce() then rounds, to
// nearest with ties to even, into the coprocessor's format, subnormal and
// overflowing results included. The conversion to double rounds the same
// way into the double's format.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "coprocessor/extended.h"

namespace coprocessor {

namespace {

using U64 = std::uint64_t;

constexpr int kBias = 16383;
constexpr int kSpecialExponent = 0x7FFF;    // infinities and NaNs
constexpr int kMinExponent = 1 - kBias;     // the smallest normal exponent, -16382
constexpr U64 kTop = U64{1} << 63;          // the integer bit
constexpr U64 kQuiet = U64{1} << 62;        // a NaN's quiet bit
constexpr std::uint16_t kSignBit = 0x8000;

int leadingZeros(U64 value) {  // value != 0
#if defined(__GNUC__)
  return __builtin_clzll(value);
#else
  int count = 0;
  for (; (value & kTop) == 0; value <<= 1) ++count;
  return count;
#endif
}

// The full 128-bit product of two 64-bit numbers.
void multiply64(U64 a, U64 b, U64& high, U64& low) {
  const U64 aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
  const U64 bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const U64 lowLow = aLow * bLow;
  const U64 highLow = aHigh * bLow;
  const U64 lowHigh = aLow * bHigh;
  const U64 highHigh = aHigh * bHigh;
  const U64 middle = (lowLow >> 32) + (highLow & 0xFFFFFFFFu) + (lowHigh & 0xFFFFFFFFu);
  low = (middle << 32) | (lowLow & 0xFFFFFFFFu);
  high = highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32);
}

// (high:low) shifted right by count, every bit shifted out folded into the
// lowest bit that stays, so that it still counts for rounding.
void shiftRightSticky(U64& high, U64& low, int count) {
  if (count <= 0) return;
  if (count >= 128) {
    low = (high | low) != 0;
    high = 0;
  } else if (count >= 64) {
    const int rest = count - 64;
    const U64 lost = low | (rest == 0 ? 0 : high << (64 - rest));
    low = (rest == 0 ? high : high >> rest) | (lost != 0);
    high = 0;
  } else {
    const U64 lost = low << (64 - count);
    low = (low >> count) | (high << (64 - count)) | (lost != 0);
    high >>= count;
  }
}

enum class Kind { zero, finite, infinity, nan, invalid };

struct Unpacked {
  Kind kind;
  bool negative;
  int exponent;     // finite: value = significand * 2^(exponent - 63)
  U64 significand;  // finite: top bit set
};

Unpacked unpack(PortableExtended value) {
  const bool negative = (value.signAndExponent() & kSignBit) != 0;
  const int biased = value.signAndExponent() & 0x7FFF;
  const U64 significand = value.significand();
  if (biased == kSpecialExponent) {
    if ((significand & kTop) == 0) return {Kind::invalid, negative, 0, 0};  // pseudo-infinity or pseudo-NaN
    return {(significand << 1) == 0 ? Kind::infinity : Kind::nan, negative, 0, significand};
  }
  if (significand == 0) return {Kind::zero, negative, 0, 0};
  if (biased == 0) {  // subnormal: the integer bit weighs 2^-16382
    const int shift = leadingZeros(significand);
    return {Kind::finite, negative, kMinExponent - shift, significand << shift};
  }
  if ((significand & kTop) == 0) return {Kind::invalid, negative, 0, 0};  // unnormal
  return {Kind::finite, negative, biased - kBias, significand};
}

PortableExtended make(bool negative, int biased, U64 significand) {
  return PortableExtended::fromParts(static_cast<std::uint16_t>((negative ? kSignBit : 0) | biased), significand);
}
PortableExtended zero(bool negative) { return make(negative, 0, 0); }
PortableExtended infinity(bool negative) { return make(negative, kSpecialExponent, kTop); }
// The coprocessor's answer to an invalid operation: the negative quiet NaN.
PortableExtended defaultNaN() { return make(true, kSpecialExponent, kTop | kQuiet); }

// (high + low / 2^64) * 2^(exponent - 63), high's top bit set, rounded once.
PortableExtended roundOnce(bool negative, int exponent, U64 high, U64 low) {
  int biased = exponent + kBias;
  if (exponent < kMinExponent) {
    // Subnormal: the significand moves right until its exponent is the
    // smallest, then rounds at the format's last place.
    shiftRightSticky(high, low, std::min(kMinExponent - exponent, 128));
    biased = 0;
  }
  if (low > kTop || (low == kTop && (high & 1) != 0)) {
    ++high;
    if (high == 0) {  // 1.11...1 rounded up to 10.00...0
      high = kTop;
      ++biased;
    } else if (biased == 0 && (high & kTop) != 0) {
      biased = 1;  // a subnormal rounded up to the smallest normal
    }
  }
  if (biased >= kSpecialExponent) return infinity(negative);
  if (high == 0) return zero(negative);
  return make(negative, biased, high);
}

bool isNaN(PortableExtended value) {
  return (value.signAndExponent() & 0x7FFF) == kSpecialExponent && (value.significand() & kTop) != 0 &&
         (value.significand() << 1) != 0;
}

PortableExtended quieted(PortableExtended nan) {
  return PortableExtended::fromParts(nan.signAndExponent(), nan.significand() | kQuiet);
}

// The NaN an operation with a NaN operand gives: a quiet one before a
// signalling one, else the larger significand, else the positive one; quieted.
PortableExtended propagate(PortableExtended a, PortableExtended b) {
  const bool aNaN = isNaN(a);
  const bool bNaN = isNaN(b);
  if (aNaN && bNaN) {
    const bool aQuiet = (a.significand() & kQuiet) != 0;
    const bool bQuiet = (b.significand() & kQuiet) != 0;
    if (aQuiet != bQuiet) return quieted(aQuiet ? a : b);
    if (a.significand() != b.significand()) return quieted(a.significand() > b.significand() ? a : b);
    return quieted((a.signAndExponent() & kSignBit) == 0 ? a : b);
  }
  return quieted(aNaN ? a : b);
}

bool either(const Unpacked& a, const Unpacked& b, Kind kind) { return a.kind == kind || b.kind == kind; }

// a + b, or a - b when `subtract`.
PortableExtended sum(PortableExtended a, PortableExtended b, bool subtract) {
  Unpacked x = unpack(a);
  Unpacked y = unpack(b);
  if (either(x, y, Kind::nan)) return propagate(a, b);
  if (either(x, y, Kind::invalid)) return defaultNaN();
  if (subtract) y.negative = !y.negative;
  if (either(x, y, Kind::infinity)) {
    if (x.kind == y.kind && x.negative != y.negative) return defaultNaN();  // inf - inf
    return infinity(x.kind == Kind::infinity ? x.negative : y.negative);
  }
  if (x.kind == Kind::zero && y.kind == Kind::zero) return zero(x.negative && y.negative);
  if (x.kind == Kind::zero) return subtract ? -b : b;
  if (y.kind == Kind::zero) return a;

  // x is the larger in magnitude; y is lined up under it.
  if (y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand)) std::swap(x, y);
  U64 high = x.significand;
  U64 low = 0;
  U64 yHigh = y.significand;
  U64 yLow = 0;
  shiftRightSticky(yHigh, yLow, std::min(x.exponent - y.exponent, 128));
  int exponent = x.exponent;
  if (x.negative == y.negative) {
    low += yLow;
    const U64 carryIn = low < yLow;
    const U64 partial = high + yHigh;
    const bool carryOut = partial < high || partial + carryIn < partial;
    high = partial + carryIn;
    if (carryOut) {
      shiftRightSticky(high, low, 1);
      high |= kTop;
      ++exponent;
    }
  } else {
    // A sticky bit in yLow makes the difference odd in its last place, which
    // rounds as the exact difference does.
    const U64 borrow = low < yLow;
    low -= yLow;
    high = high - yHigh - borrow;
    if (high == 0 && low == 0) return zero(false);  // exact cancellation: +0
    const int shift = high != 0 ? leadingZeros(high) : 64 + leadingZeros(low);
    if (shift >= 64) {
      high = low << (shift - 64);
      low = 0;
    } else if (shift > 0) {
      high = (high << shift) | (low >> (64 - shift));
      low <<= shift;
    }
    exponent -= shift;
  }
  return roundOnce(x.negative, exponent, high, low);
}

// Magnitude order of two values of one sign: zero, then finite ones, then infinity.
int compareMagnitudes(const Unpacked& a, const Unpacked& b) {
  auto rank = [](Kind kind) { return kind == Kind::zero ? 0 : kind == Kind::finite ? 1 : 2; };
  if (rank(a.kind) != rank(b.kind)) return rank(a.kind) < rank(b.kind) ? -1 : 1;
  if (a.kind != Kind::finite) return 0;
  if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
  if (a.significand != b.significand) return a.significand < b.significand ? -1 : 1;
  return 0;
}

// --- sine and cosine: 256-bit fixed point, 224 bits below the point --------

constexpr int kLimbs = 8;
constexpr int kFractionBits = 224;
using Fixed = std::array<std::uint32_t, kLimbs>;  // lowest limb first

// pi / 2, its first 256 bits.
constexpr Fixed kHalfPi = {0x04177D4C, 0x14CF98E8, 0x52049C11, 0x01B839A2,
                           0x898CC517, 0x42D18469, 0x921FB544, 0x00000001};

bool isZero(const Fixed& a) {
  return std::all_of(a.begin(), a.end(), [](std::uint32_t limb) { return limb == 0; });
}

int compare(const Fixed& a, const Fixed& b) {
  for (int i = kLimbs - 1; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Fixed add(const Fixed& a, const Fixed& b) {
  Fixed result{};
  U64 carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    const U64 total = U64{a[i]} + b[i] + carry;
    result[i] = static_cast<std::uint32_t>(total);
    carry = total >> 32;
  }
  return result;
}

Fixed subtract(const Fixed& a, const Fixed& b) {  // a >= b
  Fixed result{};
  std::int64_t borrow = 0;
  for (int i = 0; i < kLimbs; ++i) {
    std::int64_t difference = std::int64_t{a[i]} - b[i] - borrow;
    borrow = difference < 0;
    if (difference < 0) difference += std::int64_t{1} << 32;
    result[i] = static_cast<std::uint32_t>(difference);
  }
  return result;
}

Fixed multiplySmall(const Fixed& a, std::uint32_t factor) {
  Fixed result{};
  U64 carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    const U64 total = U64{a[i]} * factor + carry;
    result[i] = static_cast<std::uint32_t>(total);
    carry = total >> 32;
  }
  return result;
}

Fixed divideSmall(const Fixed& a, std::uint32_t divisor) {
  Fixed result{};
  U64 remainder = 0;
  for (int i = kLimbs - 1; i >= 0; --i) {
    const U64 current = (remainder << 32) | a[i];
    result[i] = static_cast<std::uint32_t>(current / divisor);
    remainder = current % divisor;
  }
  return result;
}

// (a b) / 2^224, truncated.
Fixed multiply(const Fixed& a, const Fixed& b) {
  std::array<U64, 2 * kLimbs + 1> wide{};
  for (int i = 0; i < kLimbs; ++i) {
    U64 carry = 0;
    for (int j = 0; j < kLimbs; ++j) {
      const U64 total = U64{a[i]} * b[j] + (wide[i + j] & 0xFFFFFFFFu) + carry;
      wide[i + j] = total & 0xFFFFFFFFu;
      carry = total >> 32;
    }
    wide[i + kLimbs] += carry;
  }
  Fixed result{};
  for (int i = 0; i < kLimbs; ++i) result[i] = static_cast<std::uint32_t>(wide[i + kFractionBits / 32]);
  return result;
}

// The magnitude significand * 2^(exponent - 63), exactly, for -161 <= exponent <= 31.
Fixed toFixed(U64 significand, int exponent) {
  Fixed result{};
  const int shift = exponent - 63 + kFractionBits;  // the significand's lowest bit lands here
  for (int bit = 0; bit < 64; ++bit) {
    if ((significand >> bit & 1) != 0) {
      const int position = shift + bit;
      result[position / 32] |= std::uint32_t{1} << (position % 32);
    }
  }
  return result;
}

// A fixed-point magnitude, rounded once to the coprocessor's format.
PortableExtended fromFixed(const Fixed& value, bool negative) {
  if (isZero(value)) return zero(negative);
  int top = kLimbs * 32 - 1;
  while ((value[top / 32] >> (top % 32) & 1) == 0) --top;
  // The 128 bits from the top one down, anything lower as a sticky bit.
  U64 parts[2] = {0, 0};
  bool sticky = false;
  for (int position = top, index = 0; position >= 0; --position, ++index) {
    const bool bit = (value[position / 32] >> (position % 32) & 1) != 0;
    if (index < 128) {
      parts[index / 64] |= U64{bit} << (63 - index % 64);
    } else {
      sticky = sticky || bit;
    }
  }
  return roundOnce(negative, top - kFractionBits, parts[0], parts[1] | U64{sticky});
}

// sin r or cos r for 0 <= r < 1 by their series, whose terms fall and alternate.
Fixed series(const Fixed& r, bool sineSeries) {
  const Fixed square = multiply(r, r);
  Fixed one{};
  one[kFractionBits / 32] = 1;
  Fixed term = sineSeries ? r : one;
  Fixed total = term;
  for (std::uint32_t n = sineSeries ? 2 : 1; !isZero(term); n += 2) {
    term = divideSmall(multiply(term, square), n * (n + 1));
    total = ((n + 1) / 2) % 2 == 1 ? subtract(total, term) : add(total, term);  // term j has the sign (-1)^j
  }
  return total;
}

PortableExtended sineOrCosine(PortableExtended value, bool wantSine) {
  const Unpacked x = unpack(value);
  if (x.kind == Kind::nan) return quieted(value);
  if (x.kind != Kind::zero && x.kind != Kind::finite) return defaultNaN();
  if (x.kind == Kind::zero || x.exponent < -33) {
    // Below 2^-33 the series' second term lies under half the last place.
    return wantSine ? value : PortableExtended(1);
  }
  if (x.exponent >= 16) return defaultNaN();

  // |x| = k pi/2 + r with |r| <= pi/4, k from the double quotient (an
  // approximate k still leaves |r| under 1).
  const Fixed magnitude = toFixed(x.significand, x.exponent);
  const double approximate = std::ldexp(static_cast<double>(x.significand), x.exponent - 63);
  const auto k = static_cast<std::uint32_t>(approximate / 1.5707963267948966 + 0.5);
  const Fixed multiple = multiplySmall(kHalfPi, k);
  const bool rNegative = compare(magnitude, multiple) < 0;
  const Fixed r = rNegative ? subtract(multiple, magnitude) : subtract(magnitude, multiple);

  // sin(k pi/2 + r) and cos(k pi/2 + r) by the quadrant k mod 4.
  const int quadrant = static_cast<int>((k + (wantSine ? 0 : 1)) % 4);
  const bool useSine = quadrant % 2 == 0;
  bool negative = quadrant >= 2;
  if (useSine && rNegative) negative = !negative;     // sin(-r) = -sin r
  if (wantSine && x.negative) negative = !negative;   // sin(-x) = -sin x; cos is even
  return fromFixed(series(r, useSine), negative);
}

}  // namespace

PortableExtended::PortableExtended(double value) {
  U64 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  const U64 fraction = bits & ((U64{1} << 52) - 1);
  if (biased == 0x7FF) {
    // A signalling NaN is quieted on the way in, as the coprocessor loads it.
    *this = fraction == 0 ? infinity(negative) : make(negative, kSpecialExponent, kTop | kQuiet | fraction << 11);
  } else if (biased == 0) {
    if (fraction == 0) {
      *this = zero(negative);
    } else {  // a subnormal double is a normal extended value
      const int shift = leadingZeros(fraction);
      *this = make(negative, -1011 - shift + kBias, fraction << shift);
    }
  } else {
    *this = make(negative, biased - 1023 + kBias, kTop | fraction << 11);
  }
}

PortableExtended::PortableExtended(std::int32_t value) {
  if (value == 0) return;
  const bool negative = value < 0;
  const U64 magnitude = negative ? U64{0} - static_cast<U64>(static_cast<std::int64_t>(value)) : static_cast<U64>(value);
  const int shift = leadingZeros(magnitude);
  *this = make(negative, 63 - shift + kBias, magnitude << shift);
}

PortableExtended PortableExtended::fromParts(std::uint16_t signAndExponent, std::uint64_t significand) {
  PortableExtended value;
  value.signAndExponent_ = signAndExponent;
  value.significand_ = significand;
  return value;
}

PortableExtended::operator double() const {
  const Unpacked x = unpack(*this);
  U64 bits = x.negative ? U64{1} << 63 : 0;
  switch (x.kind) {
    case Kind::zero:
      break;
    case Kind::infinity:
      bits |= U64{0x7FF} << 52;
      break;
    case Kind::nan:  // the payload's top 51 bits, made quiet
      bits |= U64{0x7FF} << 52 | U64{1} << 51 | (x.significand >> 11 & ((U64{1} << 52) - 1));
      break;
    case Kind::invalid:
      bits = U64{0xFFF8} << 48;
      break;
    case Kind::finite: {
      if (x.exponent > 1023) {
        bits |= U64{0x7FF} << 52;
        break;
      }
      // Below the double's smallest normal exponent the result is subnormal
      // and keeps fewer bits. The biased exponent less one, plus the rounded
      // significand with its leading bit, gives the encoding: a carry out of
      // the significand moves into the exponent, up to infinity.
      const int exponent = std::max(x.exponent, -1022);
      const int dropped = 11 + (exponent - x.exponent);
      U64 kept = 0;
      bool up = false;
      if (dropped < 64) {
        kept = x.significand >> dropped;
        const U64 rest = x.significand & ((U64{1} << dropped) - 1);
        const U64 half = U64{1} << (dropped - 1);
        up = rest > half || (rest == half && (kept & 1) != 0);
      } else if (dropped == 64) {
        up = x.significand > kTop;
      }
      bits |= (static_cast<U64>(exponent + 1022) << 52) + kept + U64{up};
      break;
    }
  }
  double result = 0.0;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

PortableExtended operator+(PortableExtended a, PortableExtended b) { return sum(a, b, false); }
PortableExtended operator-(PortableExtended a, PortableExtended b) { return sum(a, b, true); }

PortableExtended operator-(PortableExtended a) {
  return PortableExtended::fromParts(static_cast<std::uint16_t>(a.signAndExponent_ ^ kSignBit), a.significand_);
}

PortableExtended operator*(PortableExtended a, PortableExtended b) {
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  if (either(x, y, Kind::nan)) return propagate(a, b);
  if (either(x, y, Kind::invalid)) return defaultNaN();
  const bool negative = x.negative != y.negative;
  if (either(x, y, Kind::infinity)) return either(x, y, Kind::zero) ? defaultNaN() : infinity(negative);
  if (either(x, y, Kind::zero)) return zero(negative);
  U64 high = 0;
  U64 low = 0;
  multiply64(x.significand, y.significand, high, low);  // 2^126 <= product < 2^128
  int exponent = x.exponent + y.exponent + 1;
  if ((high & kTop) == 0) {
    high = high << 1 | low >> 63;
    low <<= 1;
    --exponent;
  }
  return roundOnce(negative, exponent, high, low);
}

PortableExtended operator/(PortableExtended a, PortableExtended b) {
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  if (either(x, y, Kind::nan)) return propagate(a, b);
  if (either(x, y, Kind::invalid)) return defaultNaN();
  const bool negative = x.negative != y.negative;
  if (x.kind == Kind::infinity) return y.kind == Kind::infinity ? defaultNaN() : infinity(negative);
  if (y.kind == Kind::infinity) return zero(negative);
  if (y.kind == Kind::zero) return x.kind == Kind::zero ? defaultNaN() : infinity(negative);
  if (x.kind == Kind::zero) return zero(negative);

  // Long division of the significands, one quotient bit a step. The
  // dividend starts in [divisor, 2 divisor), so the quotient's top bit is set.
  const U64 divisor = y.significand;
  int exponent = x.exponent - y.exponent;
  U64 remainder = x.significand;
  bool remainderHigh = false;  // the remainder's 65th bit
  if (x.significand < divisor) {
    remainderHigh = true;
    remainder <<= 1;
    --exponent;
  }
  U64 quotient = 0;
  for (int bit = 0; bit < 64; ++bit) {
    quotient <<= 1;
    if (remainderHigh || remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
    remainderHigh = (remainder & kTop) != 0;
    remainder <<= 1;
  }
  // Twice the remainder against the divisor: below, at or above a half.
  U64 rest = 0;
  if (remainderHigh || remainder > divisor) {
    rest = kTop | 1;
  } else if (remainder == divisor) {
    rest = kTop;
  } else if (remainder != 0) {
    rest = 1;
  }
  return roundOnce(negative, exponent, quotient, rest);
}

bool operator==(PortableExtended a, PortableExtended b) {
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  if (either(x, y, Kind::nan) || either(x, y, Kind::invalid)) return false;
  if (x.kind == Kind::zero && y.kind == Kind::zero) return true;
  return x.negative == y.negative && compareMagnitudes(x, y) == 0;
}

bool operator<(PortableExtended a, PortableExtended b) {
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  if (either(x, y, Kind::nan) || either(x, y, Kind::invalid)) return false;
  if (x.kind == Kind::zero && y.kind == Kind::zero) return false;
  const bool xNegative = x.negative && x.kind != Kind::zero;
  const bool yNegative = y.negative && y.kind != Kind::zero;
  if (xNegative != yNegative) return xNegative;
  const int order = compareMagnitudes(x, y);
  return xNegative ? order > 0 : order < 0;
}

PortableExtended squareRoot(PortableExtended value) {
  const Unpacked x = unpack(value);
  if (x.kind == Kind::nan) return quieted(value);
  if (x.kind == Kind::zero) return value;  // -0 stays -0
  if (x.kind == Kind::invalid || x.negative) return defaultNaN();
  if (x.kind == Kind::infinity) return value;

  // The root of N = significand * 2^63 (even exponent) or * 2^64 (odd), a
  // 127- or 128-bit number, digit by digit: the root has 64 bits, its top set.
  U64 high = (x.exponent & 1) == 0 ? x.significand >> 1 : x.significand;
  U64 low = (x.exponent & 1) == 0 ? x.significand << 63 : 0;
  U64 root = 0;
  U64 remainderHigh = 0;  // the remainder stays below 2^66
  U64 remainderLow = 0;
  for (int digit = 63; digit >= 0; --digit) {
    // Bring down the next two bits of N.
    const U64 pair = digit >= 32 ? high >> (2 * digit - 64) & 3 : low >> (2 * digit) & 3;
    remainderHigh = remainderHigh << 2 | remainderLow >> 62;
    remainderLow = remainderLow << 2 | pair;
    // The trial 4 root + 1, at most 66 bits.
    const U64 trialHigh = root >> 62;
    const U64 trialLow = root << 2 | 1;
    if (remainderHigh > trialHigh || (remainderHigh == trialHigh && remainderLow >= trialLow)) {
      remainderHigh = remainderHigh - trialHigh - (remainderLow < trialLow);
      remainderLow -= trialLow;
      root = root << 1 | 1;
    } else {
      root <<= 1;
    }
  }
  // The root lies above root + 1/2 exactly when the remainder exceeds root;
  // it is never exactly there.
  U64 rest = 0;
  if (remainderHigh != 0 || remainderLow > root) {
    rest = kTop | 1;
  } else if (remainderLow != 0) {
    rest = 1;
  }
  return roundOnce(false, x.exponent >> 1, root, rest);
}

PortableExtended sine(PortableExtended value) { return sineOrCosine(value, true); }
PortableExtended cosine(PortableExtended value) { return sineOrCosine(value, false); }

PortableExtended portablePi() { return PortableExtended::fromParts(0x4000, 0xC90FDAA22168C235u); }

namespace {

template <typename Type>
Type piOf();

template <>
[[maybe_unused]] long double piOf<long double>() {
  // The same bits, read into the native format where it is the coprocessor's.
  return 3.14159265358979323846264338327950288L;
}

template <>
[[maybe_unused]] PortableExtended piOf<PortableExtended>() {
  return portablePi();
}

}  // namespace

Extended coprocessorPi() { return piOf<Extended>(); }

}  // namespace coprocessor
