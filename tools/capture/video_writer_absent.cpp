// A capture tool made without FFmpeg's libraries (the Windows build): it knows
// the formats, so a request for one is answered in the same words as
// elsewhere, and writes none of them.
#include <memory>
#include <optional>
#include <string>

#include "tools/capture/video_writer.h"

namespace capture {

namespace {

constexpr const char* kNoVideo = "this build of capture writes no videos (it was made without FFmpeg's libraries)";

}  // namespace

std::optional<std::string> videoSupportMissing(const VideoFormat&) { return std::string(kNoVideo); }

struct VideoWriter::Parts {
  std::string error;
};

VideoWriter::VideoWriter() : parts_(std::make_unique<Parts>()) {}

VideoWriter::~VideoWriter() = default;

const std::string& VideoWriter::error() const { return parts_->error; }

bool VideoWriter::open(const std::string& path, const VideoSettings&) {
  parts_->error = "cannot write " + path + ": " + kNoVideo;
  return false;
}

void VideoWriter::addFrame(const std::uint8_t*, const pc::Dac&, std::int64_t) {}

bool VideoWriter::finish() { return false; }

}  // namespace capture
