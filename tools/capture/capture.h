// capture.h - one capture: the program runs on the headless machine with the
// command line's keys, and the frames and text screen asked for are written.
//
// Frames count from 0, the first shown in mode 13h. The start key is typed at
// the instruction screen, each scripted key after its frame, and ESC after
// the range's last frame, so the program leaves graphics mode and ends as
// usual. Outputs are checked before the run (the PNG directory is created if
// missing) so a bad path costs no run; each file appears whole or not at all.
//
// The exit status is the program's own exit code, or 1 when an output could
// not be written, the run stalled or was interrupted, or no frame of the
// range was shown while PNGs or a GIF were asked for.
//
//   capture::Parsed parsed = capture::parseArguments(words);
//   int status = capture::run(parsed.arguments, std::cerr);
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/headless/headless.h"
#include "tools/capture/arguments.h"
#include "tools/capture/video_writer.h"

namespace capture {

// The headless machine's options for these arguments, without onFrame.
headless::Options headlessOptions(const Arguments& arguments);

// DIRECTORY/frame-NNNNNN.png, the frame number in six digits.
std::string pngFramePath(const std::string& directory, int frame);

// Creates the directory if missing and proves a file can be made in it.
bool preparePngDirectory(const std::string& directory, std::string& error);

// The video's settings for these arguments: the format from the file's
// extension; the size from --scale (320 N x 240 N), else the format's own:
// Matroska's lossless FFV1 keeps the PC's 320 x 200 and says its pixels'
// shape, which its players honour; an animated PNG, shown by browsers that
// ignore the shape, is 640 x 480; VP9 and H.264 are 1280 x 960, where each
// pixel is 4 of theirs wide, so their 2 x 2 blocks of shared colour never
// straddle two pixels across, and 4.8 tall (at 960 x 720, 3 wide, the worst
// frames of a run lose 5 dB and the files are larger); the rate from --fps,
// else the adapter's.
VideoSettings videoSettings(const Arguments& arguments);

// When frame k of a video at `framesPerSecond` starts, in nanoseconds from
// its first frame: k / fps seconds; at 0, the adapter's own rate, the start
// of the k-th refresh after the first (pc::refreshStart).
std::int64_t videoFrameTime(std::int64_t k, int framesPerSecond);

// The range's frames handed to a video, each for as long as it stayed on
// the screen. Each frame of the video shows the newest frame the PC had
// shown by its time (support/frame_choice.h, the rule the window's --vsync
// keeps): at the adapter's rate every frame, one that a pause held for as
// many frames as it lasted; below it, some frames are left out, evenly, and
// at 60 never two in a row. A frame is kept until the next one shows when it
// was replaced (or the run ends: it lasts one refresh), then handed on with
// the number of the video's frames that show it, if any.
class VideoFeed {
 public:
  VideoFeed(VideoWriter& video, int framesPerSecond) : video_(video), framesPerSecond_(framesPerSecond) {}
  void frame(const headless::Frame& frame);  // each frame of the range, in order
  void end();

 private:
  void handOn(std::int64_t replacedAt);

  VideoWriter& video_;
  int framesPerSecond_;
  std::int64_t first_ = -1;    // the range's first refresh; -1 before its first frame
  std::int64_t shownAt_ = -1;  // the kept frame's refresh
  std::int64_t next_ = 0;      // the video's next frame
  std::vector<std::uint8_t> pixels_;
  pc::Dac dac_{};
};

// Runs the capture; messages go to `errors`, one line each, naming the file.
// A video whose format this system's FFmpeg cannot make gives 2 before the
// run.
int run(const Arguments& arguments, std::ostream& errors);

// Async-signal-safe: the program ends at its next console call and the
// capture keeps no GIF or text file.
void interrupt();
// Whether interrupt() has been called.
bool interrupted();

}  // namespace capture
