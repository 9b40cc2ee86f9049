// The video formats capture knows and the settings a file may have (see
// video_writer.h): the same whether or not this build writes videos.
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "tools/capture/video_writer.h"

namespace capture {
namespace {

// videoFormatOf hands out pointers into this table. Extensions must be in lower case, since
// endsWith lowers only the path's characters.
constexpr std::array<VideoFormat, 5> kFormats{{
    {".webm", "webm", "libvpx-vp9", "VP9", false},
    {".mp4", "mp4", "libx264", "H.264", false},
    {".mkv", "matroska", "ffv1", "FFV1", true},
    {".apng", "apng", "apng", "APNG", true},
    {".png", "apng", "apng", "APNG", true},
}};

bool endsWith(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    // std::tolower is undefined for negative values, which a plain char may hold in a non-ASCII
    // path.
    const auto c = static_cast<unsigned char>(text[text.size() - end.size() + i]);
    if (std::tolower(c) != end[i]) return false;
  }
  return true;
}

}  // namespace

const VideoFormat* videoFormatOf(std::string_view path) {
  for (const VideoFormat& format : kFormats) {
    // The size test refuses a path that is nothing but an extension, such as ".mp4".
    if (endsWith(path, format.extension) && path.size() > std::string_view(format.extension).size()) return &format;
  }
  return nullptr;
}

const char* knownVideoExtensions() { return ".webm, .mp4, .mkv, .apng or .png"; }

std::optional<std::string> videoSettingsWrong(const VideoSettings& settings) {
  if (settings.format == nullptr) return "no format";
  if (settings.rate.frames <= 0 || settings.rate.seconds <= 0) return "a frame rate must be above 0";
  // Comes before the shape test, which 320 x 200 would fail: 960 against 800.
  if (keepsFramePixels(settings)) return std::nullopt;
  const std::string size = std::to_string(settings.width) + " x " + std::to_string(settings.height);
  if (settings.width <= 0 || settings.height <= 0 || settings.width * 3 != settings.height * 4) {
    return size + " is not 4:3";
  }
  // 4:2:0 stores one colour sample for each 2 x 2 block. Being 4:3 does not make both sides even:
  // 20 x 15 passes the test above (60 = 60) but is refused here for VP9 and H.264.
  if (!settings.format->lossless && (settings.width % 2 != 0 || settings.height % 2 != 0)) {
    return std::string(settings.format->name) + " needs an even width and height, not " + size;
  }
  return std::nullopt;
}

}  // namespace capture
