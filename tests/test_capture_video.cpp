// capture --video as a user runs it: the real executable, its files decoded
// back with libavcodec frame by frame and compared with the headless
// machine's frames, ffprobe as a player that reads the files' shape, and the
// ways it must refuse or fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/headless/headless.h"
#include "program_runs.h"
#include "support/frame_choice.h"
#include "temporary_directory.h"
#include "tools/capture/arguments.h"
#include "tools/capture/capture.h"
#include "video_frames.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::TemporaryDirectory;

// --- Running capture ---------------------------------------------------------

struct Process {
  int status = -1;  // exit code, or -1 when it did not exit normally
  std::string standardError;
  long peakKilobytes = 0;  // its largest resident set
};

struct Launch {
  std::vector<std::string> environment;  // NAME=VALUE added to this process's own
  rlim_t largestFile = RLIM_INFINITY;    // the file size limit it runs under
  bool measurePeak = false;              // run it under peak_memory, for Process::peakKilobytes
};

class Child {
 public:
  Child(const std::vector<std::string>& arguments, const Launch& launch) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words{CAPTURE_EXECUTABLE};
    if (launch.measurePeak) words.insert(words.begin(), PEAK_MEMORY_EXECUTABLE);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = launch.environment;
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
    envp.push_back(nullptr);
    // A file size limit and SIGXFSZ ignored are inherited through the spawn:
    // a write past the limit then fails with EFBIG, as on a full disk.
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    if (launch.largestFile != RLIM_INFINITY) {
      const rlimit limited{launch.largestFile, before.rlim_max};
      ::setrlimit(RLIMIT_FSIZE, &limited);
      ::sigaction(SIGXFSZ, &ignore, &previous);
    }
    spawned_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    if (launch.largestFile != RLIM_INFINITY) {
      ::setrlimit(RLIMIT_FSIZE, &before);
      ::sigaction(SIGXFSZ, &previous, nullptr);
    }
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_TRUE(spawned_) << "cannot start " << CAPTURE_EXECUTABLE;
  }

  void signal(int number) const {
    if (spawned_) ::kill(pid_, number);
  }

  Process wait() {
    Process process;
    if (!spawned_) return process;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    spawned_ = false;
    process.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream output(outputPath_);
    std::string word;
    while (output >> word) {
      if (word == "peak_kb") output >> process.peakKilobytes;
    }
    std::ifstream error(errorPath_);
    std::stringstream text;
    text << error.rdbuf();
    process.standardError = text.str();
    return process;
  }

  ~Child() {
    if (spawned_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  TemporaryDirectory scratch_;
  std::string errorPath_ = scratch_ / "stderr";
  std::string outputPath_ = scratch_ / "stdout";
  pid_t pid_ = 0;
  bool spawned_ = false;
};

Process runCapture(const std::vector<std::string>& arguments, const Launch& launch = {}) {
  return Child(arguments, launch).wait();
}

// --- What the files should hold ----------------------------------------------

struct Reference {
  std::vector<testing_support::FrameBytes> frames;  // the range's, in order
  std::vector<pc::Dac> dacs;
};

// The run the arguments ask for, on the headless machine in this process.
Reference headlessFrames(const std::vector<std::string>& arguments) {
  const std::vector<std::string_view> words(arguments.begin(), arguments.end());
  const capture::Parsed parsed = capture::parseArguments(words);
  EXPECT_FALSE(parsed.exit) << parsed.standardError;
  const capture::Arguments& a = parsed.arguments;
  Reference reference;
  headless::Options options = capture::headlessOptions(a);
  options.onFrame = [&](const headless::Frame& frame) {
    if (frame.number < a.firstFrame || frame.number > a.lastFrame) return;
    reference.frames.emplace_back(frame.pixels, frame.pixels + 64000);
    reference.dacs.push_back(*frame.dac);
  };
  headless::run(*a.program, options);
  return reference;
}

// Each decoded frame's PSNR against the frame of the range it should show
// (shows[k] for decoded frame k).
struct Comparison {
  testing_support::VideoStream stream;
  std::vector<double> psnr;
  std::vector<std::int64_t> pts;
};

Comparison compare(const std::string& path, const Reference& reference, const std::vector<int>& shows) {
  Comparison comparison;
  std::string error;
  const bool decoded = testing_support::decodeVideo(
      path, comparison.stream,
      [&](const testing_support::VideoFrame& frame) {
        comparison.pts.push_back(frame.pts);
        if (frame.index >= static_cast<int>(shows.size())) return;
        const int n = shows[frame.index];
        comparison.psnr.push_back(testing_support::psnr(
            testing_support::expectedPicture(reference.frames[n], reference.dacs[n], comparison.stream.width,
                                             comparison.stream.height),
            frame.words));
      },
      error);
  EXPECT_TRUE(decoded) << path << ": " << error;
  return comparison;
}

std::vector<int> everyFrame(std::size_t count) {
  std::vector<int> shows(count);
  for (std::size_t n = 0; n < count; ++n) shows[n] = static_cast<int>(n);
  return shows;
}

// ffprobe's view of the first video stream: "key=value" lines.
std::map<std::string, std::string> probe(const std::string& path) {
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,sample_aspect_ratio,display_aspect_ratio,nb_read_frames,codec_name "
      "-of default=noprint_wrappers=1 '" + path + "' 2>&1";
  std::map<std::string, std::string> values;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run ffprobe";
    return values;
  }
  char line[512];
  std::string all;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    all += line;
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << "ffprobe (Debian's package ffmpeg) failed on " << path << ": " << all;
  return values;
}

