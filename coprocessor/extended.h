// extended.h - the coprocessor's extended real: the one type in which the
// system forms a value before storing it as a double.
//
// The numeric coprocessor computes with a 64-bit significand (its integer
// bit explicit), a 15-bit exponent and a sign, and rounds every result once,
// to nearest with ties to even; a value stored as a double is rounded again,
// to 53 bits. `Extended` is that arithmetic:
//   - where the compiler's `long double` is the coprocessor's own format
//     (x86 and x86-64 with GCC or Clang), it is `long double` itself, and the
//     machine does the work;
//   - elsewhere (AArch64, WebAssembly, compilers whose `long double` is
//     `double`), and wherever DEMOS_PORTABLE_EXTENDED is defined, it is
//     PortableExtended, which computes the very same results in integer
//     arithmetic, bit for bit: +, -, *, /, comparisons, squareRoot, the
//     conversions from double and 32-bit integers and to double, and sine and
//     cosine as the tables need them.
//
// Usage, the same with either:
//   const coprocessor::Extended x = point.x;                 // exact
//   const double stored = static_cast<double>(x * factor - y * 0.5);
//   const double root = static_cast<double>(coprocessor::squareRoot(x * x));
// Constants are written as doubles (0.5, 1024.0) or as parts (coprocessorPi).
//
// The portable values are laid out as the coprocessor stores them in memory
// (significand, then sign and biased exponent), so the two can be compared
// bit for bit. Every operation is exact-then-rounded once, including
// subnormal results at both formats' lower ends and overflow to infinity;
// invalid operations give the coprocessor's default NaN (negative, quiet)
// and NaN operands pass through as it passes them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace coprocessor {

class PortableExtended {
 public:
  PortableExtended() = default;  // +0
  PortableExtended(double value);        // exact
  PortableExtended(std::int32_t value);  // exact
  // Rounded to nearest with ties to even, as a store to a double rounds.
  explicit operator double() const;

  // The value of the coprocessor's memory format: the 64-bit significand with
  // its integer bit, and the sign bit above the 15-bit biased exponent.
  static PortableExtended fromParts(std::uint16_t signAndExponent, std::uint64_t significand);
  std::uint16_t signAndExponent() const { return signAndExponent_; }
  std::uint64_t significand() const { return significand_; }

  friend PortableExtended operator+(PortableExtended a, PortableExtended b);
  friend PortableExtended operator-(PortableExtended a, PortableExtended b);
  friend PortableExtended operator*(PortableExtended a, PortableExtended b);
  friend PortableExtended operator/(PortableExtended a, PortableExtended b);
  friend PortableExtended operator-(PortableExtended a);
  friend bool operator==(PortableExtended a, PortableExtended b);
  friend bool operator<(PortableExtended a, PortableExtended b);
  friend bool operator!=(PortableExtended a, PortableExtended b) { return !(a == b); }
  friend bool operator>(PortableExtended a, PortableExtended b) { return b < a; }
  friend bool operator<=(PortableExtended a, PortableExtended b) { return a < b || a == b; }
  friend bool operator>=(PortableExtended a, PortableExtended b) { return b < a || a == b; }

 private:
  std::uint64_t significand_ = 0;
  std::uint16_t signAndExponent_ = 0;
};

PortableExtended squareRoot(PortableExtended value);
// Correctly rounded to 64 bits for |value| < 2^16, the tables' arguments
// among them; larger arguments give the default NaN.
PortableExtended sine(PortableExtended value);
PortableExtended cosine(PortableExtended value);
// pi rounded to the 64-bit significand, the coprocessor's own constant.
PortableExtended portablePi();

// True where long double is the coprocessor's format: a 64-bit significand
// and a 15-bit exponent.
inline constexpr bool kLongDoubleIsX87 =
    std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384;

#if defined(DEMOS_PORTABLE_EXTENDED)
inline constexpr bool kNativeExtended = false;
#else
inline constexpr bool kNativeExtended = kLongDoubleIsX87;
#endif

// The type the system forms its values in, chosen when it is compiled.
using Extended = std::conditional_t<kNativeExtended, long double, PortableExtended>;

// The same operations for the native format; on a machine whose long double
// is not the coprocessor's they exist but the system does not use them. The
// square root is the machine's, inline so that it costs what the library's
// does. Sine and cosine (which only fill the tables) are correctly rounded to
// the 64 bits: the C library's where it gives that (glibc), the portable
// ones on Windows, whose C run time's are the bare fsin instruction, off near
// the multiples of pi/2 by its 66-bit pi (cos 90 degrees -0x1p-65 for
// -0x1.d9cceba3f91f2p-66); native_trig_posix.cpp, native_trig_windows.cpp.
inline long double squareRoot(long double value) { return std::sqrt(value); }
long double sine(long double value);
long double cosine(long double value);

// pi rounded to 64 bits, in the type the system computes in.
Extended coprocessorPi();

}  // namespace coprocessor
