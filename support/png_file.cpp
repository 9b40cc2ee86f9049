#include "support/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace support {

namespace {

// Writes `image` through libpng's simplified interface, which reports its
// errors without longjmp, and commits the file.
bool writeImage(OutputFile& file, png_image& image, const void* pixels, int rowBytes, const void* colourMap) {
  std::FILE* stream = ::fdopen(file.descriptor(), "wb");
  if (stream == nullptr) {
    file.fail(std::strerror(errno));
    file.discard();
    return false;
  }
  file.releaseDescriptor();
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_write_to_stdio(&image, stream, 0, pixels, rowBytes, colourMap)) file.fail(image.message);
  png_image_free(&image);
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) file.fail(std::strerror(errno));
  if (std::fclose(stream) != 0) file.fail(std::strerror(errno));
  return file.commit();
}

// 0xAARRGGBB words as red, green, blue (and alpha) bytes.
bool writeWords(OutputFile& file, const std::uint32_t* pixels, int width, int height, bool alpha) {
  const std::size_t channels = alpha ? 4 : 3;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels);
  for (std::size_t i = 0; i < bytes.size() / channels; ++i) {
    std::uint8_t* pixel = &bytes[i * channels];
    pixel[0] = static_cast<std::uint8_t>(pixels[i] >> 16);
    pixel[1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    pixel[2] = static_cast<std::uint8_t>(pixels[i]);
    if (alpha) pixel[3] = static_cast<std::uint8_t>(pixels[i] >> 24);
  }
  png_image image{};
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  return writeImage(file, image, bytes.data(), width * static_cast<int>(channels), nullptr);
}

}  // namespace

bool writeIndexedPng(OutputFile& file, const std::uint8_t* pixels, int width, int height, const Palette8& palette) {
  // More than 16 colour-map entries give an 8-bit palette image.
  png_image image{};
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  // Faster deflating: the demos' frames come out about a quarter larger
  // (3 KB for 2.5), and a long range of them is written in half the time.
  image.flags = PNG_IMAGE_FLAG_FAST;
  return writeImage(file, image, pixels, width, palette.data());
}

bool writePicturePng(OutputFile& file, const std::uint32_t* pixels, int width, int height) {
  return writeWords(file, pixels, width, height, false);
}

bool writeTransparentPng(OutputFile& file, const std::uint32_t* pixels, int width, int height) {
  return writeWords(file, pixels, width, height, true);
}

bool writeIndexedPng(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     const Palette8& palette, std::string& error) {
  OutputFile file;
  if (!file.create(path) || !writeIndexedPng(file, pixels, width, height, palette)) {
    error = file.error();
    return false;
  }
  return true;
}

}  // namespace support
