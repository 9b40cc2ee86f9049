// The capture tool's files read back, and the tool run as a process (on
// either system: tests/child_process.h): what the capture tests share. The
// including test is built with CAPTURE_EXECUTABLE, the tool's path, and the
// system's child_process file (tests/capture.cmake).
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"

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

using Process = ChildProcess;

// The tool run with `arguments`, to its end, its standard output and error kept.
inline Process runCapture(const std::vector<std::string>& arguments) { return runChild(CAPTURE_EXECUTABLE, arguments); }

inline std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace testing_support
