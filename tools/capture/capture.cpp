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

void interrupt() {
  interruptRequested = 1;
  pc::requestBreak();
}

bool interrupted() { return interruptRequested != 0; }

headless::Options headlessOptions(const Arguments& arguments) {
  headless::Options options;
  options.startKey = arguments.startKey;
  options.keys = arguments.keys;
  options.lastFrame = arguments.lastFrame;
  return options;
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

  headless::Options options = headlessOptions(arguments);
  int framesInRange = 0;
  options.onFrame = [&](const headless::Frame& frame) {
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
  };
  const headless::Result result = headless::run(*arguments.program, options);

  const std::string range = std::to_string(arguments.firstFrame) + "-" + std::to_string(arguments.lastFrame);
  if (interrupted()) {
    errors << "capture: interrupted; no GIF or text file written\n";
    return 1;
  }
  if (result.stalled) {
    errors << "capture: " << arguments.program->name << " did not end (stopped after " << result.frames
           << " frames); no GIF or text file written\n";
    return 1;
  }
  bool failed = false;
  if (framesInRange == 0 && (wantPng || wantGif)) {
    errors << "capture: " << arguments.program->name << " showed " << result.frames << " frames, none in "
           << range << "; no PNG or GIF written\n";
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
  if (wantText && !writeTextScreen(text, result.instructionScreen)) {
    errors << "capture: " << text.error() << "\n";
    failed = true;
  }
  return failed ? 1 : result.exitCode;
}

}  // namespace capture
