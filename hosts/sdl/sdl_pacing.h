// sdl_pacing.h - when the window's pictures go to the display: at once, or on
// the display's blank (--vsync); and what the display made of them (--stats).
//
// The PC's timeline is the adapter's 70.086 Hz either way: the programs'
// pace, their key checks and recordings never wait for the display.
//   - At once (the default): each PC frame is drawn as soon as it is ready,
//     so a key shows at the next refresh of the display; without a
//     compositor a picture may tear, and a 60 Hz display never shows about
//     ten PC frames a second, unevenly.
//   - --vsync: the PC's frames are kept as they come, and at each of the
//     display's blanks (sdl_display_clock.h) the newest whole frame as of
//     the blank (support/frame_choice.h) is drawn: at 60 Hz one frame in
//     seven is left out at even intervals, at 140 Hz each is shown twice, at
//     the cost of up to one refresh of the display before a picture shows.
//     Where there is no display clock (not X11) it draws at once, and says so.
// --stats follows the display's blanks in both ways and prints at the end,
// for the graphics frames: how many the PC made, how many a blank found on
// the screen, how many none did, how many blanks found the frame the blank
// before had, and the intervals between pictures sent; then the same three
// counts for the frames as the PC finished them, each blank taking the newest
// whole one (a PC held up by a busy machine finishes frames late and then
// close together, and leaves blanks with nothing new whatever the window does).
//
//   sdl::Pacing pacing(vsync, stats);
//   pacing.start(window, programName);
//   pacing.frame(picture, now, same, graphics) -> true: draw it now; false: kept for a blank
//   pacing.due()                               -> the kept picture to draw for the blanks since, if any
//   pacing.sent(now)                           after each picture drawn
//   pacing.report(programName)             at the end
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/sdl/sdl_display_clock.h"
#include "pc/adapter.h"

namespace sdl {

class Pacing {
 public:
  Pacing(bool vsync, bool stats) : vsync_(vsync), stats_(stats) {}

  // Once the window is open. With --vsync where no display clock can be had,
  // one line on standard error, and pictures are drawn at once.
  void start(SDL_Window* window, const char* programName);

  // A PC frame, finished at `time` (CLOCK_MONOTONIC ns); `same` when its
  // picture is the one of the frame before. True when it is to be drawn now.
  bool frame(const pc::Picture& picture, std::int64_t time, bool same, bool graphics);

  // The kept frame the display's latest blank calls for, when it is not the
  // one drawn last; null otherwise (and always without --vsync). Takes the
  // blanks reported since the last call.
  const pc::Picture* due();

  // The picture frame() or due() called for went to the display at `time`.
  void sent(std::int64_t time);

  // The moment to wake for the next blank after `now`, or -1.
  std::int64_t nextWake(std::int64_t now) const;

  // The statistics on standard error, with --stats.
  void report(const char* programName) const;

  bool vsync() const { return vsync_ && clock_.running(); }

 private:
  struct Kept {
    std::int64_t time = -1;
    int index = -1;     // among the PC's frames
    int graphics = -1;  // among its graphics frames; -1 for a text screen
    int picture = 0;    // which of pictures_
  };
  void noteBlanks(const std::vector<std::int64_t>& blanks);

  bool vsync_;
  bool stats_;
  DisplayClock clock_;
  // --vsync: the last few frames and their pictures; a frame whose picture is
  // the previous one's shares it.
  static constexpr int kKept = 3;
  Kept kept_[kKept];
  std::vector<pc::Picture> pictures_;
  int nextPicture_ = 0;
  int all_ = 0;          // frames the PC made
  int frames_ = 0;       // graphics frames among them
  int drawnIndex_ = -1;  // the kept frame drawn last
  int drawing_ = -1;     // the graphics frame being drawn, -1 for a text screen
  // --stats.
  std::vector<std::int64_t> sentTimes_;  // graphics pictures sent
  std::vector<int> sentFrames_;          // the PC frame each was
  std::vector<std::int64_t> frameTimes_;  // when the PC finished each graphics frame
  std::vector<std::int64_t> blankTimes_;
};

}  // namespace sdl