const std::vector<std::string> kRun{"distance_demo", "--keys", "3:SPACE 5:ENTER 8:q 9:q 20:ENTER", "--frames",
                                    "2-31"};

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// --- Every format, every frame ------------------------------------------------

TEST(CaptureVideo, EveryFormatHoldsEveryFrameOfTheRangeInTheShapeTheScreenHad) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int width, height;
    const char* sampleAspect;  // as ffprobe says it
    double leastPsnr;          // INFINITY: every frame exact
  };
  const Case cases[] = {
      {"run.webm", {}, 1280, 960, "1:1", 40},
      {"run.mp4", {}, 1280, 960, "1:1", 40},
      {"run.mkv", {}, 320, 200, "5:6", INFINITY},
      {"run.apng", {}, 640, 480, "1:1", INFINITY},
      {"run.png", {"--scale", "1"}, 320, 240, "1:1", INFINITY},
      {"scaled.mkv", {"--scale", "3"}, 960, 720, "1:1", INFINITY},
      {"small.mp4", {"--scale", "2"}, 640, 480, "1:1", 40},
  };
  const Reference reference = headlessFrames(kRun);
  ASSERT_EQ(reference.frames.size(), 30u);
  // ENTER moved the cube from the red ramp (indices 0 to 63) to the green one
  // and on to the blue (128 to 191) within the range.
  const auto blue = [](const testing_support::FrameBytes& frame) {
    return std::count_if(frame.begin(), frame.end(), [](std::uint8_t i) { return i >= 128 && i < 192; });
  };
  ASSERT_EQ(blue(reference.frames.front()), 0);
  ASSERT_GT(blue(reference.frames.back()), 1000);
  const TemporaryDirectory directory;
  for (const Case& c : cases) {
    const std::string path = directory / c.name;
    const Process process = runCapture(with(with(kRun, {"--video", path}), c.options));
    ASSERT_EQ(process.status, 0) << c.name << ": " << process.standardError;
    EXPECT_EQ(process.standardError, "") << c.name;

    const Comparison comparison = compare(path, reference, everyFrame(30));
    EXPECT_EQ(comparison.stream.width, c.width) << c.name;
    EXPECT_EQ(comparison.stream.height, c.height) << c.name;
    ASSERT_EQ(comparison.psnr.size(), 30u) << c.name;
    EXPECT_EQ(comparison.pts.size(), 30u) << c.name;
    for (std::size_t k = 0; k < comparison.psnr.size(); ++k) {
      if (c.leastPsnr == INFINITY) {
        EXPECT_EQ(comparison.psnr[k], INFINITY) << c.name << ": frame " << k << " not exact";
      } else {
        EXPECT_GE(comparison.psnr[k], c.leastPsnr) << c.name << ": frame " << k;
      }
    }

    // A player sees a 4:3 picture, whatever is stored.
    std::map<std::string, std::string> seen = probe(path);
    EXPECT_EQ(seen["display_aspect_ratio"], "4:3") << c.name;
    EXPECT_EQ(seen["sample_aspect_ratio"], c.sampleAspect) << c.name;
    EXPECT_EQ(seen["nb_read_frames"], "30") << c.name;
  }
}

