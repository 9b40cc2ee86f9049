#include "tools/capture/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "support/output_file.h"
#include "support/sharp_scale.h"
#include "tools/capture/relay.h"

namespace capture {
namespace {

bool isApng(const VideoFormat& format) { return std::string_view(format.encoder) == "apng"; }

// The pixel layout each encoder is given: planar 4:2:0 for the lossy ones,
// the scaler's own 0x00RRGGBB words for FFV1, packed RGB for APNG.
AVPixelFormat pixelFormatFor(const VideoFormat& format) {
  if (!format.lossless) return AV_PIX_FMT_YUV420P;
  return isApng(format) ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_0RGB32;
}

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

std::optional<std::string> videoSupportMissing(const VideoFormat& format) {
  if (av_guess_format(format.muxer, nullptr, nullptr) == nullptr) {
    return std::string("this system's FFmpeg (libavformat) cannot write ") + format.muxer + " files";
  }
  const AVCodec* encoder = avcodec_find_encoder_by_name(format.encoder);
  if (encoder == nullptr) {
    return std::string("this system's FFmpeg (libavcodec) has no ") + format.encoder + " encoder for " + format.name;
  }
  const AVPixelFormat wanted = pixelFormatFor(format);
  for (const AVPixelFormat* offered = encoder->pix_fmts; offered != nullptr && *offered != AV_PIX_FMT_NONE;
       ++offered) {
    if (*offered == wanted) return std::nullopt;
  }
  return std::string("this system's FFmpeg encoder ") + format.encoder + " takes no " +
         av_get_pix_fmt_name(wanted) + " pictures";
}

struct VideoWriter::Parts {
  support::OutputFile file;
  VideoSettings settings;
  AVFormatContext* container = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
  bool fileOpen = false;  // container->pb is ours to close

  // The caller's: frames given, where the next one starts (in frames of the
  // rate), the conversion to the encoder's layout.
  std::int64_t frames = 0;
  std::int64_t nextStart = 0;
  SwsContext* toYuv = nullptr;

  // Frames converted by the caller, encoded and written by the coding
  // thread side by side with the next ones' conversion.
  struct Converted {
    AVFrame* frame = nullptr;
    std::int64_t length = 0;
  };
  Relay<Converted, 4> converted;
  std::thread coding;
  // The coding thread failed (its failure in `file`, read once it has
  // ended): convert no more.
  std::atomic<bool> stopped{false};

  // The coding thread's, and the caller's again once it has ended. Each
  // frame's length by its start, until the encoder hands its packet back:
  // as many as the encoder holds.
  AVPacket* packet = nullptr;
  std::map<std::int64_t, std::int64_t> lengths;

  // The frame memory through the DAC, then sharp-scaled when the file is
  // not 320 x 200.
  support::SharpScaler scaler;
  support::ScaleLayout layout{};
  std::vector<std::uint32_t> picture;
  std::vector<std::uint32_t> scaled;

  ~Parts() { close(); }

  void close() {
    stopCoding();
    if (fileOpen) avio_closep(&container->pb);
    fileOpen = false;
    avformat_free_context(container);
    container = nullptr;
    avcodec_free_context(&encoder);
    for (Converted& slot : converted.slots()) av_frame_free(&slot.frame);
    av_packet_free(&packet);
    sws_freeContext(toYuv);
    toYuv = nullptr;
  }

  bool failed() const { return !file.error().empty(); }

  // Records the first failure; false, for returning.
  bool fail(const std::string& what, int code) {
    if (what.empty()) {
      file.fail(ffmpegError(code));
    } else {
      file.fail(what + (code < 0 ? ": " + ffmpegError(code) : std::string()));
    }
    return false;
  }

  // A write the file system refused (a full disk) ends the video at once,
  // told by the system's own words.
  bool written(int code, const char* what) {
    if (container->pb != nullptr && container->pb->error < 0) return fail("", container->pb->error);
    if (code < 0) return fail(what, code);
    return true;
  }

  bool makeEncoder();
  bool makeContainer();
  void fillFrame(const std::uint8_t* pixels, const pc::Dac& dac, AVFrame* frame);
  bool encode(const AVFrame* next);

