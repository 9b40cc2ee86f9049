#include "tools/capture/png_writer.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/capture/dac_colours.h"
#include "tools/capture/output_file.h"

namespace capture {

std::string pngFramePath(const std::string& directory, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", frame);
  if (directory.empty() || directory.back() == '/') {
    return directory + name;
  }
  return directory + "/" + name;
}

bool writePng(const std::string& path, const std::uint8_t* pixels, const platform::Dac& dac, std::string& error) {
  OutputFile file;
  if (!file.create(path)) {
    error = file.error();
    return false;
  }
  std::FILE* stream = ::fdopen(file.descriptor(), "wb");
  if (stream == nullptr) {
    file.fail(std::strerror(errno));
    error = file.error();
    return false;
  }
  file.releaseDescriptor();

  // The simplified interface writes an 8-bit palette image when given more
  // than 16 colour-map entries, and reports its errors without longjmp.
  const std::array<std::uint8_t, 768> palette = eightBitPalette(dac);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kFrameWidth;
  image.height = kFrameHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  // Faster deflating: the demos' frames come out about a quarter larger
  // (3 KB for 2.5), and a long range is written in half the time.
  image.flags = PNG_IMAGE_FLAG_FAST;
  const int written = png_image_write_to_stdio(&image, stream, 0, pixels, kFrameWidth, palette.data());
  if (!written) {
    file.fail(image.message);
  }
  png_image_free(&image);
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    file.fail(std::strerror(errno));
  }
  if (std::fclose(stream) != 0) {
    file.fail(std::strerror(errno));
  }
  if (!file.commit()) {
    error = file.error();
    return false;
  }
  return true;
}

}  // namespace capture
