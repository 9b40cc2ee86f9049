#include "support/png_file.h"

#include <png.h>
#include <unistd.h>

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace support {

namespace {

void putWord(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

// The pHYs chunk, after IHDR (8 bytes of signature, then IHDR's 25): libpng's
// simplified interface writes none.
void addPixelShape(std::vector<std::uint8_t>& png, PixelsPerUnit shape) {
  constexpr std::size_t kAfterHeader = 8 + 25;
  std::vector<std::uint8_t> chunk;
  putWord(chunk, 9);
  for (const char c : {'p', 'H', 'Y', 's'}) chunk.push_back(static_cast<std::uint8_t>(c));
  putWord(chunk, shape.across);
  putWord(chunk, shape.down);
  chunk.push_back(0);  // no unit: the ratio alone
  putWord(chunk, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), chunk.data() + 4, 4 + 9)));
  png.insert(png.begin() + kAfterHeader, chunk.begin(), chunk.end());
}

// Makes `image` through libpng's simplified interface (which reports its
// errors without longjmp) in memory, adds the pixels' shape, and writes and
// commits the file.
bool writeImage(OutputFile& file, png_image& image, const void* pixels, int rowBytes, const void* colourMap,
                PixelsPerUnit shape) {
  image.version = PNG_IMAGE_VERSION;
  // Room for the largest PNG such a picture can give, so it is deflated once.
  std::vector<std::uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = png.size();
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels, rowBytes, colourMap)) size = 0;
  png.resize(size);
  if (png.size() < 8 + 25) {
    file.fail(image.message[0] != '\0' ? image.message : "the picture cannot be made a PNG");
    png_image_free(&image);
    file.discard();
    return false;
  }
  png_image_free(&image);
  addPixelShape(png, shape);
  std::size_t written = 0;
  while (written < png.size()) {
    const ssize_t count = ::write(file.descriptor(), png.data() + written, png.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      file.fail(std::strerror(errno));
      break;
    }
    written += static_cast<std::size_t>(count);
  }
  return file.commit();
}

// 0xAARRGGBB words as red, green, blue (and alpha) bytes.
bool writeWords(OutputFile& file, const std::uint32_t* pixels, int width, int height, bool alpha,
                PixelsPerUnit shape) {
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
  return writeImage(file, image, bytes.data(), width * static_cast<int>(channels), nullptr, shape);
}

}  // namespace

PixelsPerUnit fourByThreePixels(int width, int height) {
  const auto across = static_cast<std::uint32_t>(3 * width);
  const auto down = static_cast<std::uint32_t>(4 * height);
  const std::uint32_t common = std::gcd(across, down);
  if (common == 0) return PixelsPerUnit{1, 1};
  return PixelsPerUnit{across / common, down / common};
}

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
  return writeImage(file, image, pixels, width, palette.data(), fourByThreePixels(width, height));
}

bool writePicturePng(OutputFile& file, const std::uint32_t* pixels, int width, int height) {
  return writeWords(file, pixels, width, height, false, fourByThreePixels(width, height));
}

bool writeTransparentPng(OutputFile& file, const std::uint32_t* pixels, int width, int height) {
  return writeWords(file, pixels, width, height, true, PixelsPerUnit{1, 1});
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
