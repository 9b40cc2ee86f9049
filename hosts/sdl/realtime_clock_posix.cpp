// The absolute sleep on POSIX (see realtime_clock.h).
#include "hosts/sdl/realtime_clock.h"

#include <cerrno>
#include <ctime>

namespace sdl {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

void sleepUntilMonotonic(std::int64_t deadline) {
  if (deadline <= 0) return;
  timespec until{};
  until.tv_sec = static_cast<time_t>(deadline / kNanosecondsPerSecond);
  until.tv_nsec = static_cast<long>(deadline % kNanosecondsPerSecond);
  // An absolute sleep restarted after a signal still ends at the same moment.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace sdl