// At --fps N each frame of the video is the newest the PC had shown by its
// time, k / N seconds: frames are left out evenly, at 60 one in seven and
// never two in a row. The tables are worked from the adapter's refresh of
// 449 / 31469 s.
TEST(CaptureVideo, FewerFramesASecondLeaveFramesOutEvenly) {
  struct Case {
    int rate;
    std::vector<int> firstFrames;  // of the range, those the first frames of the video show
    std::size_t frames;            // of 140 shown, two seconds' worth
  };
  const Case cases[] = {
      {60, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26}, 120},
      {50, {0, 1, 2, 4, 5, 7, 8, 9, 11, 12, 14, 15, 16, 18, 19, 21, 22, 23, 25, 26, 28, 29, 30, 32}, 100},
      {30, {0, 2, 4, 7, 9, 11, 14, 16, 18, 21, 23, 25, 28, 30, 32, 35, 37, 39, 42, 44, 46, 49, 51, 53}, 60},
  };
  const std::vector<std::string> run{"flat_demo", "--frames", "0-139"};
  const Reference reference = headlessFrames(run);
  ASSERT_EQ(reference.frames.size(), 140u);
  // The pyramid turns every frame, so each frame of the video tells which one it is.
  for (std::size_t n = 1; n < reference.frames.size(); ++n) {
    ASSERT_NE(reference.frames[n - 1], reference.frames[n]) << n;
  }
  std::vector<std::vector<std::uint32_t>> pictures;
  for (std::size_t n = 0; n < reference.frames.size(); ++n) {
    pictures.push_back(testing_support::expectedPicture(reference.frames[n], reference.dacs[n], 320, 200));
  }
  const TemporaryDirectory directory;
  for (const Case& c : cases) {
    const std::string path = directory / ("run-" + std::to_string(c.rate) + ".mkv");
    const Process process = runCapture(with(run, {"--video", path, "--fps", std::to_string(c.rate)}));
    ASSERT_EQ(process.status, 0) << process.standardError;

    // Which frame of the range each decoded frame is.
    std::vector<int> shown;
    testing_support::VideoStream stream;
    std::string error;
    std::vector<std::int64_t> milliseconds;
    ASSERT_TRUE(testing_support::decodeVideo(
        path, stream,
        [&](const testing_support::VideoFrame& frame) {
          milliseconds.push_back(frame.pts * 1000 * stream.timeBase.num / stream.timeBase.den);
          // Frames come in order: look on from the last one found.
          int found = -1;
          for (std::size_t n = shown.empty() ? 0 : static_cast<std::size_t>(shown.back() + 1);
               n < pictures.size() && found < 0; ++n) {
            if (pictures[n] == frame.words) found = static_cast<int>(n);
          }
          shown.push_back(found);
        },
        error))
        << error;
    ASSERT_EQ(shown.size(), c.frames) << c.rate;
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + static_cast<long>(c.firstFrames.size())),
              c.firstFrames)
        << c.rate;
    // The choice is the window's --vsync rule's for a display of that rate.
    std::vector<std::int64_t> frameTimes;
    for (std::int64_t n = 0; n < 140; ++n) frameTimes.push_back(pc::refreshStart(n));
    std::vector<std::int64_t> displayTimes;
    for (std::int64_t k = 0; k * 1'000'000'000 / c.rate < pc::refreshStart(140); ++k) {
      displayTimes.push_back(k * 1'000'000'000 / c.rate);
    }
    EXPECT_EQ(shown, support::framesShown(frameTimes, displayTimes)) << c.rate;
    for (std::size_t k = 1; k < shown.size(); ++k) {
      const int step = shown[k] - shown[k - 1];
      // Never a frame twice or out of order; at 60 never two left out in a row.
      EXPECT_GE(step, 1) << c.rate << " at " << k;
      EXPECT_LE(step, c.rate == 60 ? 2 : 3) << c.rate << " at " << k;
      // Frame k starts at k / rate seconds, to the container's millisecond.
      EXPECT_EQ(milliseconds[k], (2000 * static_cast<std::int64_t>(k) + c.rate) / (2 * c.rate)) << c.rate << " " << k;
    }
  }
}

