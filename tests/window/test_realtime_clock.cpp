// The desktop host's real clock: CLOCK_MONOTONIC in nanoseconds, and sleeps
// to absolute deadlines.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>

#include "hosts/sdl/realtime_clock.h"

namespace {

std::int64_t monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Read between two reads of CLOCK_MONOTONIC itself: the wall clock, another
// unit or a dropped tv_nsec lands outside them.
TEST(RealtimeClock, ReadsTheMonotonicClockInNanoseconds) {
  for (int read = 0; read < 3; ++read) {
    const std::int64_t before = monotonicNow();
    const std::int64_t value = sdl::monotonicNanoseconds();
    const std::int64_t after = monotonicNow();
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
  }
}

// Whether sleepUntilMonotonic(deadline) returns within `bound`: the sleep
// runs on a thread of its own, so that one which never ends fails the test
// here, saying so, instead of hanging it.
bool sleepReturnsWithin(std::int64_t deadline, std::chrono::seconds bound) {
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> done = returned->get_future();
  std::thread([deadline, returned] {
    sdl::sleepUntilMonotonic(deadline);
    returned->set_value();
  }).detach();
  return done.wait_for(bound) == std::future_status::ready;
}

TEST(RealtimeClock, SleepsToAnAbsoluteDeadline) {
  const std::int64_t deadline = sdl::monotonicNanoseconds() + 2'000'000;
  ASSERT_TRUE(sleepReturnsWithin(deadline, std::chrono::seconds(10))) << "a 2 ms sleep still sleeps after 10 s";
  EXPECT_GE(sdl::monotonicNanoseconds(), deadline);
}

// A deadline already passed returns at once. A sleep that took it for an
// interval would last as long as the clock has run (the machine's uptime);
// one that retried a deadline it cannot represent would never end.
TEST(RealtimeClock, ADeadlinePassedReturnsAtOnce) {
  const std::int64_t now = sdl::monotonicNanoseconds();
  const std::int64_t passed[] = {now - 1, now / 2, 1, 0, -1, INT64_MIN};
  for (const std::int64_t deadline : passed) {
    ASSERT_TRUE(sleepReturnsWithin(deadline, std::chrono::seconds(10)))
        << "sleepUntilMonotonic(" << deadline << ") still sleeps after 10 s, the clock at " << now;
  }
}

// The same on the caller's own thread, where a sleep that never ended
// would be ended by CTest's timeout: passed deadlines return, and a short
// sleep lasts at least until its deadline.
TEST(RealtimeClock, SleepsOnTheCallersThread) {
  const std::int64_t now = sdl::monotonicNanoseconds();
  for (const std::int64_t deadline : {now - 1, now / 2, std::int64_t{1}, std::int64_t{0}, std::int64_t{-1}, INT64_MIN}) {
    sdl::sleepUntilMonotonic(deadline);
  }
  const std::int64_t deadline = sdl::monotonicNanoseconds() + 2'000'000;
  sdl::sleepUntilMonotonic(deadline);
  EXPECT_GE(sdl::monotonicNanoseconds(), deadline);
}

}  // namespace
