// The executable's image start from the kernel's map of this process (see image_start.h).
#include "tests/image_start.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace testing_support {

// Reads the executable's path from its /proc link, then keeps the smallest start address among the
// map lines ending in that path.
std::uintptr_t imageStart() {
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return 0;
  // readlink writes no terminating zero, so the returned length bounds the string.
  const std::string path(exe, static_cast<std::size_t>(length));
  std::ifstream maps("/proc/self/maps");
  std::uintptr_t lowest = UINTPTR_MAX;
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() < path.size() || line.compare(line.size() - path.size(), path.size(), path) != 0) continue;
    // A line beginning "5000-7000" gives 0x5000.
    lowest = std::min<std::uintptr_t>(lowest, std::stoull(line.substr(0, line.find('-')), nullptr, 16));
  }
  // Still the maximum if no line matched or the map did not open.
  return lowest == UINTPTR_MAX ? 0 : lowest;
}

}  // namespace testing_support
