// extended_parts.h - an extended value as the coprocessor stores it in
// memory: the 64-bit significand with its integer bit, then the sign bit
// above the 15-bit exponent biased by 16383. From either extended type.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>

#include "coprocessor/extended.h"

namespace testing_support {

struct ExtendedParts {
  std::uint16_t signAndExponent;
  std::uint64_t significand;
  bool operator==(const ExtendedParts&) const = default;
};

// Meaningful where long double is the x87's.
[[maybe_unused]] inline ExtendedParts partsOf(long double value) {
  unsigned char bytes[sizeof value] = {};
  std::memcpy(bytes, &value, sizeof value);
  ExtendedParts parts{};
  std::memcpy(&parts.significand, bytes, sizeof parts.significand);
  std::memcpy(&parts.signAndExponent, bytes + sizeof parts.significand, sizeof parts.signAndExponent);
  return parts;
}

[[maybe_unused]] inline ExtendedParts partsOf(coprocessor::PortableExtended value) {
  return {value.signAndExponent(), value.significand()};
}

inline std::ostream& operator<<(std::ostream& out, const ExtendedParts& parts) {
  return out << std::hex << parts.signAndExponent << ':' << parts.significand << std::dec;
}

}  // namespace testing_support
