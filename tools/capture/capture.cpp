/*
 * Opens the outputs asked for, runs the program once while writing its frames, then finishes the
 * files. The path goes through run: the arguments become machine options and video settings, and
 * the onFrame callback counts the frames of the range and hands them to the PNG, GIF and video
 * code. VideoFeed holds one frame back, since how long it lasts is known only when the next one
 * arrives. An interrupt lives in one process-wide flag, which run reads after the machine stops
 * and before it finishes the GIF, video or text.
 */
#include "tools/capture/capture.h"

#include <cerrno>
#include <array>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "support/frame_choice.h"
#include "support/output_file.h"
#include "support/png_file.h"
#include "support/sharp_scale.h"
#include "pc/run.h"
#include "tools/capture/gif_writer.h"
#include "tools/capture/text_writer.h"

namespace capture {
namespace {

// volatile sig_atomic_t is the type a signal handler may set while other code reads it. Nothing
// here sets it back to 0, so one interrupt holds for the rest of the process.
volatile std::sig_atomic_t interruptRequested = 0;

}  // namespace

std::string pngFramePath(const std::string& directory, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", frame);
  if (directory.empty() || directory.back() == '/') {
    return directory + name;
  }
  return directory + "/" + name;
}

// The flag is set as well as the break requested, since the break alone can be lost: run's onFrame
// reads the flag and asks again.
void interrupt() {
  interruptRequested = 1;
  pc::requestBreak();
}

bool interrupted() { return interruptRequested != 0; }

// Only the last frame is passed on: the machine runs from frame 0 whatever the range, and run's
// onFrame skips the frames before firstFrame.
headless::Options headlessOptions(const Arguments& arguments) {
  headless::Options options;
  options.startKey = arguments.startKey;
  options.keys = arguments.keys;
  options.lastFrame = arguments.lastFrame;
  return options;
}

VideoSettings videoSettings(const Arguments& arguments) {
  VideoSettings settings;
  settings.format = videoFormatOf(arguments.videoFile);
  int scale = arguments.scale;
  // The format is tested for null because run calls this before it looks at whether a video was
  // asked for. For Matroska the scale stays 0, so the settings keep their default size.
  if (scale == 0 && settings.format != nullptr && std::string_view(settings.format->muxer) != "matroska") {
    scale = settings.format->lossless ? 2 : 4;
  }
  if (scale != 0) {
    settings.width = pc::kGraphicsWidth * scale;
    settings.height = pc::kGraphicsWidth * 3 / 4 * scale;
  }
  if (arguments.videoRate != 0) settings.rate = FrameRate{arguments.videoRate, 1};
  return settings;
}

std::int64_t videoFrameTime(std::int64_t k, int framesPerSecond) {
  if (framesPerSecond == 0) return pc::refreshStart(k);
  // Whole seconds and the rest are worked out apart, which keeps the product with a billion small
  // for a large k. At 60 a second, k = 61 gives 1 s plus 1'000'000'000 / 60, or 1'016'666'666 ns.
  return k / framesPerSecond * 1'000'000'000 + k % framesPerSecond * 1'000'000'000 / framesPerSecond;
}

// A new frame is what ends the one before it, so the kept frame is handed on first and only then
// overwritten. Pixels and DAC are copied because they are used at a later call.
void VideoFeed::frame(const headless::Frame& frame) {
  if (first_ < 0) {
    first_ = frame.refresh;
  } else {
    handOn(frame.refresh);
  }
  pixels_.assign(frame.pixels, frame.pixels + pc::kGraphicsWidth * pc::kGraphicsHeight);
  dac_ = *frame.dac;
  shownAt_ = frame.refresh;
}

void VideoFeed::end() {
  // With no kept frame nothing is handed on, so run can call this even without a video; clearing
  // shownAt_ makes a second call do nothing.
  if (shownAt_ >= 0) handOn(shownAt_ + 1);
  shownAt_ = -1;
}

void VideoFeed::handOn(std::int64_t replacedAt) {
  // The kept frame and the one that replaced it, when the PC showed them.
  const std::array<std::int64_t, 2> shown{pc::refreshStart(shownAt_ - first_), pc::refreshStart(replacedAt - first_)};
  std::int64_t length = 0;
  // next_ runs on from call to call, so each video frame goes to one kept frame. At --fps 10, with
  // a new frame each refresh, refresh 0 takes video frame 0, refreshes 1 to 6 get length 0 and are
  // left out, and refresh 7 (about 99.9 ms) takes the video frame at 100 ms.
  for (; support::newestFrame(shown, videoFrameTime(next_, framesPerSecond_)) == 0; ++next_) ++length;
  if (length > 0) video_.addFrame(pixels_.data(), dac_, length);
}

bool preparePngDirectory(const std::string& directory, std::string& error) {
  std::error_code code;
  const bool exists = std::filesystem::exists(directory, code);
  if (exists && !std::filesystem::is_directory(directory, code)) {
    error = "cannot write PNGs to " + directory + ": not a directory";
    return false;
  }
  if (!exists && !std::filesystem::create_directories(directory, code)) {
    error = "cannot write PNGs to " + directory + ": " + (code ? code.message() : "cannot create it");
    return false;
  }
  support::OutputFile probe;
  if (!probe.create(pngFramePath(directory, 0))) {
    error = probe.error();
    return false;
  }
  return true;
}

// A frame in the 4:3 shape the screen gave it, at `scale` times 320 x 240,
// by the window's sharp scaling.
class ScaledFrames {
 public:
  // layout_ is declared before scaled_, whose size is taken from it, so the order of the members
  // must stay. The buffers are made once and reused for each frame.
  explicit ScaledFrames(int scale)
      : layout_(support::sharpLayout(320 * scale, 240 * scale, pc::kGraphicsWidth, pc::kGraphicsHeight)),
        colours_(static_cast<std::size_t>(pc::kGraphicsWidth) * pc::kGraphicsHeight),
        scaled_(static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(layout_.height)) {}

