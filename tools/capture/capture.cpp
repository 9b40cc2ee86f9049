#include "tools/capture/capture.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "support/output_file.h"
#include "support/png_file.h"
#include "pc/run.h"
#include "tools/capture/gif_writer.h"
#include "tools/capture/text_writer.h"

namespace capture {
namespace {

volatile std::sig_atomic_t interrupted = 0;

}  // namespace

std::string pngFramePath(const std::string& directory, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", frame);
  if (directory.empty() || directory.back() == '/') {
    return directory + name;
  }
  return directory + "/" + name;
}

void interrupt() {
  interrupted = 1;
  pc::requestBreak();
}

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

std::int64_t videoFramesBefore(std::int64_t refreshes, int framesPerSecond) {
  if (framesPerSecond == 0) return refreshes;
  // Frame k starts at k / fps seconds, refresh r at r * 449 / 31469: the
  // frames before r are those with k < r * 449 * fps / 31469, that many
  // rounded up.
  const std::int64_t scaled = refreshes * pc::kLinesPerRefresh * framesPerSecond;
  return (scaled + pc::kLineRateHz - 1) / pc::kLineRateHz;
}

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
  if (shownAt_ >= 0) handOn(shownAt_ + 1);
  shownAt_ = -1;
}

void VideoFeed::handOn(std::int64_t replacedAt) {
  const std::int64_t length =
      videoFramesBefore(replacedAt - first_, framesPerSecond_) - videoFramesBefore(shownAt_ - first_, framesPerSecond_);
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

int run(const Arguments& arguments, std::ostream& errors) {
  const bool wantPng = !arguments.pngDirectory.empty();
  const bool wantGif = !arguments.gifFile.empty();
  const bool wantText = !arguments.textFile.empty();
  const bool wantVideo = !arguments.videoFile.empty();

  const VideoSettings video = videoSettings(arguments);
  if (wantVideo) {
    if (const std::optional<std::string> missing = videoSupportMissing(*video.format)) {
      errors << "capture: cannot make " << arguments.videoFile << ": " << *missing << "\n";
      return 2;
    }
  }

  std::string pngError;
  if (wantPng && !preparePngDirectory(arguments.pngDirectory, pngError)) {
    errors << "capture: " << pngError << "\n";
    return 1;
  }
  support::OutputFile text;
  if (wantText && !text.create(arguments.textFile)) {
    errors << "capture: " << text.error() << "\n";
    return 1;
  }
  GifWriter gif;
  if (wantGif && !gif.open(arguments.gifFile)) {
    errors << "capture: " << gif.error() << "\n";
    return 1;
  }
  VideoWriter videoFile;
  if (wantVideo && !videoFile.open(arguments.videoFile, video)) {
    errors << "capture: " << videoFile.error() << "\n";
    return 1;
  }
  VideoFeed feed(videoFile, arguments.videoRate);

  headless::Options options = headlessOptions(arguments);
  int framesInRange = 0;
  options.onFrame = [&](const headless::Frame& frame) {
    // A break that came before the machine started, while the outputs were
    // opened, was cleared with it: ask again.
    if (interrupted) pc::requestBreak();
    if (frame.number < arguments.firstFrame || frame.number > arguments.lastFrame) {
      return;
    }
    ++framesInRange;
    if (wantPng && pngError.empty()) {
      support::writeIndexedPng(pngFramePath(arguments.pngDirectory, frame.number), frame.pixels, pc::kGraphicsWidth,
                               pc::kGraphicsHeight, pc::eightBitPalette(*frame.dac), pngError);
    }
    if (wantGif) {
      gif.addFrame(frame.pixels, *frame.dac);
    }
    if (wantVideo) feed.frame(frame);
  };
  const headless::Result result = headless::run(*arguments.program, options);

  const std::string range = std::to_string(arguments.firstFrame) + "-" + std::to_string(arguments.lastFrame);
  if (interrupted) {
    errors << "capture: interrupted; no GIF, video or text file written\n";
    return 1;
  }
  if (result.stalled) {
    errors << "capture: " << arguments.program->name << " did not end (stopped after " << result.frames
           << " frames); no GIF, video or text file written\n";
    return 1;
  }
  bool failed = false;
  if (framesInRange == 0 && (wantPng || wantGif || wantVideo)) {
    errors << "capture: " << arguments.program->name << " showed " << result.frames << " frames, none in "
           << range << "; no PNG, GIF or video written\n";
    failed = true;
  }
  if (!pngError.empty()) {
    errors << "capture: " << pngError << "\n";
    failed = true;
  }
  if (wantGif && framesInRange > 0 && !gif.finish()) {
    errors << "capture: " << gif.error() << "\n";
    failed = true;
  }
  feed.end();
  if (wantVideo && framesInRange > 0 && !videoFile.finish()) {
    errors << "capture: " << videoFile.error() << "\n";
    failed = true;
  }
  if (wantText && !writeTextScreen(text, result.instructionScreen)) {
    errors << "capture: " << text.error() << "\n";
    failed = true;
  }
  return failed ? 1 : result.exitCode;
}

}  // namespace capture
