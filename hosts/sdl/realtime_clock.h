// realtime_clock.h - the real clock for hosts that run at the speed of the
// display: a monotonic time in nanoseconds and an absolute sleep.
//
//   std::int64_t start = sdl::monotonicNanoseconds();
//   ...  Host::now()             -> monotonicNanoseconds() - start
//   ...  Host::sleepUntil(when)  -> sleepUntilMonotonic(start + when)
//
// Sleeping to an absolute deadline (rather than for an interval) keeps a
// paced loop from drifting: a late wake-up shortens the next wait instead of
// pushing every later refresh back.
#pragma once

#include <cstdint>

namespace sdl {

// CLOCK_MONOTONIC in nanoseconds; never goes back, unaffected by clock changes.
std::int64_t monotonicNanoseconds();

// Sleeps until monotonicNanoseconds() >= deadline; returns at once when the
// deadline has passed. Signals interrupt nothing: the sleep resumes.
void sleepUntilMonotonic(std::int64_t deadline);

}  // namespace sdl
