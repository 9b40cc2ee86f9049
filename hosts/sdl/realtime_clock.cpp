// The clock of realtime_clock.h, one for every system: CLOCK_MONOTONIC,
// which winpthreads reads from the performance counter on Windows. Each
// system sleeps its own way (realtime_clock_posix.cpp, _windows.cpp).
#include "hosts/sdl/realtime_clock.h"

#include <ctime>

namespace sdl {

std::int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace sdl
