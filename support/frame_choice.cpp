// Which frames a display shows (see frame_choice.h).
#include "support/frame_choice.h"

#include <algorithm>

namespace support {

int newestFrame(std::span<const std::int64_t> frameTimes, std::int64_t refreshTime) {
  // upper_bound finds the first frame after the refresh, and the one before it is the newest. With
  // frames at 10, 20 and 30, a refresh at 20 gives 1 and one at 5 gives -1.
  const auto after = std::upper_bound(frameTimes.begin(), frameTimes.end(), refreshTime);
  return static_cast<int>(after - frameTimes.begin()) - 1;
}

std::vector<int> framesShown(std::span<const std::int64_t> frameTimes, std::span<const std::int64_t> refreshTimes) {
  std::vector<int> shown;
  shown.reserve(refreshTimes.size());
  for (const std::int64_t refresh : refreshTimes) shown.push_back(newestFrame(frameTimes, refresh));
  return shown;
}

// For `shown` = -1, 0, 0, 2, 5 this gives shown 3, repeated 1, dropped 3 (frame 1, then 3 and 4)
// and mostDroppedInARow 2.
ShownCount countShown(const std::vector<int>& shown, std::size_t frames) {
  ShownCount count;
  count.frames = static_cast<int>(frames);
  int previous = -1;
  for (const int frame : shown) {
    if (frame < 0) continue;
    if (frame == previous) {
      ++count.repeated;
      continue;
    }
    ++count.shown;
    if (previous >= 0) {
      const int skipped = frame - previous - 1;  // frames go forward only: the list is ascending
      count.dropped += skipped;
      count.mostDroppedInARow = std::max(count.mostDroppedInARow, skipped);
    }
    previous = frame;
  }
  return count;
}

}  // namespace support
