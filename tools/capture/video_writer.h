// video_writer.h - frames as a video file at the adapter's own rate, through
// FFmpeg's libraries (libavcodec encodes, libavformat writes the container).
//
// Formats, by the file name's extension:
//   .webm          VP9 (libvpx-vp9) in WebM, 4:2:0: plays in every current browser
//   .mp4           H.264 (libx264), High profile, 4:2:0, its index at the front
//                  so that a page plays it while it loads
//   .mkv           FFV1 in Matroska, RGB: lossless, every colour exact
//   .apng, .png    animated PNG, RGB, looping forever: lossless, and a browser
//                  plays it wherever it shows an image
// The lossy two are made at a constant quality: VP9 with crf kVp9Quality,
// the "good" deadline and cpu-used 4; H.264 with crf kH264Quality, preset
// "fast", High profile; a key frame every two seconds. Their colours are
// BT.709 in the limited range, and the stream says so. Sharp-scaled to
// 1280 x 960, every frame of a 700-frame run of either demo decodes above
// 42.5 dB; what bounds the worst frames is the 4:2:0 colour at the solids'
// edges, not the quantiser (crf 24 and 16 give the same worst frames in
// files half as large again).
//
// Shape: the adapter's picture filled a 4:3 screen. A video stores either
//   - the frame memory's own 320 x 200 pixels, each 5 wide to 6 tall, with
//     that aspect in the container: Matroska writes a 4:3 display size,
//     which players honour; APNG writes pHYs, which browsers ignore; or
//   - the picture sharp-scaled (support/sharp_scale.h, the window's rule) to
//     a 4:3 size of square pixels, so a player needs to know nothing and
//     4:2:0 chroma, shared by 2 x 2 pixels, spreads over a block's own
//     pixels instead of smearing a single one over its neighbours.
//
// Timing: the file's frames follow one another, each lasting a whole number
// of frames of the rate (normally one), so frame k starts at the sum of the
// lengths before it, over the rate, in seconds. The rate is the adapter's
// 31469 / 449 a second (70.0869, a frame every 14268.01 us) or a whole
// number of frames a second for players that cannot keep that, the frames
// then chosen by the caller. What each container stores:
//   - MP4: a track timescale of 31469 ticks a second, every frame 449 ticks
//     long (at 60 a second, 15360 and 256): each frame's time exact;
//   - APNG: every frame's delay as the fraction 449/31469 (times its
//     length, reduced to fit 16 bits if need be): exact;
//   - WebM and Matroska: block times in whole milliseconds (their timecode
//     scale; the muxer offers no finer one), each frame's start rounded to
//     the nearest (frame k at k * 449000 / 31469 ms), within 500 us of its
//     time and never drifting; each track's default duration says the rate,
//     14268009 ns.
//
// Work and memory: addFrame turns the frame into the encoder's picture
// (palette, sharp scaling, 4:2:0 colour) in one of a few slots and returns;
// a thread of the writer's own encodes the pictures in order and writes the
// file as packets come, side by side with the next frames' conversion (a
// fifth to a tenth less time than doing both in turn, measured side by
// side). The slots are made once and the encoders keep a fixed number of
// frames (VP9 looks 25 ahead), so memory stays the same however many frames
// there are. The file appears whole or not at all (output_file.h).
//
//   const capture::VideoFormat* format = capture::videoFormatOf("run.webm");
//   if (format == nullptr) ... unknown extension
//   if (auto missing = capture::videoSupportMissing(*format)) ... this FFmpeg lacks *missing
//   capture::VideoWriter video;
//   if (!video.open("run.webm", {format, 1280, 960, capture::kAdapterRate})) report video.error();
//   video.addFrame(pixels, dac);               // every frame of the file, in order
//   video.addFrame(pixels, dac, 141);          // one a pause held for 140 refreshes more
//   if (!video.finish()) report video.error(); // renamed onto run.webm only now
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/adapter.h"

namespace capture {

struct VideoFormat {
  const char* extension;  // with its dot
  const char* muxer;      // libavformat's name for the container
  const char* encoder;    // libavcodec's name for the encoder
  const char* name;       // what a user calls the codec
  bool lossless;
};

// The format a file name's extension (case ignored) asks for; nullptr for
// one not listed above.
const VideoFormat* videoFormatOf(std::string_view path);

// The extensions known, for messages: ".webm, .mp4, .mkv, .apng or .png".
const char* knownVideoExtensions();

// Nothing when this system's FFmpeg has the format's container and encoder;
// otherwise what it lacks, in a few words naming it.
std::optional<std::string> videoSupportMissing(const VideoFormat& format);

// Frames a second as a fraction: `frames` frames every `seconds` seconds.
struct FrameRate {
  int frames;
  int seconds;
};
inline constexpr FrameRate kAdapterRate{static_cast<int>(pc::kLineRateHz), static_cast<int>(pc::kLinesPerRefresh)};

// VP9's and H.264's constant quality (lower is better; each encoder's own scale).
inline constexpr int kVp9Quality = 30;
inline constexpr int kH264Quality = 20;

struct VideoSettings {
  const VideoFormat* format = nullptr;
  // 320 x 200: the frame memory's pixels with their aspect. Any other size
  // is 4:3 (width * 3 == height * 4), and even for the lossy formats.
  int width = pc::kGraphicsWidth;
  int height = pc::kGraphicsHeight;
  FrameRate rate = kAdapterRate;
};

// The frame memory's own 320 x 200 pixels (each 5 wide to 6 tall) rather
// than a 4:3 picture of square ones.
inline bool keepsFramePixels(const VideoSettings& settings) {
  return settings.width == pc::kGraphicsWidth && settings.height == pc::kGraphicsHeight;
}

// Whether these settings can be written; nothing, or what is wrong with them.
std::optional<std::string> videoSettingsWrong(const VideoSettings& settings);

class VideoWriter {
 public:
  VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;
  ~VideoWriter();

  // Makes the temporary file beside `path`, the encoder and the container's
  // header; false with error() when any of them fails.
  bool open(const std::string& path, const VideoSettings& settings);
  // The next frame of the file, lasting `length` frames of the rate (more
  // than one while a pause held it on the screen); `pixels` holds 64000
  // indices into `dac`.
  void addFrame(const std::uint8_t* pixels, const pc::Dac& dac, std::int64_t length = 1);
  // Encodes what the encoder still holds, writes the trailer and puts the
  // file in place; false (and no file) when anything failed or no frame was
  // given.
  bool finish();
  // "cannot write PATH: reason"
  const std::string& error() const;

 private:
  struct Parts;  // FFmpeg's objects and the buffers between them
  std::unique_ptr<Parts> parts_;
};

}  // namespace capture
