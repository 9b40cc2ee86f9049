// The capture tool's files read back, and the tool run as a process: what
// the capture tests share. The including test is built with
// CAPTURE_EXECUTABLE, the tool's path (tests/capture.cmake).
#pragma once

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temporary_directory.h"

extern char** environ;

namespace testing_support {

struct PngImage {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> palette;  // 8-bit r, g, b
  bool hasShape = false;              // a pHYs chunk
  png_uint_32 perUnitAcross = 0;
  png_uint_32 perUnitDown = 0;
  int unit = -1;
};

// Only trivially destructible locals here: libpng reports errors by longjmp.
inline bool readPng(const char* path, PngImage& image) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.bitDepth = png_get_bit_depth(png, info);
  image.colourType = png_get_color_type(png, info);
  image.hasShape = png_get_pHYs(png, info, &image.perUnitAcross, &image.perUnitDown, &image.unit) != 0;
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0) {
    for (int i = 0; i < count; ++i) {
      image.palette.insert(image.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    }
  }
  const png_bytepp rows = png_get_rows(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  for (png_uint_32 y = 0; y < image.height; ++y) {
    image.pixels.insert(image.pixels.end(), rows[y], rows[y] + rowBytes);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

struct Process {
  int status = -1;  // exit code, or -1 when it did not exit normally (standardError then begins with why)
  std::string standardError;
  std::string standardOutput;
};

inline Process runCapture(const std::vector<std::string>& arguments) {
  const TemporaryDirectory scratch;
  const std::string errorPath = scratch / "stderr";
  const std::string outputPath = scratch / "stdout";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{CAPTURE_EXECUTABLE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  Process process;
  pid_t pid = 0;
  // A status of -1 says why it is not the program's own: the spawn's error,
  // the signal that ended it, or waitpid's error (a wait a signal broke off
  // is taken up again).
  std::string why;
  const int failed = posix_spawn(&pid, CAPTURE_EXECUTABLE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    why = std::string("cannot start ") + CAPTURE_EXECUTABLE + ": " + std::strerror(failed) + "\n";
  } else {
    int status = 0;
    pid_t ended = -1;
    while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (ended < 0) {
      why = std::string("waitpid: ") + std::strerror(errno) + "\n";
    } else if (WIFEXITED(status)) {
      process.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      why = "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")" +
            (WCOREDUMP(status) ? ", core dumped" : "") + "\n";
    }
  }
  std::ifstream error(errorPath);
  std::stringstream text;
  text << error.rdbuf();
  process.standardError = why + text.str();
  std::ifstream output(outputPath, std::ios::binary);
  std::stringstream bytes;
  bytes << output.rdbuf();
  process.standardOutput = bytes.str();
  return process;
}

inline std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace testing_support