  bool write(const std::string& path, const std::uint8_t* pixels, const pc::Dac& dac, std::string& error) {
    const auto palette = pc::eightBitPalette(dac);
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      const std::size_t entry = pixels[i] * 3u;
      colours_[i] = static_cast<std::uint32_t>(palette[entry]) << 16 | static_cast<std::uint32_t>(palette[entry + 1]) << 8 |
                    palette[entry + 2];
    }
    scaler_.scale(colours_.data(), pc::kGraphicsWidth, pc::kGraphicsHeight, layout_, scaled_.data(), layout_.width);
    support::OutputFile file;
    if (!file.create(path) || !support::writePicturePng(file, scaled_.data(), layout_.width, layout_.height)) {
      error = file.error();
      return false;
    }
    return true;
  }

 private:
  support::ScaleLayout layout_;
  support::SharpScaler scaler_;
  std::vector<std::uint32_t> colours_;
  std::vector<std::uint32_t> scaled_;
};

bool writeStandardOutput(const std::string& text, std::string& error) {
  // fwrite may only fill the buffer, so a full disk can first show at fflush.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    error = std::string("standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

int run(const Arguments& arguments, std::ostream& errors) {
  const bool wantPng = !arguments.pngDirectory.empty();
  const bool wantGif = !arguments.gifFile.empty();
  const bool wantText = !arguments.textFile.empty();
  const bool wantVideo = !arguments.videoFile.empty();

  const VideoSettings video = videoSettings(arguments);
  if (wantVideo) {
    // Asked before the outputs are opened, so a format that cannot be made leaves no new folder
    // behind.
    if (const std::optional<std::string> missing = videoSupportMissing(*video.format)) {
      errors << arguments.name << ": cannot make " << arguments.videoFile << ": " << *missing << "\n";
      return 2;
    }
  }

  std::string pngError;
  if (wantPng && !preparePngDirectory(arguments.pngDirectory, pngError)) {
    errors << arguments.name << ": " << pngError << "\n";
    return 1;
  }
  const bool textOut = arguments.textFile == kStandardOutput;
  support::OutputFile text;
  if (wantText && !textOut && !text.create(arguments.textFile)) {
    errors << arguments.name << ": " << text.error() << "\n";
    return 1;
  }
  GifWriter gif;
  const bool gifOut = arguments.gifFile == kStandardOutput;
  if (wantGif && !(gifOut ? gif.openStandardOutput() : gif.open(arguments.gifFile))) {
    errors << arguments.name << ": " << gif.error() << "\n";
    return 1;
  }
  VideoWriter videoFile;
  if (wantVideo && !videoFile.open(arguments.videoFile, video)) {
    errors << arguments.name << ": " << videoFile.error() << "\n";
    return 1;
  }
  VideoFeed feed(videoFile, arguments.videoRate);

  std::optional<ScaledFrames> scaled;
  if (wantPng && arguments.scale > 0) scaled.emplace(arguments.scale);
  headless::Options options = headlessOptions(arguments);
  int framesInRange = 0;
  options.onFrame = [&](const headless::Frame& frame) {
    // A break that came before the machine started, while the outputs were
    // opened, was cleared with it: ask again.
    if (interrupted()) pc::requestBreak();
    if (frame.number < arguments.firstFrame || frame.number > arguments.lastFrame) {
      return;
    }
    ++framesInRange;
    // The first PNG error stops further PNGs but not the run, so the other outputs are still made
    // and the message is printed once, after it.
    if (wantPng && pngError.empty()) {
      const std::string path = pngFramePath(arguments.pngDirectory, frame.number);
      if (scaled) {
        scaled->write(path, frame.pixels, *frame.dac, pngError);
      } else {
        support::writeIndexedPng(path, frame.pixels, pc::kGraphicsWidth, pc::kGraphicsHeight,
                                 pc::eightBitPalette(*frame.dac), pngError);
      }
    }
    if (wantGif) {
      gif.addFrame(frame.pixels, *frame.dac);
    }
    if (wantVideo) feed.frame(frame);
  };
  const headless::Result result = headless::run(*arguments.program, options);

  const std::string range = std::to_string(arguments.firstFrame) + "-" + std::to_string(arguments.lastFrame);
  // Comes before the other results because a break also ends the program early. Returning here
  // leaves the GIF, video and text unfinished; PNGs already written stay.
  if (interrupted()) {
    errors << arguments.name << ": interrupted; no GIF, video or text file written\n";
    return 1;
  }
  if (result.stalled) {
    errors << arguments.name << ": " << arguments.program->name << " did not end (stopped after " << result.frames
           << " frames); no GIF, video or text file written\n";
    return 1;
  }
  bool failed = false;
  // The text screen does not depend on the range, so it is still written below although the status
  // will be 1.
  if (framesInRange == 0 && (wantPng || wantGif || wantVideo)) {
    errors << arguments.name << ": " << arguments.program->name << " showed " << result.frames << " frames, none in "
           << range << "; no PNG, GIF or video written\n";
    failed = true;
  }
  if (!pngError.empty()) {
    errors << arguments.name << ": " << pngError << "\n";
    failed = true;
  }
  if (wantGif && framesInRange > 0 && !gif.finish()) {
    errors << arguments.name << ": " << gif.error() << "\n";
    failed = true;
  }
  // Has to come before finish: the last frame of the range is still kept in the feed.
  feed.end();
  if (wantVideo && framesInRange > 0 && !videoFile.finish()) {
    errors << arguments.name << ": " << videoFile.error() << "\n";
    failed = true;
  }
  std::string textError;
  if (wantText && textOut && !writeStandardOutput(textScreenFile(result.instructionScreen), textError)) {
    errors << arguments.name << ": " << textError << "\n";
    failed = true;
  }
  if (wantText && !textOut && !writeTextScreen(text, result.instructionScreen)) {
    errors << arguments.name << ": " << text.error() << "\n";
    failed = true;
  }
  return failed ? 1 : result.exitCode;
}

}  // namespace capture
