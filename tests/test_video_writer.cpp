/*
 * Checks the video output from the choice of a format by file name to the pictures and times read
 * back from finished files. A recorded run of the distance demo, made once and shared, supplies
 * pixels and a DAC for each frame. The tests open a writer on a path in a temporary directory, add
 * the frames in order and finish it; decodeVideo then reads the file, and the result is compared
 * with the recorded frames or with computed start times. Settings that must be refused and videos
 * left unfinished are tried too, the latter by looking for leftover files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "hosts/headless/headless.h"
#include "program_runs.h"
#include "temporary_directory.h"
#include "tools/capture/video_writer.h"
#include "video_frames.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::TemporaryDirectory;

// --- Formats by extension ----------------------------------------------------

TEST(VideoFormats, TheExtensionChoosesContainerAndEncoder) {
  // The last extension decides, in upper or lower case: "a/b.c/run.mp4" is a video and
  // "run.webm.txt" is not. ".mp4" counts as a name without an extension, and "run.mp4/" has no
  // file name at all. ".png" means an animated PNG and shares the muxer and encoder of ".apng".
  struct Case {
    const char* path;
    const char* muxer;  // nullptr: not a video
    const char* encoder;
    bool lossless;
  };
  const Case cases[] = {
      {"run.webm", "webm", "libvpx-vp9", false},   {"RUN.WEBM", "webm", "libvpx-vp9", false},
      {"a/b.c/run.mp4", "mp4", "libx264", false},  {"run.mkv", "matroska", "ffv1", true},
      {"run.apng", "apng", "apng", true},          {"run.Png", "apng", "apng", true},
      {"run.gif", nullptr, nullptr, false},        {"run.webm.txt", nullptr, nullptr, false},
      {"run", nullptr, nullptr, false},            {".mp4", nullptr, nullptr, false},
      {"run.mp4/", nullptr, nullptr, false},       {"-", nullptr, nullptr, false},
      {"run.mov", nullptr, nullptr, false},        {"", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    const capture::VideoFormat* format = capture::videoFormatOf(c.path);
    if (c.muxer == nullptr) {
      EXPECT_EQ(format, nullptr) << c.path;
      // A row without a format ends here, because the checks below read through the pointer.
      continue;
    }
    // ASSERT leaves the test on a null format, before the next line would dereference it.
    ASSERT_NE(format, nullptr) << c.path;
    // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(format->muxer, c.muxer) << c.path;
    EXPECT_STREQ(format->encoder, c.encoder) << c.path;
    EXPECT_EQ(format->lossless, c.lossless) << c.path;
  }
}

// This system's FFmpeg has every format (Debian's libavcodec59 and
// libavformat59 do); a format naming an encoder or container it lacks is
// told in a line naming the missing part.
TEST(VideoFormats, WhatThisFfmpegLacksIsNamed) {
  for (const char* path : {"a.webm", "a.mp4", "a.mkv", "a.apng"}) {
    const std::optional<std::string> missing = capture::videoSupportMissing(*capture::videoFormatOf(path));
    // The streamed message is evaluated only when the check fails, that is when `missing` holds a
    // text, so *missing does not read an empty optional.
    EXPECT_FALSE(missing.has_value()) << path << ": " << *missing
                                      << " (Debian's libavcodec59 and libavformat59 have them all)";
  }
  // Each made-up format pairs one missing part with one that the loop above found present, so the
  // complaint can only be about the missing one.
  const capture::VideoFormat noEncoder{".x", "matroska", "no-such-encoder", "X", true};
  const std::optional<std::string> encoder = capture::videoSupportMissing(noEncoder);
  ASSERT_TRUE(encoder.has_value());
  EXPECT_NE(encoder->find("no-such-encoder"), std::string::npos) << *encoder;
  const capture::VideoFormat noMuxer{".x", "no-such-container", "ffv1", "FFV1", true};
  const std::optional<std::string> muxer = capture::videoSupportMissing(noMuxer);
  ASSERT_TRUE(muxer.has_value());
  EXPECT_NE(muxer->find("no-such-container"), std::string::npos) << *muxer;
  // The message has to stay on one line, so it must hold no newline.
  EXPECT_EQ(muxer->find('\n'), std::string::npos);
}

TEST(VideoFormats, SizesAreThePcsOwnOrFourByThree) {
  const capture::VideoFormat* webm = capture::videoFormatOf("a.webm");
  const capture::VideoFormat* mkv = capture::videoFormatOf("a.mkv");
  // 320x200 is taken as it is, though 320 * 3 = 960 and 200 * 4 = 800 differ. 1284x963 is exactly
  // four by three, 3852 on both sides, yet WebM refuses it for its odd height, while Matroska
  // takes 4x3. 0x0 and -4x-3 also satisfy the ratio, so the sign has to be tested apart from it.
  struct Case {
    const capture::VideoFormat* format;
    int width, height;
    bool good;
  };
  const Case cases[] = {
      {mkv, 320, 200, true},   {webm, 320, 200, true},  {mkv, 640, 480, true},  {webm, 960, 720, true},
      {mkv, 4, 3, true},       {webm, 4, 3, false},     {mkv, 640, 400, false}, {webm, 642, 480, false},
      {mkv, 0, 0, false},      {mkv, -4, -3, false},    {webm, 1284, 963, false},
  };
  for (const Case& c : cases) {
    // The result is a text saying what is wrong, and empty when the settings are good, hence the
    // negation in the check.
    const std::optional<std::string> wrong = capture::videoSettingsWrong({c.format, c.width, c.height});
    EXPECT_EQ(!wrong.has_value(), c.good) << c.format->extension << " " << c.width << "x" << c.height << ": "
                                          << wrong.value_or("");
  }
  // The size is a good one, so the refusal can come only from the rate with its 0.
  EXPECT_TRUE(capture::videoSettingsWrong({mkv, 320, 200, {0, 1}}).has_value());
}

// --- Round trips -------------------------------------------------------------

// The frames of a run in which the picture moves, the light comes nearer and
// the colour ramp changes twice (other indices from frame 21 and from 41 on).
// The programs load their DAC once; here it changes as a program may change
// it: from frame 30 on red and blue trade places, and from frame 50 on every
// entry is a grey of its own, so a writer that kept the first frame's colours
// shows it.
const ProgramRun& referenceRun() {
  // The static is filled by the lambda on the first call, and later calls return the same run, so
  // the program is played once for all the tests here. It is const because a change made by one
  // test would reach the others.
  static const ProgramRun run = [] {
    headless::Options options;
    // The two Enter keys at 20 and 40 come one frame before the ramp changes named above.
    options.keys = {{5, testing_support::key(' ')},  {10, testing_support::key('q')},
                    {20, testing_support::key('\r')}, {25, testing_support::key(' ')},
                    {40, testing_support::key('\r')}, {45, testing_support::key('a')}};
    // Frames count from 0, so 59 as the last one makes 60.
    options.lastFrame = 59;
    ProgramRun run = testing_support::runProgram(distance_demo::program, options);
    // Only the recorded DACs are altered, after the run has ended; the pixel indices stay as the
    // program drew them. The swap covers frames 30 to 49 and the greys 50 to 59.
    for (std::size_t n = 30; n < run.dacs.size(); ++n) {
      for (std::size_t entry = 0; entry < 256; ++entry) {
        std::uint8_t* rgb = &run.dacs[n][3 * entry];
        if (n < 50) {
          std::swap(rgb[0], rgb[2]);
        } else {
          // Dividing by 4 brings 0 to 255 into 0 to 63, the six bits of a VGA DAC level. Entry 255
          // gives 63, and entries 200 to 203 give 50.
          rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(entry / 4);
        }
      }
    }
    return run;
  }();
  return run;
}

// Writes the whole run to a file in the directory and returns its path, which is good only while
// the directory exists. The checks are EXPECT because ASSERT needs a function returning void;
// after a failure the calls go on and the caller still gets a path.
std::string writeVideo(const TemporaryDirectory& directory, const std::string& name,
                       const capture::VideoSettings& settings, const ProgramRun& run) {
  const std::string path = directory / name;
  capture::VideoWriter writer;
  EXPECT_TRUE(writer.open(path, settings)) << writer.error();
  // frames and dacs run in parallel, one DAC for each frame, so a colour change reaches the writer
  // with the frame it belongs to.
  for (std::size_t n = 0; n < run.frames.size(); ++n) writer.addFrame(run.frames[n].data(), run.dacs[n]);
  EXPECT_TRUE(writer.finish()) << writer.error();
  return path;
}

struct RoundTrip {
  const char* name;
  int width, height;
  double leastPsnr;  // infinity: every frame exact
};

TEST(VideoWriter, EveryFormatDecodesBackToTheFramesShown) {
  // The formats that must be exact ask for infinity. The 40 dB for WebM and MP4 allows a mean
  // square error of 255 * 255 / 10000, about 6.5, or some 2.5 levels per colour.
  const RoundTrip cases[] = {
      {"native.mkv", 320, 200, INFINITY}, {"scaled.mkv", 640, 480, INFINITY},
      {"scaled.apng", 640, 480, INFINITY}, {"native.png", 320, 200, INFINITY},
      {"scaled.webm", 640, 480, 40.0},     {"scaled.mp4", 640, 480, 40.0},
  };
  const ProgramRun& run = referenceRun();
  // The frame count checked for each file below is fixed at 60, so the test stops here if the run
  // has another length.
  ASSERT_EQ(run.frames.size(), 60u);
  const TemporaryDirectory directory;
  for (const RoundTrip& c : cases) {
    const capture::VideoFormat* format = capture::videoFormatOf(c.name);
    const std::string path = writeVideo(directory, c.name, {format, c.width, c.height}, run);
    testing_support::VideoStream stream;
    std::string error;
    // Infinity is the start for a minimum, and it stays if no frame differs.
    double least = INFINITY;
    int frames = 0;
    const bool decoded = testing_support::decodeVideo(
        path, stream,
        [&](const testing_support::VideoFrame& frame) {
          ++frames;
          // A surplus frame is counted but not compared, as the run has no picture for it; the
          // count after decoding then reports it.
          if (frame.index >= static_cast<int>(run.frames.size())) return;
          const std::vector<std::uint32_t> expected =
              testing_support::expectedPicture(run.frames[frame.index], run.dacs[frame.index], c.width, c.height);
          // psnr returns -1 when the pictures differ in size, which fails both checks below.
          const double quality = testing_support::psnr(expected, frame.words);
          least = std::min(least, quality);
          // psnr gives infinity only if the sum of squared differences is 0, so this branch
          // demands equality in each colour level of each pixel.
          if (c.leastPsnr == INFINITY) {
            EXPECT_EQ(quality, INFINITY) << c.name << " frame " << frame.index;
          } else {
            EXPECT_GE(quality, c.leastPsnr) << c.name << " frame " << frame.index;
          }
        },
        error);
    // The callback has already run for the frames that could be decoded; a failed decode ends the
    // test here, and the remaining formats are not tried.
    ASSERT_TRUE(decoded) << c.name << ": " << error;
    EXPECT_EQ(frames, 60) << c.name;
    EXPECT_EQ(stream.width, c.width) << c.name;
    EXPECT_EQ(stream.height, c.height) << c.name;
    std::cout << c.name << ": " << fs::file_size(path) << " bytes, least PSNR " << least << " dB, "
              << stream.container << "/" << stream.codec << " " << stream.pixelFormat << " SAR "
              << stream.sampleAspect.num << ":" << stream.sampleAspect.den << "\n";
  }
}

// What each container stores for frame k's start, read back: MP4 and APNG
// keep the adapter's 449 / 31469 s exactly, Matroska and WebM their
// millisecond nearest to it (never more than 500 us away, never drifting).
// Five hundred frames, about 7 s, at a small size.
TEST(VideoWriter, EachContainerTimesEveryFrameAsPromised) {
  const ProgramRun& run = referenceRun();
  constexpr int kFrames = 500;
  const TemporaryDirectory directory;
  struct Case {
    const char* name;
    int width, height;
    capture::FrameRate rate;
  };
  const Case cases[] = {
      {"t.mp4", 64, 48, capture::kAdapterRate}, {"t.webm", 64, 48, capture::kAdapterRate},
      {"t.mkv", 320, 200, capture::kAdapterRate}, {"t.apng", 4, 3, capture::kAdapterRate},
      {"s.mp4", 64, 48, {60, 1}},  {"s.webm", 64, 48, {60, 1}},
      {"s.mkv", 320, 200, {50, 1}}, {"s.apng", 4, 3, {30, 1}},
  };
  for (const Case& c : cases) {
    const std::string path = directory / c.name;
    capture::VideoWriter writer;
    ASSERT_TRUE(writer.open(path, {capture::videoFormatOf(c.name), c.width, c.height, c.rate})) << writer.error();
    for (int k = 0; k < kFrames; ++k) {
      // The 60 frames are repeated to fill 500, so frame 60 shows frame 0 again and frame 499
      // shows frame 19. Only times are checked here, not pictures.
      const std::size_t n = static_cast<std::size_t>(k) % run.frames.size();
      writer.addFrame(run.frames[n].data(), run.dacs[n]);
    }
    ASSERT_TRUE(writer.finish()) << writer.error();

    testing_support::VideoStream stream;
    std::vector<std::int64_t> pts;
    std::string error;
    ASSERT_TRUE(testing_support::decodeVideo(
        path, stream, [&](const testing_support::VideoFrame& frame) { pts.push_back(frame.pts); }, error))
        << error;
    // The loops below index pts up to kFrames - 1, so a short file has to stop the test here.
    ASSERT_EQ(pts.size(), static_cast<std::size_t>(kFrames)) << c.name;
    const std::string muxer = capture::videoFormatOf(c.name)->muxer;
    // Frame k starts at k * seconds / frames.
    const std::int64_t seconds = c.rate.seconds;
    // Both parts are 64-bit integers, so the times can be compared by cross-multiplying, without a
    // division that would round.
    const std::int64_t frames = c.rate.frames;
    if (muxer == "mp4") {
      // A tick of the track's timescale divides the frame's length.
      for (int k = 0; k < kFrames; ++k) {
        // pts * num / den = k * seconds / frames, multiplied out. With a time base of 1/31469 s,
        // frame 2 at the adapter's rate would have to read 898, twice 449.
        EXPECT_EQ(pts[k] * stream.timeBase.num * frames, k * seconds * stream.timeBase.den) << c.name << " " << k;
      }
    } else if (muxer == "apng") {
      // -1 is not a count the check below accepts, so a file without an acTL chunk, which leaves
      // it untouched, cannot pass as looping.
      int plays = -1;
      const std::vector<testing_support::PngDelay> delays = testing_support::apngDelays(path, &plays);
      ASSERT_EQ(delays.size(), static_cast<std::size_t>(kFrames)) << c.name;
      for (const testing_support::PngDelay& delay : delays) {
        // This accepts the right length in any terms, such as 2/120 for 1/60; the first delay is
        // then held to the rate's own numerator and denominator.
        EXPECT_EQ(delay.numerator * frames, delay.denominator * seconds) << c.name;
      }
      EXPECT_EQ(delays.front().numerator, c.rate.seconds) << c.name;
      EXPECT_EQ(delays.front().denominator, c.rate.frames) << c.name;
      EXPECT_EQ(plays, 0) << c.name << ": loops forever";
    } else {
      // The expected values below are whole milliseconds, so they mean something only with a time
      // base of 1/1000 s.
      ASSERT_EQ(stream.timeBase.num, 1) << c.name;
      ASSERT_EQ(stream.timeBase.den, 1000) << c.name;
      double worst = 0;
      // At the adapter's rate frame 1 starts at 14.268 ms and is stored as 14, and frame 2 at
      // 28.536 ms is stored as 29. Adding half the divisor before the integer division does the
      // rounding. Each time is worked out from k and not from the frame before, so errors do not
      // add up.
      for (int k = 0; k < kFrames; ++k) {
        // The nearest millisecond: (2 * 1000 k s / f + 1) / 2, never a tie.
        EXPECT_EQ(pts[k], (2 * 1000 * k * seconds + frames) / (2 * frames)) << c.name << " " << k;
        // The stored milliseconds and the true start are both brought to microseconds, so frame 2
        // counts as about 464 us off.
        const double microseconds = std::fabs(static_cast<double>(pts[k]) * 1000.0 -
                                              1'000'000.0 * static_cast<double>(k * seconds) / frames);
        worst = std::max(worst, microseconds);
      }
      // Rounding to the nearest millisecond can miss by at most half of one.
      EXPECT_LE(worst, 500.0) << c.name;
      std::cout << c.name << ": each frame within " << worst << " us of its time\n";
    }
  }
}

// Nothing is left under the name, nor beside it, when the video is not made.
TEST(VideoWriter, AVideoNotFinishedLeavesNoFile) {
  const ProgramRun& run = referenceRun();
  const TemporaryDirectory directory;
  const capture::VideoFormat* mp4 = capture::videoFormatOf("a.mp4");
  {
    // Each writer has its own block, so it is destroyed before the directory is examined at the
    // end.
    capture::VideoWriter writer;
    ASSERT_TRUE(writer.open(directory / "none.mp4", {mp4, 64, 48}));
    // Opening worked, but a video without frames is refused when it is finished.
    EXPECT_FALSE(writer.finish());
    // '/' binds tighter than '+', so the directory and name are joined first and the full path
    // stands in the message.
    EXPECT_NE(writer.error().find("cannot write " + directory / "none.mp4" + ": no frames"), std::string::npos)
        << writer.error();
  }
  {
    capture::VideoWriter writer;
    ASSERT_TRUE(writer.open(directory / "dropped.mp4", {mp4, 64, 48}));
    writer.addFrame(run.frames[0].data(), run.dacs[0]);
  }  // destroyed unfinished, as when the run fails
  {
    capture::VideoWriter writer;
    // 4x3 has the right shape, but MP4 needs even sides, so open itself fails.
    EXPECT_FALSE(writer.open(directory / "odd.mp4", {mp4, 4, 3}));
    EXPECT_NE(writer.error().find("even"), std::string::npos) << writer.error();
    // Adding a frame after a failed open must do no harm, and finish must still report failure;
    // writeVideo goes on in the same way.
    writer.addFrame(run.frames[0].data(), run.dacs[0]);
    EXPECT_FALSE(writer.finish());
  }
  // The whole directory is listed, so a partial file under another name would be found as well as
  // one under the video's own.
  EXPECT_TRUE(directory.entries().empty());
}

}  // namespace