  // The coding thread's loop: each converted frame, in order, until the
  // relay closes; after a failure the frames are only let go.
  void codeFrames() {
    while (Converted* slot = converted.take()) {
      if (!stopped.load()) {
        lengths[slot->frame->pts] = slot->length;
        if (!encode(slot->frame)) stopped.store(true);
      }
      converted.release();
    }
  }
  void stopCoding() {
    if (!coding.joinable()) return;
    converted.close();
    coding.join();
  }
};

bool VideoWriter::Parts::makeEncoder() {
  const VideoFormat& format = *settings.format;
  const AVCodec* codec = avcodec_find_encoder_by_name(format.encoder);
  if (codec == nullptr) return fail(std::string("no ") + format.encoder + " encoder", 0);
  encoder = avcodec_alloc_context3(codec);
  packet = av_packet_alloc();
  if (encoder == nullptr || packet == nullptr) return fail("out of memory", AVERROR(ENOMEM));

  encoder->width = settings.width;
  encoder->height = settings.height;
  encoder->pix_fmt = pixelFormatFor(format);
  encoder->time_base = AVRational{settings.rate.seconds, settings.rate.frames};
  encoder->framerate = AVRational{settings.rate.frames, settings.rate.seconds};
  // 320 x 200 pixels were 5 wide to 6 tall on the 4:3 screen.
  encoder->sample_aspect_ratio = keepsFramePixels(settings) ? AVRational{5, 6} : AVRational{1, 1};
  const int cores = static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  encoder->thread_count = cores;
  if (container->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* options = nullptr;
  if (!format.lossless) {
    // The scaler's sRGB words become BT.709 in the limited range, and the
    // stream says so, so a player turns them back the same way.
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->color_range = AVCOL_RANGE_MPEG;
    // A key frame every two seconds or so, for seeking.
    encoder->gop_size = 2 * settings.rate.frames / settings.rate.seconds + 1;
  }
  if (std::string_view(format.encoder) == "libvpx-vp9") {
    encoder->bit_rate = 0;  // constant quality alone
    av_dict_set_int(&options, "crf", kVp9Quality, 0);
    av_dict_set(&options, "deadline", "good", 0);
    av_dict_set_int(&options, "cpu-used", 4, 0);
    av_dict_set_int(&options, "row-mt", 1, 0);
  } else if (std::string_view(format.encoder) == "libx264") {
    av_dict_set_int(&options, "crf", kH264Quality, 0);
    av_dict_set(&options, "preset", "fast", 0);
    av_dict_set(&options, "profile", "high", 0);
  } else if (std::string_view(format.encoder) == "ffv1") {
    // Version 3: slices coded side by side, each with its CRC.
    encoder->level = 3;
    av_dict_set_int(&options, "coder", 1, 0);
    av_dict_set_int(&options, "context", 1, 0);
    av_dict_set_int(&options, "slices", 4, 0);
  }
  // An animated PNG's rows stay unfiltered: the pictures are runs of one
  // colour, which deflate packs best as they are (filtering each row the
  // best way made the README's pictures a third larger and slower to make).
  const int opened = avcodec_open2(encoder, codec, &options);
  av_dict_free(&options);
  if (opened < 0) return fail(std::string("the ") + format.encoder + " encoder would not start", opened);

  for (Converted& slot : converted.slots()) {
    slot.frame = av_frame_alloc();
    if (slot.frame == nullptr) return fail("out of memory", AVERROR(ENOMEM));
    slot.frame->format = encoder->pix_fmt;
    slot.frame->width = encoder->width;
    slot.frame->height = encoder->height;
    const int allocated = av_frame_get_buffer(slot.frame, 0);
    if (allocated < 0) return fail("out of memory", allocated);
  }

  if (!format.lossless) {
    // Each 2 x 2 block takes the colour of its first pixel: the block lies
    // inside one PC pixel but where two rows blend, and so the worst frames
    // came out half a decibel better than with the four averaged.
    toYuv = sws_getContext(settings.width, settings.height, AV_PIX_FMT_0RGB32, settings.width, settings.height,
                           AV_PIX_FMT_YUV420P, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr,
                           nullptr);
    if (toYuv == nullptr) return fail("no colour conversion to 4:2:0", 0);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(toYuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  picture.resize(static_cast<std::size_t>(pc::kGraphicsWidth) * pc::kGraphicsHeight);
  if (!keepsFramePixels(settings)) {
    layout = support::sharpLayout(settings.width, settings.height, pc::kGraphicsWidth, pc::kGraphicsHeight);
    scaled.resize(static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height));
  }
  return true;
}

bool VideoWriter::Parts::makeContainer() {
  stream = avformat_new_stream(container, nullptr);
  if (stream == nullptr) return fail("out of memory", AVERROR(ENOMEM));
  const int copied = avcodec_parameters_from_context(stream->codecpar, encoder);
  if (copied < 0) return fail("the stream cannot be described", copied);
  stream->time_base = encoder->time_base;
  stream->avg_frame_rate = encoder->framerate;
  stream->r_frame_rate = encoder->framerate;
  stream->sample_aspect_ratio = encoder->sample_aspect_ratio;

  // libavformat opens the temporary file by name: MP4's second pass reads
  // it back to put the index in front.
  const int opened = avio_open(&container->pb, container->url, AVIO_FLAG_WRITE);
  if (opened < 0) return fail("cannot open it", opened);
  fileOpen = true;

  AVDictionary* options = nullptr;
  if (std::string_view(settings.format->muxer) == "mp4") av_dict_set(&options, "movflags", "+faststart", 0);
  if (isApng(*settings.format)) av_dict_set_int(&options, "plays", 0, 0);  // loop forever, as the GIF does
  const int header = avformat_write_header(container, &options);
  av_dict_free(&options);
  return written(header, "the container's header cannot be written");
}

void VideoWriter::Parts::fillFrame(const std::uint8_t* pixels, const pc::Dac& dac, AVFrame* frame) {
  const std::array<std::uint8_t, 768> palette = pc::eightBitPalette(dac);
  std::array<std::uint32_t, 256> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = std::uint32_t{palette[3 * i]} << 16 | std::uint32_t{palette[3 * i + 1]} << 8 | palette[3 * i + 2];
  }
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = words[pixels[i]];
  const std::uint32_t* image = picture.data();
  if (!scaled.empty()) {
    scaler.scale(picture.data(), pc::kGraphicsWidth, pc::kGraphicsHeight, layout, scaled.data(), settings.width);
    image = scaled.data();
  }

  const int width = settings.width;
  const int height = settings.height;
  if (toYuv != nullptr) {
    const auto* source = reinterpret_cast<const std::uint8_t*>(image);
    const int pitch = width * 4;
    sws_scale(toYuv, &source, &pitch, 0, height, frame->data, frame->linesize);
  } else if (frame->format == AV_PIX_FMT_RGB24) {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
      const std::uint32_t* from = image + static_cast<std::ptrdiff_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        row[3 * x] = static_cast<std::uint8_t>(from[x] >> 16);
        row[3 * x + 1] = static_cast<std::uint8_t>(from[x] >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(from[x]);
      }
    }
  } else {
    av_image_copy_plane(frame->data[0], frame->linesize[0], reinterpret_cast<const std::uint8_t*>(image), width * 4,
                        width * 4, height);
  }
}

bool VideoWriter::Parts::encode(const AVFrame* next) {
  const int sent = avcodec_send_frame(encoder, next);
  if (sent < 0) return fail("the encoder refused a frame", sent);
  for (;;) {
    const int received = avcodec_receive_packet(encoder, packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) return fail("the encoder failed", received);
    // Each packet lasts as long as its frame was given for: an APNG's delays
    // and Matroska's block durations come from here.
    const auto length = lengths.find(packet->pts);
    if (length != lengths.end()) {
      packet->duration = length->second;
      lengths.erase(length);
    }
    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (!written(av_interleaved_write_frame(container, packet), "a frame cannot be written")) return false;
  }
}

VideoWriter::VideoWriter() : parts_(std::make_unique<Parts>()) {}

VideoWriter::~VideoWriter() = default;

const std::string& VideoWriter::error() const { return parts_->file.error(); }

bool VideoWriter::open(const std::string& path, const VideoSettings& settings) {
  parts_ = std::make_unique<Parts>();
  Parts& parts = *parts_;
  parts.settings = settings;
  // The encoders' own progress and statistics lines would crowd the tool's
  // output; every failure is told here instead, in a line naming the file.
  av_log_set_level(AV_LOG_QUIET);
  if (!parts.file.create(path)) return false;
  if (const std::optional<std::string> wrong = videoSettingsWrong(settings)) return parts.fail(*wrong, 0);
  if (const std::optional<std::string> missing = videoSupportMissing(*settings.format)) {
    return parts.fail(*missing, 0);
  }
  const std::string url = "file:" + parts.file.temporaryPath();
  const int made = avformat_alloc_output_context2(&parts.container, nullptr, settings.format->muxer, url.c_str());
  if (made < 0 || parts.container == nullptr) return parts.fail("no container", made);
  if (!parts.makeEncoder() || !parts.makeContainer()) {
    parts.close();
    parts.file.discard();
    return false;
  }
  parts.coding = std::thread([&parts] { parts.codeFrames(); });
  return true;
}

void VideoWriter::addFrame(const std::uint8_t* pixels, const pc::Dac& dac, std::int64_t length) {
  Parts& parts = *parts_;
  if (parts.container == nullptr || !parts.coding.joinable() || parts.stopped.load()) return;
  Parts::Converted& slot = parts.converted.fill();
  // The encoder may still hold the slot's last picture (a reference to it):
  // then it gets a buffer of its own.
  if (length < 1 || av_frame_make_writable(slot.frame) < 0) {
    parts.stopCoding();
    parts.fail(length < 1 ? "a frame must last at least one frame of the rate" : "out of memory", 0);
    parts.stopped.store(true);
    return;
  }
  parts.fillFrame(pixels, dac, slot.frame);
  slot.frame->pts = parts.nextStart;
  slot.length = length;
  parts.nextStart += length;
  ++parts.frames;
  parts.converted.handOn();
}

bool VideoWriter::finish() {
  Parts& parts = *parts_;
  if (parts.container == nullptr) {
    parts.fail("it was never opened", 0);
    return false;
  }
  parts.stopCoding();
  if (parts.frames == 0) parts.fail("no frames", 0);
  if (!parts.failed() && parts.encode(nullptr)) {
    parts.written(av_write_trailer(parts.container), "the container's end cannot be written");
  }
  if (parts.fileOpen) {
    const int closed = avio_closep(&parts.container->pb);
    parts.fileOpen = false;
    if (closed < 0) parts.fail("it cannot be closed", closed);
  }
  parts.close();
  if (parts.failed()) {
    parts.file.discard();
    return false;
  }
  return parts.file.commit();
}

}  // namespace capture
