// When pictures go to the display, and what it made of them (see sdl_pacing.h).
#include "hosts/sdl/sdl_pacing.h"

#include <algorithm>
#include <cstdio>

#include "support/frame_choice.h"

namespace sdl {

namespace {

// Wake this long after a blank is due: its report has come by then.
constexpr std::int64_t kAfterBlank = 300'000;
constexpr std::int64_t kLateReport = 6'000'000;

// The value at `fraction` of the sorted `values` (nearest rank).
double percentile(std::vector<std::int64_t> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return static_cast<double>(values[rank]);
}

}  // namespace

void Pacing::start(SDL_Window* window, const char* programName) {
  if (!vsync_ && !stats_) return;
  if (!clock_.start(window) && vsync_) {
    std::fprintf(stderr, "%s: --vsync: %s; pictures go at once\n", programName, DisplayClock::unavailable());
  }
  if (vsync()) pictures_.resize(kKept);
}

bool Pacing::frame(const pc::Picture& picture, std::int64_t time, bool same, bool graphics) {
  const int index = all_++;
  const int graphic = graphics ? frames_++ : -1;
  if (stats_ && graphics) frameTimes_.push_back(time);
  if (!vsync()) {
    drawing_ = graphic;
    return true;
  }
  // The oldest kept frame makes room; a new picture goes where no other kept frame's is.
  Kept* oldest = std::min_element(kept_, kept_ + kKept, [](const Kept& a, const Kept& b) { return a.index < b.index; });
  const Kept* newest = std::max_element(kept_, kept_ + kKept, [](const Kept& a, const Kept& b) { return a.index < b.index; });
  int slot = newest->picture;
  if (!same || newest->index < 0) {
    for (slot = 0; slot < kKept; ++slot) {
      bool used = false;
      for (const Kept& other : kept_) used = used || (&other != oldest && other.index >= 0 && other.picture == slot);
      if (!used) break;
    }
    pc::Picture& kept = pictures_[static_cast<std::size_t>(slot)];
    kept.width = picture.width;
    kept.height = picture.height;
    std::copy_n(picture.pixels.begin(), static_cast<std::ptrdiff_t>(picture.width) * picture.height, kept.pixels.begin());
  }
  *oldest = Kept{time, index, graphic, slot};
  return false;
}

const pc::Picture* Pacing::due() {
  const std::vector<std::int64_t> blanks = clock_.blanks();
  noteBlanks(blanks);
  if (!vsync() || blanks.empty()) return nullptr;
  // The kept frames in the order the PC made them, and the newest whole one as of the latest blank.
  Kept ordered[kKept];
  std::copy(kept_, kept_ + kKept, ordered);
  std::sort(ordered, ordered + kKept, [](const Kept& a, const Kept& b) { return a.index < b.index; });
  const Kept* first = std::find_if(ordered, ordered + kKept, [](const Kept& kept) { return kept.index >= 0; });
  std::vector<std::int64_t> times;
  for (const Kept* kept = first; kept != ordered + kKept; ++kept) times.push_back(kept->time);
  const int chosen = support::newestFrame(times, blanks.back());
  if (chosen < 0) return nullptr;
  const Kept& frame = first[chosen];
  if (frame.index == drawnIndex_) return nullptr;  // on the screen already
  drawnIndex_ = frame.index;
  drawing_ = frame.graphics;
  return &pictures_[static_cast<std::size_t>(frame.picture)];
}

void Pacing::noteBlanks(const std::vector<std::int64_t>& blanks) {
  if (stats_) blankTimes_.insert(blankTimes_.end(), blanks.begin(), blanks.end());
}

void Pacing::sent(std::int64_t time) {
  if (!stats_ || drawing_ < 0) return;
  sentTimes_.push_back(time);
  sentFrames_.push_back(drawing_);
}

std::int64_t Pacing::nextWake(std::int64_t now) const {
  const std::int64_t blank = clock_.nextBlank();
  if (blank < 0) return -1;
  // A report later than due is looked for again shortly, for a few
  // milliseconds, then left to the next wake-up.
  if (now >= blank + kAfterBlank && now < blank + kLateReport) return now + kAfterBlank;
  return blank + kAfterBlank;
}

void Pacing::report(const char* programName) const {
  if (!stats_) return;
  std::vector<std::int64_t> intervals;
  for (std::size_t i = 1; i < sentTimes_.size(); ++i) intervals.push_back(sentTimes_[i] - sentTimes_[i - 1]);
  const double median = percentile(intervals, 0.5) / 1e6;
  const double p99 = percentile(intervals, 0.99) / 1e6;
  if (!clock_.running() || sentTimes_.empty()) {
    std::fprintf(stderr,
                 "%s: %d PC frames, %zu pictures sent (no display clock to say which were shown); a picture every "
                 "%.2f ms (median), %.2f ms (99th percentile)\n",
                 programName, frames_, sentTimes_.size(), median, p99);
    return;
  }
  // The frame on the screen at each blank from the first picture sent to the
  // last: the newest sent by then (the rule of support/frame_choice.h, on the
  // times the pictures went out).
  std::vector<std::int64_t> blanks;
  for (const std::int64_t blank : blankTimes_) {
    if (blank >= sentTimes_.front() && blank <= sentTimes_.back()) blanks.push_back(blank);
  }
  std::vector<int> onScreen;
  for (const int sent : support::framesShown(sentTimes_, blanks)) onScreen.push_back(sent < 0 ? -1 : sentFrames_[static_cast<std::size_t>(sent)]);
  const support::ShownCount count = support::countShown(onScreen, static_cast<std::size_t>(frames_));
  // The same blanks against the times the PC finished its frames: what a
  // display showing each blank's newest whole frame at once would count. A
  // PC held up (a busy machine) finishes frames late and then close together,
  // and this says how much of the count above is its doing.
  const support::ShownCount made =
      support::countShown(support::framesShown(frameTimes_, blanks), static_cast<std::size_t>(frames_));
  std::fprintf(stderr,
               "%s: %d PC frames, %d shown, %d dropped (at most %d in a row), %d repeated, over %zu display refreshes; "
               "a picture every %.2f ms (median), %.2f ms (99th percentile); as the PC finished them, %d shown, "
               "%d dropped, %d repeated\n",
               programName, frames_, count.shown, count.dropped, count.mostDroppedInARow, count.repeated,
               blanks.size(), median, p99, made.shown, made.dropped, made.repeated);
}

}  // namespace sdl