// A pause held a frame on the screen for its refreshes: the video holds it
// as long, one frame that lasts them all, and the frames after it start as
// late as they were shown.
TEST(CaptureVideo, APauseHoldsItsFrameAsLongAsTheScreenDid) {
  const std::vector<std::string> run{"distance_demo", "--keys", "5:PAUSE:140 9:PAUSE:1000", "--frames", "0-19"};
  // Where each frame starts, in refreshes: frame 5 stays 141, frame 9 1001.
  const auto refresh = [](int k) -> std::int64_t { return k + (k > 5 ? 140 : 0) + (k > 9 ? 1000 : 0); };
  const TemporaryDirectory directory;
  for (const char* name : {"run.mp4", "run.mkv", "run.apng"}) {
    const std::string path = directory / name;
    const Process process = runCapture(with(run, {"--video", path}));
    ASSERT_EQ(process.status, 0) << process.standardError;
    testing_support::VideoStream stream;
    std::vector<std::int64_t> pts;
    std::string error;
    ASSERT_TRUE(testing_support::decodeVideo(
        path, stream, [&](const testing_support::VideoFrame& frame) { pts.push_back(frame.pts); }, error))
        << error;
    ASSERT_EQ(pts.size(), 20u) << name;
    for (int k = 0; k < 20; ++k) {
      const std::int64_t ticks = refresh(k) * 449;  // 31469ths of a second
      if (std::string(name) == "run.mp4") {
        EXPECT_EQ(pts[k] * stream.timeBase.num * 31469, ticks * stream.timeBase.den) << name << " " << k;
      } else if (std::string(name) == "run.mkv") {
        EXPECT_EQ(pts[k], (2000 * ticks + 31469) / (2 * 31469)) << name << " " << k;
      }
    }
    if (std::string(name) == "run.apng") {
      const std::vector<testing_support::PngDelay> delays = testing_support::apngDelays(path);
      ASSERT_EQ(delays.size(), 20u);
      for (int k = 0; k < 20; ++k) {
        const double seconds = static_cast<double>(delays[k].numerator) / delays[k].denominator;
        const double expected = static_cast<double>(refresh(k + 1) - refresh(k)) * 449 / 31469;
        // 1001 refreshes' 449449/31469 s does not fit 16 bits: the nearest fraction that does.
        EXPECT_NEAR(seconds, expected, k == 9 ? 1e-6 : 0) << name << " " << k;
      }
      EXPECT_EQ(delays[5].numerator, 141 * 449);
    }
  }
}

// --- Requests refused, and files not written ----------------------------------

