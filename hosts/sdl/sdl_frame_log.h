// sdl_frame_log.h - the log of a window's frames and keys, for tests and for
// measuring the way from a key to the screen.
//
// With DEMOS_FRAME_LOG=path in the environment, the run's frames (frames.h),
// the keys its buffer took and the pictures shown are kept and written to
// `path` when the run ends, one line each, times in CLOCK_MONOTONIC
// nanoseconds:
//   "# PROGRAM frame log"
//   "check FRAME TIME CRC"        frame FRAME's key check began at TIME; CRC is the
//                                 CRC-32 (zlib's) of the frame's picture as 320 x 200
//                                 RGB bytes, row by row, as capture's PNGs show it
//   "key TIME FRAME CHAR SCAN"    the buffer took a key (character and scan code) when
//                                 the window's events gave it at TIME, first waiting at
//                                 FRAME's key check; FRAME -1 for the start key
//   "present BEGUN SHOWN FRAME"   a picture was handed to the window at BEGUN and had
//                                 gone to the display server at SHOWN: frame FRAME, or
//                                 -1 for the text screen
// Logging changes nothing else.
//
//   sdl::FrameLog log;               // reads the environment
//   log.check(frame); log.key(...); log.present(...);
//   log.write("distance_demo");                 // at the end
#pragma once

#include <cstdint>
#include <string>

#include "pc/keyboard.h"

namespace sdl {

class FrameLog {
 public:
  FrameLog();

  bool enabled() const { return !path_.empty(); }
  // Frame `frame`'s key check has begun: the frame memory holds that frame.
  void check(int frame);
  void key(pc::Key key, int frame, bool start);
  void present(std::int64_t begun, std::int64_t shown, int frame);
  // Writes the log; a file that cannot be written gives one line on standard error.
  void write(const char* programName) const;

 private:
  void add(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::string path_;
  std::string lines_;
};

}  // namespace sdl
