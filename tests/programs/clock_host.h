// clock_host.h - a host for tests of the PC's core: a virtual clock the
// test sets, a record of every call the core makes, and hooks to act at them.
//
// Bounded: a run that asks the clock more than kCallLimit times is stuck (a
// loop polls for an edge or a key that never comes), and the host throws a
// std::runtime_error saying where the clock stood, which fails the test
// instead of letting it run and record without end.
//
//   ClockHost host;
//   host.time = pc::refreshStart(10) + 30'000;   // mid-retrace
//   int code = runBody(host, [&] { mode13::waitRetrace(); });
//   EXPECT_EQ(host.time, pc::refreshStart(11));
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/adapter.h"
#include "pc/host.h"
#include "pc/run.h"

namespace testing_support {

class ClockHost : public pc::Host {
 public:
  // Far more than any test's run needs (tens), few enough to end a stuck one in a moment.
  static constexpr int kCallLimit = 1'000;

  std::int64_t time = 0;
  std::int64_t oversleep = 0;  // a real host wakes late: added to every sleep
  int nowCalls = 0;
  int sleeps = 0;
  int polls = 0;
  std::vector<std::int64_t> keyWaitDeadlines;
  std::vector<std::int64_t> presented;       // refresh numbers, in order
  std::vector<std::uint8_t> presentedModes;  // the video mode at each
  std::function<void(std::int64_t refresh, const pc::Picture&)> onPresent;
  std::function<void()> onKeyWait;  // default: the clock moves to the deadline

  std::int64_t now() override {
    if (++nowCalls > kCallLimit) {
      throw std::runtime_error("the run asked the clock " + std::to_string(kCallLimit) + " times and did not end (the clock at " +
                               std::to_string(time / 1'000'000) + " ms): what it polled for never came");
    }
    return time;
  }
  void sleepUntil(std::int64_t deadline) override {
    ++sleeps;
    time = std::max(time, deadline + oversleep);
  }
  void waitForKey(std::int64_t deadline) override {
    keyWaitDeadlines.push_back(deadline);
    if (onKeyWait) {
      onKeyWait();
    } else {
      time = std::max(time, deadline);
    }
  }
  void pollInput() override { ++polls; }
  void present(std::int64_t refresh) override {
    presented.push_back(refresh);
    presentedModes.push_back(pc::videoMode());
    if (onPresent) onPresent(refresh, pc::presentedPicture());
  }
};

// Runs `body` as a program's main routine on `host`; returns the exit code.
inline int runBody(pc::Host& host, std::function<void()> body) {
  static std::function<void()> current;
  current = std::move(body);
  const pc::Program program{"platform_test", nullptr, [] { current(); }};
  const int code = pc::runProgram(host, program);
  current = nullptr;
  return code;
}

}  // namespace testing_support
