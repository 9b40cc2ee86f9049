// Sine and cosine of the native format on Windows: the portable ones, whose
// results are correctly rounded, moved bit for bit between the two formats
// (see extended.h).
#include <cstdint>
#include <cstring>

#include "coprocessor/extended.h"

namespace coprocessor {

namespace {

static_assert(kLongDoubleIsX87, "the Windows build's long double is the x87's");

PortableExtended portableOf(long double value) {
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  std::memcpy(&significand, bytes, sizeof significand);
  std::memcpy(&signAndExponent, bytes + sizeof significand, sizeof signAndExponent);
  return PortableExtended::fromParts(signAndExponent, significand);
}

long double nativeOf(PortableExtended value) {
  unsigned char bytes[sizeof(long double)] = {};
  const std::uint64_t significand = value.significand();
  const std::uint16_t signAndExponent = value.signAndExponent();
  std::memcpy(bytes, &significand, sizeof significand);
  std::memcpy(bytes + sizeof significand, &signAndExponent, sizeof signAndExponent);
  long double result = 0;
  std::memcpy(&result, bytes, sizeof result);
  return result;
}

}  // namespace

long double sine(long double value) { return nativeOf(sine(portableOf(value))); }
long double cosine(long double value) { return nativeOf(cosine(portableOf(value))); }

}  // namespace coprocessor
