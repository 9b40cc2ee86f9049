// sdl_present_log.h - the log of the frames a window shows, for measuring.
//
// With DEMOS_PRESENT_LOG=path in the environment, every frame drawn is kept
// and the log written to `path` when the run ends: a first line
// "# <path> <renderer> @ <width>x<height>" (the Screen's path, "renderer" or
// "cpu", the renderer's name, and the window's size in pixels as the run
// ends), then one line a frame,
// "<begun> <shown> <refresh> <width> <height> <rows>", the first two in
// CLOCK_MONOTONIC nanoseconds: when the refresh's picture was handed to the
// window, and when it had gone to the display server; the last the rows it
// sent (Screen::rowsSent()). Logging changes nothing
// else.
//
//   sdl::PresentLog log;            // reads the environment
//   const std::int64_t begun = log.now();
//   screen.show(...);
//   log.add(begun, refresh, width, height, screen.rowsSent());
//   log.write("distance_demo", screen);        // at the end
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/sdl/sdl_screen.h"

namespace sdl {

class PresentLog {
 public:
  PresentLog();

  bool enabled() const { return !path_.empty(); }
  // The clock the log keeps, when logging; 0 otherwise.
  std::int64_t now() const;
  // A frame handed over at `begun` has just gone to the window.
  void add(std::int64_t begun, std::int64_t refresh, int width, int height, int rows);
  // Writes the log; a file that cannot be written gives one line on standard error.
  void write(const char* programName, const Screen& screen) const;

 private:
  struct Record {
    std::int64_t begun;
    std::int64_t shown;
    std::int64_t refresh;
    int width;
    int height;
    int rows;
  };
  std::string path_;
  std::vector<Record> records_;
};

}  // namespace sdl