// A format the system cannot make is refused before the run, in one line, and
// nothing else asked for is written either. FFmpeg lacking a part is played by
// a preloaded library (without_encoder.cpp), as Debian's FFmpeg lacks none.
TEST(CaptureVideo, WhatCannotBeMadeIsOneLineAndExitTwoBeforeAnyFrame) {
  const TemporaryDirectory directory;
  const std::string video = directory / "run.mp4";
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    std::string line;
  };
  const std::string preload = std::string("LD_PRELOAD=") + WITHOUT_ENCODER_LIBRARY;
  // A sanitizer build's capture wants its run-time library first; the
  // stand-in comes before it here, which changes nothing it checks.
  const char* sanitizing = std::getenv("ASAN_OPTIONS");
  const std::string asan = std::string("ASAN_OPTIONS=") + (sanitizing != nullptr ? sanitizing + std::string(":") : "") +
                           "verify_asan_link_order=0";
  const Case cases[] = {
      {{"--video", directory / "run.avi"}, {},
       "capture: --video takes a file ending in .webm, .mp4, .mkv, .apng or .png (got '" + directory / "run.avi" +
           "') (see capture --help)"},
      {{"--video", video, "--fps", "100"}, {},
       "capture: --fps takes a whole number from 1 to 70 (got '100') (see capture --help)"},
      {{"--video", video}, {preload, asan, "DEMOS_MISSING_ENCODER=libx264"},
       "capture: cannot make " + video + ": this system's FFmpeg (libavcodec) has no libx264 encoder for H.264"},
      {{"--video", directory / "run.webm"}, {preload, asan, "DEMOS_MISSING_ENCODER=libvpx-vp9"},
       "capture: cannot make " + directory / "run.webm" +
           ": this system's FFmpeg (libavcodec) has no libvpx-vp9 encoder for VP9"},
      {{"--video", directory / "run.mkv"}, {preload, asan, "DEMOS_MISSING_MUXER=matroska"},
       "capture: cannot make " + directory / "run.mkv" + ": this system's FFmpeg (libavformat) cannot write matroska files"},
      {{"--video", directory / "run.apng"}, {preload, asan, "DEMOS_MISSING_ENCODER=apng"},
       "capture: cannot make " + directory / "run.apng" +
           ": this system's FFmpeg (libavcodec) has no apng encoder for APNG"},
  };
  for (const Case& c : cases) {
    const Process process = runCapture(
        with(with({"flat_demo", "--frames", "0-9", "--gif", directory / "run.gif", "--text", directory / "t.txt"},
                  c.options),
             {"--png", directory / "frames"}),
        Launch{c.environment});
    EXPECT_EQ(process.status, 2) << c.line;
    EXPECT_EQ(process.standardError, c.line + "\n");
    EXPECT_TRUE(directory.entries().empty()) << c.line;
  }
  // Without the stand-in, the same command makes its video.
  ASSERT_EQ(runCapture({"flat_demo", "--frames", "0-1", "--video", video}).status, 0);
  EXPECT_EQ(directory.entries(), std::set<std::string>{"run.mp4"});
}

TEST(CaptureVideo, AVideoThatCannotBeWrittenExitsOneAndLeavesNothing) {
  const TemporaryDirectory directory;
  const std::string plain = directory / "plain";
  std::ofstream(plain) << "a regular file\n";
  fs::create_directory(directory / "folder.mkv");
  struct Case {
    std::string path;
    rlim_t largestFile;
  };
  const Case cases[] = {
      {plain + "/run.webm", RLIM_INFINITY},
      {directory / "missing/run.mp4", RLIM_INFINITY},
      {directory / "folder.mkv", RLIM_INFINITY},
      {"/proc/run.apng", RLIM_INFINITY},
      // The disk full part way: each file grows past 10 kB within its frames.
      {directory / "full.webm", 10000},
      {directory / "full.mp4", 10000},
      {directory / "full.mkv", 10000},
      {directory / "full.apng", 10000},
  };
  for (const Case& c : cases) {
    const Process process = runCapture({"distance_demo", "--frames", "0-59", "--video", c.path}, Launch{{}, c.largestFile});
    EXPECT_EQ(process.status, 1) << c.path << ": " << process.standardError;
    EXPECT_NE(process.standardError.find("capture: cannot write " + c.path + ": "), std::string::npos)
        << process.standardError;
    EXPECT_EQ(std::count(process.standardError.begin(), process.standardError.end(), '\n'), 1)
        << process.standardError;
    EXPECT_EQ(directory.entries(), (std::set<std::string>{"plain", "folder.mkv"})) << c.path;
  }
  EXPECT_TRUE(fs::is_empty(directory / "folder.mkv"));
}

