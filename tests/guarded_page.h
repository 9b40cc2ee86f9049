// A page fenced by a page's worth of guard bytes on each side, so that a
// write outside it shows, however far it strays within that distance.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mode13/mode13.h"

namespace testing_support {

struct GuardedPage {
  static constexpr int kGuardBytes = mode13::kPageBytes;
  static constexpr std::uint8_t kGuard = 0xA5;
  std::vector<std::uint8_t> bytes;

  explicit GuardedPage(std::uint8_t background = 0)
      : bytes(kGuardBytes + mode13::kPageBytes + kGuardBytes, kGuard) {
    std::fill(bytes.begin() + kGuardBytes, bytes.begin() + kGuardBytes + mode13::kPageBytes, background);
  }
  mode13::PageBase base() { return bytes.data() + kGuardBytes; }
  std::uint8_t at(int x, int y) const { return bytes[kGuardBytes + mode13::kPageWidth * y + x]; }
  bool guardsIntact() const {
    auto intact = [](std::uint8_t b) { return b == kGuard; };
    return std::all_of(bytes.begin(), bytes.begin() + kGuardBytes, intact) &&
           std::all_of(bytes.end() - kGuardBytes, bytes.end(), intact);
  }
  int count(std::uint8_t colour) const {
    return static_cast<int>(std::count(bytes.begin() + kGuardBytes, bytes.end() - kGuardBytes, colour));
  }
};

}  // namespace testing_support
