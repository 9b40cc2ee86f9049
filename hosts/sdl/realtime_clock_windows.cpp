// The absolute sleep on Windows (see realtime_clock.h). winpthreads'
// clock_nanosleep sleeps whole milliseconds rounded down, ending early, so a
// sleep here waits on a high-resolution timer where the system has one (a
// plain one elsewhere) and looks at the clock again until the deadline has
// passed.
#include "hosts/sdl/realtime_clock.h"

#include <windows.h>

namespace sdl {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

// One timer for each thread that sleeps, made when it first does.
HANDLE threadTimer() {
  thread_local HANDLE timer = [] {
    HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    return made != nullptr ? made : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }();
  return timer;
}

}  // namespace

void sleepUntilMonotonic(std::int64_t deadline) {
  for (;;) {
    const std::int64_t now = monotonicNanoseconds();
    if (now >= deadline) return;
    const std::int64_t left = deadline - now;
    // Relative, in the timer's units of 100 ns, rounded up.
    LARGE_INTEGER due;
    due.QuadPart = -((left + 99) / 100);
    const HANDLE timer = threadTimer();
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) != 0) {
      WaitForSingleObject(timer, INFINITE);
    } else {
      Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
    }
  }
}

}  // namespace sdl