// A break during the run leaves no part of the video behind.
TEST(CaptureVideo, AnInterruptedVideoLeavesNothing) {
  const TemporaryDirectory directory;
  for (const int signal : {SIGINT, SIGTERM}) {
    Child child({"flat_demo", "--frames", "0-99999", "--video", directory / "long.webm"}, Launch{});
    // The temporary file beside the target shows the run has begun.
    bool begun = false;
    for (int wait = 0; wait < 600 && !begun; ++wait) {
      begun = !directory.entries().empty();
      if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(begun) << "capture made no file in 30 s";
    child.signal(signal);
    const Process process = child.wait();
    EXPECT_EQ(process.status, 1) << process.standardError;
    EXPECT_EQ(process.standardError, "capture: interrupted; no GIF, video or text file written\n");
    EXPECT_TRUE(directory.entries().empty());
  }
}

// The encoders keep a fixed number of frames and the files are written as
// they go: ten times the frames take no more memory (within a margin far
// below what keeping the frames would cost: 300 kB or more each).
TEST(CaptureVideo, PeakMemoryIsFlatInTheNumberOfFrames) {
  const TemporaryDirectory directory;
  // A sanitizer build keeps freed memory out of use for a while to catch
  // late uses, which grows with the frames: not here.
  const char* sanitizing = std::getenv("ASAN_OPTIONS");
  const std::string asan = std::string("ASAN_OPTIONS=") + (sanitizing != nullptr ? sanitizing + std::string(":") : "") +
                           "quarantine_size_mb=0";
  for (const char* name : {"run.webm", "run.mp4", "run.mkv", "run.apng"}) {
    long peaks[2] = {};
    const int counts[2] = {40, 400};
    for (int i = 0; i < 2; ++i) {
      const Process process = runCapture({"flat_demo", "--frames", "0-" + std::to_string(counts[i] - 1), "--scale",
                                          "1", "--video", directory / name},
                                         Launch{{asan}, RLIM_INFINITY, true});
      ASSERT_EQ(process.status, 0) << name << ": " << process.standardError;
      ASSERT_GT(process.peakKilobytes, 0) << name << ": peak_memory said nothing";
      peaks[i] = process.peakKilobytes;
    }
    EXPECT_LE(peaks[1], peaks[0] + peaks[0] / 5 + 16 * 1024)
        << name << ": " << peaks[0] << " kB for " << counts[0] << " frames, " << peaks[1] << " kB for " << counts[1];
    std::cout << name << ": peak " << peaks[0] << " kB at " << counts[0] << " frames, " << peaks[1] << " kB at "
              << counts[1] << "\n";
  }
}

// The README's pictures in the tree are those the build's capture makes
// (tools/capture/CMakeLists.txt): the animated PNGs frame for frame and
// delay for delay, the GIFs byte for byte.
TEST(CaptureVideo, TheReadmePicturesAreWhatTheBuildMakes) {
  for (const std::string program : {"distance_demo", "flat_demo"}) {
    const std::string tree = std::string(SOURCE_DOCS) + "/" + program;
    const std::string built = std::string(BUILT_DOCS) + "/" + program;
    ASSERT_TRUE(fs::exists(built + ".png")) << built << ".png: the build makes it (target readme_pictures)";
    const auto frames = [](const std::string& path) {
      std::vector<std::vector<std::uint32_t>> pictures;
      testing_support::VideoStream stream;
      std::string error;
      EXPECT_TRUE(testing_support::decodeVideo(
          path, stream, [&](const testing_support::VideoFrame& frame) { pictures.push_back(frame.words); }, error))
          << path << ": " << error;
      return pictures;
    };
    const std::string stale = ": not what the build makes; copy " + built + ".png and .gif into docs/";
    const std::vector<std::vector<std::uint32_t>> expected = frames(built + ".png");
    EXPECT_EQ(expected.size(), 360u) << built;
    EXPECT_TRUE(frames(tree + ".png") == expected) << tree << ".png" << stale;
    std::vector<testing_support::PngDelay> delays = testing_support::apngDelays(tree + ".png");
    ASSERT_EQ(delays.size(), 360u) << tree << ".png" << stale;
    for (const testing_support::PngDelay& delay : delays) {
      ASSERT_EQ(delay.numerator, 449) << tree;
      ASSERT_EQ(delay.denominator, 31469) << tree;
    }
    const auto bytes = [](const std::string& path) {
      std::ifstream file(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    EXPECT_FALSE(bytes(built + ".gif").empty()) << built << ".gif";
    EXPECT_TRUE(bytes(tree + ".gif") == bytes(built + ".gif")) << tree << ".gif" << stale;
  }
}

}  // namespace
