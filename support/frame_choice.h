// frame_choice.h - which frames of a source a display of another rate shows.
//
// A source finishes frames one after another (the PC's adapter, 70.086 a
// second); a display shows a picture at each of its refreshes (60 Hz, 144
// Hz, or a video's 60 frames a second). Each refresh shows the newest whole
// frame: the last one finished at or before the refresh's moment. So a
// display slower than the source leaves some frames out, evenly spread (at
// 60 Hz one in seven, never two in a row), and a faster one shows some twice
// (at 140.17 Hz each frame twice); a refresh before the first frame shows
// none.
//
// The rule is here once, for every user: the desktop window's --vsync picks
// the frame for each of the display's blanks with it, and its --stats counts
// with it; a tool writing video at a fixed rate picks its frames the same way.
//
//   const std::vector<int> shown = support::framesShown(frameTimes, refreshTimes);
//   const support::ShownCount count = support::countShown(shown, frameTimes.size());
//
// Times are in any one unit (nanoseconds here), each list ascending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace support {

// The index of the newest frame finished at or before `refreshTime`: the
// last of `frameTimes` not after it; -1 when none is.
int newestFrame(std::span<const std::int64_t> frameTimes, std::int64_t refreshTime);

// For each refresh, the frame it shows (newestFrame), -1 for none.
std::vector<int> framesShown(std::span<const std::int64_t> frameTimes, std::span<const std::int64_t> refreshTimes);

struct ShownCount {
  int frames = 0;          // frames the source finished
  int shown = 0;           // frames some refresh showed
  int dropped = 0;         // frames no refresh showed, from the first shown to the last
  int repeated = 0;        // refreshes that showed the frame the refresh before showed
  int mostDroppedInARow = 0;
};

// What the refreshes' choice `shown` (framesShown's result) comes to for a
// source of `frames` frames.
ShownCount countShown(const std::vector<int>& shown, std::size_t frames);

}  // namespace support
