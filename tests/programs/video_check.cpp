// video_check - a video capture made, decoded back with libavcodec frame by
// frame and compared with the headless machine's own frames.
//
//   video_check FILE CAPTURE-ARGUMENT...
//
// FILE is what `capture CAPTURE-ARGUMENT... --video FILE` wrote. The run is
// made again on the headless machine with the same arguments; each decoded
// frame is compared with the frame the video promises there (each frame of
// the range for as long as it was shown; with --fps, those the PC showed at
// the video's frame times), scaled by the window's rule to the file's size.
// Prints one "name value" line each:
//
//   frames          frames decoded, and "of N" promised
//   size            the file's bytes, and its stored width x height and pixel aspect
//   exact           frames identical to the PC's
//   least_psnr      the lowest PSNR over the frames, in dB ("inf": all exact)
//   mean_psnr       their mean
//   time_error_us   the largest distance of a frame's stored start time
//                   from the PC's own, in microseconds (an animated PNG's
//                   read from its fcTL chunks, exact fractions)
//
// For tools/measure_video.py; exits 1 when the file cannot be read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless.h"
#include "support/frame_choice.h"
#include "tools/capture/arguments.h"
#include "tools/capture/capture.h"
#include "tests/video_frames.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: video_check FILE CAPTURE-ARGUMENT...\n";
    return 2;
  }
  const std::string file = argv[1];
  std::vector<std::string_view> words(argv + 2, argv + argc);
  words.push_back("--video");
  words.push_back(file);
  capture::Parsed parsed = capture::parseArguments(words);
  if (parsed.exit) return support::report(parsed);
  capture::Arguments& arguments = parsed.arguments;
  if (auto wrong = capture::loadKeysFile(arguments)) {
    std::cerr << "video_check: " << *wrong << "\n";
    return 2;
  }
  const capture::VideoSettings settings = capture::videoSettings(arguments);

  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<pc::Dac> dacs;
  std::vector<std::int64_t> refreshes;
  headless::Options options = capture::headlessOptions(arguments);
  options.onFrame = [&](const headless::Frame& frame) {
    if (frame.number < arguments.firstFrame || frame.number > arguments.lastFrame) return;
    frames.emplace_back(frame.pixels, frame.pixels + pc::kGraphicsWidth * pc::kGraphicsHeight);
    dacs.push_back(*frame.dac);
    refreshes.push_back(frame.refresh);
  };
  headless::run(*arguments.program, options);
  // The frames of the range the video shows, in order, and where each
  // starts in frames of its rate: each of its frames shows the newest the PC
  // had shown by then (support/frame_choice.h), a frame shown by several
  // in a row being one frame of the file that lasts them all.
  struct Promise {
    int frame;
    std::int64_t start;
  };
  std::vector<Promise> promised;
  if (!frames.empty()) {
    std::vector<std::int64_t> shownAt;
    for (const std::int64_t refresh : refreshes) shownAt.push_back(pc::refreshStart(refresh - refreshes[0]));
    const std::int64_t end = pc::refreshStart(refreshes.back() + 1 - refreshes[0]);
    std::vector<std::int64_t> videoTimes;
    for (std::int64_t k = 0; capture::videoFrameTime(k, arguments.videoRate) < end; ++k) {
      videoTimes.push_back(capture::videoFrameTime(k, arguments.videoRate));
    }
    const std::vector<int> chosen = support::framesShown(shownAt, videoTimes);
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      if (k == 0 || chosen[k] != chosen[k - 1]) promised.push_back({chosen[k], static_cast<std::int64_t>(k)});
    }
  }

  const bool apng = std::string_view(settings.format->muxer) == "apng";
  const std::vector<testing_support::PngDelay> delays = apng ? testing_support::apngDelays(file)
                                                             : std::vector<testing_support::PngDelay>{};
  testing_support::VideoStream stream;
  std::string error;
  int decoded = 0;
  int exact = 0;
  double least = INFINITY;
  double sum = 0;
  long double worstMicroseconds = 0;
  long double apngStart = 0;  // seconds, from the delays before this frame
  const bool ok = testing_support::decodeVideo(
      file, stream,
      [&](const testing_support::VideoFrame& frame) {
        ++decoded;
        if (frame.index >= static_cast<int>(promised.size())) return;
        const long double promisedStart =
            static_cast<long double>(promised[frame.index].start) * settings.rate.seconds / settings.rate.frames;
        long double start = static_cast<long double>(frame.pts) * stream.timeBase.num / stream.timeBase.den;
        if (apng && frame.index < static_cast<int>(delays.size())) {
          start = apngStart;
          apngStart += static_cast<long double>(delays[frame.index].numerator) / delays[frame.index].denominator;
        }
        worstMicroseconds = std::max(worstMicroseconds, std::fabs(start - promisedStart) * 1'000'000);
        const int n = promised[frame.index].frame;
        const double quality =
            testing_support::psnr(testing_support::expectedPicture(frames[n], dacs[n], stream.width, stream.height),
                                  frame.words);
        exact += quality == INFINITY ? 1 : 0;
        least = std::min(least, quality);
        if (quality != INFINITY) sum += quality;
      },
      error);
  if (!ok) {
    std::cerr << "video_check: " << error << "\n";
    return 1;
  }
  std::error_code ignored;
  std::printf("frames %d of %zu\n", decoded, promised.size());
  std::printf("size %ju %dx%d %d:%d\n", static_cast<std::uintmax_t>(std::filesystem::file_size(file, ignored)),
              stream.width, stream.height, stream.sampleAspect.num, stream.sampleAspect.den);
  std::printf("exact %d\n", exact);
  std::printf("least_psnr %.2f\n", least);
  std::printf("mean_psnr %.2f\n", decoded > exact ? sum / (decoded - exact) : INFINITY);
  std::printf("time_error_us %.1Lf\n", worstMicroseconds);
  return 0;
}
