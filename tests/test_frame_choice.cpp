// Which frames a display shows, against the rates worked out by hand: the
// adapter's 70.086 frames a second on displays of common refresh rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/frame_choice.h"

namespace {

using support::countShown;
using support::framesShown;

TEST(FrameChoice, WorkedByHand) {
  const std::vector<std::int64_t> frames{0, 10, 20, 30};
  // Between frames, at a frame's very moment, twice within one frame, long after, before the first.
  const std::vector<std::int64_t> refreshes{-1, 5, 10, 25, 26, 100};
  const std::vector<int> shown = framesShown(frames, refreshes);
  EXPECT_EQ(shown, (std::vector<int>{-1, 0, 1, 2, 2, 3}));
  const support::ShownCount count = countShown(shown, frames.size());
  EXPECT_EQ(count.frames, 4);
  EXPECT_EQ(count.shown, 4);
  EXPECT_EQ(count.dropped, 0);
  EXPECT_EQ(count.repeated, 1);

  // A display slower than the source: frames 2 and 4 are never shown, and
  // the frames after the last refresh do not count as dropped.
  const std::vector<std::int64_t> seven{0, 10, 20, 30, 40, 50, 60, 70, 80};
  const std::vector<int> slower = framesShown(seven, std::vector<std::int64_t>{0, 17, 34, 51});
  EXPECT_EQ(slower, (std::vector<int>{0, 1, 3, 5}));
  const support::ShownCount dropped = countShown(slower, seven.size());
  EXPECT_EQ(dropped.shown, 4);
  EXPECT_EQ(dropped.dropped, 2);
  EXPECT_EQ(dropped.mostDroppedInARow, 1);
  EXPECT_EQ(dropped.repeated, 0);
  // Two in a row when a display is under half the source's rate.
  EXPECT_EQ(countShown(framesShown(seven, std::vector<std::int64_t>{0, 30, 60}), 7).mostDroppedInARow, 2);
}

// The adapter's frames: one every 449 / 31469 s.
std::int64_t frameTime(std::int64_t n) { return n * 449'000'000'000 / 31469; }
constexpr double kSourceHz = 31469.0 / 449.0;

struct RateCase {
  double displayHz;
  // Worked by hand from the two rates: the frames a second left out or
  // shown again, and how many times a frame is shown at least and at most.
  double droppedPerSecond;
  double repeatedPerSecond;
  int leastShows;
  int mostShows;
};

TEST(FrameChoice, DisplaysOfEveryCommonRate) {
  const RateCase cases[] = {
      {59.94, 10.146, 0.0, 0, 1},     // 70.086 - 59.94 frames a second never shown
      {60.0, 10.086, 0.0, 0, 1},      // one in 6.95: one in seven
      {75.0, 0.0, 4.914, 1, 2},       // 75 - 70.086 refreshes a second show a frame again
      {120.0, 0.0, 49.914, 1, 2},     // 1.71 refreshes a frame: once or twice
      {140.17, 0.0, 70.084, 2, 2},    // each frame twice: 0.0015 Hz below 2 x 70.0857, once only every 11 min
      {144.0, 0.0, 73.914, 2, 3},     // 2.05: twice, some three times
      {165.0, 0.0, 94.914, 2, 3},     // 2.35
  };
  constexpr int kSeconds = 20;
  std::vector<std::int64_t> frames;
  for (std::int64_t n = 0; frameTime(n) <= (kSeconds + 1) * 1'000'000'000LL; ++n) frames.push_back(frameTime(n));
  for (const RateCase& test : cases) {
    // Several phases of the display against the adapter, one of them on a frame's very moment.
    for (const double phase : {0.0, 0.25, 0.5, 0.9}) {
      SCOPED_TRACE(std::to_string(test.displayHz) + " Hz, phase " + std::to_string(phase));
      std::vector<std::int64_t> refreshes;
      for (int k = 0;; ++k) {
        const auto time = static_cast<std::int64_t>((phase + k) * 1e9 / test.displayHz);
        if (time > kSeconds * 1'000'000'000LL) break;
        refreshes.push_back(time);
      }
      const std::vector<int> shown = framesShown(frames, refreshes);
      const support::ShownCount count = countShown(shown, frames.size());
      const double span = static_cast<double>(refreshes.back() - refreshes.front()) / 1e9;
      EXPECT_NEAR(count.dropped, test.droppedPerSecond * span, 1.5);
      EXPECT_NEAR(count.repeated, test.repeatedPerSecond * span, 1.5);
      EXPECT_EQ(count.shown + count.repeated, static_cast<int>(std::count_if(shown.begin(), shown.end(),
                                                                             [](int f) { return f >= 0; })));
      // How often each frame from the first shown to the last was shown.
      std::map<int, int> shows;
      for (int f = shown.front() < 0 ? 0 : shown.front(); f <= shown.back(); ++f) shows[f] = 0;
      for (const int f : shown) {
        if (f >= 0) ++shows[f];
      }
      // The first and last frame may be cut by the span's ends.
      shows.erase(shows.begin());
      shows.erase(std::prev(shows.end()));
      int least = 1 << 30;
      int most = 0;
      for (const auto& [frame, times] : shows) {
        least = std::min(least, times);
        most = std::max(most, times);
      }
      EXPECT_EQ(least, test.leastShows);
      EXPECT_EQ(most, test.mostShows);
      if (test.droppedPerSecond > 0) {
        // Evenly spread: the frames between two drops are all within one of
        // each other, source / (source - display) apart (6 or 7 at 60 Hz), and
        // never two drops in a row.
        EXPECT_EQ(count.mostDroppedInARow, 1);
        std::vector<int> drops;
        for (const auto& [frame, times] : shows) {
          if (times == 0) drops.push_back(frame);
        }
        const double apart = kSourceHz / (kSourceHz - test.displayHz);
        for (std::size_t i = 1; i < drops.size(); ++i) {
          const int gap = drops[i] - drops[i - 1];
          EXPECT_TRUE(gap == static_cast<int>(std::floor(apart)) || gap == static_cast<int>(std::ceil(apart)))
              << "drops " << drops[i - 1] << " and " << drops[i];
        }
      } else {
        EXPECT_EQ(count.dropped, 0);
        EXPECT_EQ(count.mostDroppedInARow, 0);
      }
    }
  }
}

}  // namespace
