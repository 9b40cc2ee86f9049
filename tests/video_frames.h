// A video file decoded back as a player would: libavformat reads the
// container, libavcodec decodes each frame, libswscale turns it into
// 0x00RRGGBB words by the colours the stream says it has. Frames are handed
// over one at a time, so a long file costs no more memory than a short one.
// And what a decoded frame is held to: the PC's frame through its DAC,
// sharp-scaled to the file's size (expectedPicture), compared by PSNR.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/adapter.h"
#include "support/sharp_scale.h"

namespace testing_support {

struct VideoStream {
  std::string container;  // libavformat's name of what it found
  std::string codec;      // libavcodec's name of the decoder
  std::string pixelFormat;
  int width = 0;
  int height = 0;
  AVRational sampleAspect{0, 1};  // the container's, else the stream's; 0/1 when neither says
  AVRational timeBase{0, 1};
  AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
  AVColorRange colorRange = AVCOL_RANGE_UNSPECIFIED;
};

struct VideoFrame {
  int index;        // in decoding order, from 0
  std::int64_t pts;  // in the stream's time base
  std::vector<std::uint32_t> words;  // width x height, row-major
};

// Calls onFrame for every frame of the file's first video stream; false with
// `error` when the file cannot be read or decoded.
inline bool decodeVideo(const std::string& path, VideoStream& stream,
                        const std::function<void(const VideoFrame&)>& onFrame, std::string& error) {
  AVFormatContext* input = nullptr;
  AVCodecContext* decoder = nullptr;
  SwsContext* toWords = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = false;
  auto say = [&error](const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    error = what + ": " + text;
  };
  int streamIndex = -1;
  int index = 0;
  VideoFrame decoded{};
  auto receive = [&]() -> bool {
    for (;;) {
      const int got = avcodec_receive_frame(decoder, frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) {
        say("decoding", got);
        return false;
      }
      stream.colorspace = frame->colorspace;
      stream.colorRange = frame->color_range;
      const auto format = static_cast<AVPixelFormat>(frame->format);
      toWords = sws_getCachedContext(toWords, frame->width, frame->height, format, frame->width, frame->height,
                                     AV_PIX_FMT_0RGB32,
                                     SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr,
                                     nullptr);
      if (toWords == nullptr) {
        error = "no conversion from " + std::string(av_get_pix_fmt_name(format));
        return false;
      }
      const bool yuv = (av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_RGB) == 0 &&
                       (av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_PAL) == 0;
      if (yuv) {
        const int matrix = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        const int* coefficients = sws_getCoefficients(matrix);
        sws_setColorspaceDetails(toWords, coefficients, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0,
                                 coefficients, 1, 0, 1 << 16, 1 << 16);
      }
      decoded.index = index++;
      decoded.pts = frame->best_effort_timestamp;
      decoded.words.assign(static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height), 0);
      std::uint8_t* target = reinterpret_cast<std::uint8_t*>(decoded.words.data());
      const int pitch = frame->width * 4;
      sws_scale(toWords, frame->data, frame->linesize, 0, frame->height, &target, &pitch);
      for (std::uint32_t& word : decoded.words) word &= 0xFFFFFF;
      onFrame(decoded);
      av_frame_unref(frame);
    }
  };

  do {
    int code = avformat_open_input(&input, path.c_str(), nullptr, nullptr);
    if (code < 0) {
      say("opening " + path, code);
      break;
    }
    code = avformat_find_stream_info(input, nullptr);
    if (code < 0) {
      say("reading " + path, code);
      break;
    }
    const AVCodec* codec = nullptr;
    streamIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || codec == nullptr) {
      say("no video stream in " + path, streamIndex);
      break;
    }
    const AVStream* found = input->streams[streamIndex];
    stream.container = input->iformat->name;
    stream.codec = codec->name;
    stream.width = found->codecpar->width;
    stream.height = found->codecpar->height;
    stream.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(found->codecpar->format));
    stream.sampleAspect = av_guess_sample_aspect_ratio(input, const_cast<AVStream*>(found), nullptr);
    stream.timeBase = found->time_base;
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, found->codecpar);
    decoder->thread_count = 1;
    code = avcodec_open2(decoder, codec, nullptr);
    if (code < 0) {
      say("opening the decoder", code);
      break;
    }
    bool good = true;
    while (good && av_read_frame(input, packet) >= 0) {
      if (packet->stream_index == streamIndex) {
        code = avcodec_send_packet(decoder, packet);
        if (code < 0) {
          say("decoding a packet", code);
          good = false;
        } else {
          good = receive();
        }
      }
      av_packet_unref(packet);
    }
    if (!good) break;
    avcodec_send_packet(decoder, nullptr);
    ok = receive();
  } while (false);

  sws_freeContext(toWords);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&input);
  return ok;
}

// A 320 x 200 frame's pixels as 0x00RRGGBB words through its DAC, sharp-scaled
// by the window's rule to width x height unless that is the frame's own size.
inline std::vector<std::uint32_t> expectedPicture(const std::vector<std::uint8_t>& pixels, const pc::Dac& dac,
                                                  int width, int height) {
  const std::array<std::uint8_t, 768> palette = pc::eightBitPalette(dac);
  std::vector<std::uint32_t> words(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint8_t* entry = &palette[3 * std::size_t{pixels[i]}];
    words[i] = std::uint32_t{entry[0]} << 16 | std::uint32_t{entry[1]} << 8 | entry[2];
  }
  if (width == pc::kGraphicsWidth && height == pc::kGraphicsHeight) return words;
  std::vector<std::uint32_t> scaled(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  support::SharpScaler scaler;
  scaler.scale(words.data(), pc::kGraphicsWidth, pc::kGraphicsHeight,
               support::sharpLayout(width, height, pc::kGraphicsWidth, pc::kGraphicsHeight), scaled.data(), width);
  return scaled;
}

// Peak signal to noise ratio of `actual` against `expected` over every red,
// green and blue level, in dB; infinity when they are the same.
inline double psnr(const std::vector<std::uint32_t>& expected, const std::vector<std::uint32_t>& actual) {
  if (expected.size() != actual.size() || expected.empty()) return -1;
  double squares = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    for (int shift = 0; shift <= 16; shift += 8) {
      const double difference =
          static_cast<double>((expected[i] >> shift) & 0xFF) - static_cast<double>((actual[i] >> shift) & 0xFF);
      squares += difference * difference;
    }
  }
  if (squares == 0) return INFINITY;
  const double meanSquare = squares / (3.0 * static_cast<double>(expected.size()));
  return 10.0 * std::log10(255.0 * 255.0 / meanSquare);
}

// An animated PNG's frame delays as its fcTL chunks store them, numerator
// and denominator (libavformat rounds them to its own time base); empty
// when the file is no PNG.
struct PngDelay {
  int numerator;
  int denominator;
};
inline std::vector<PngDelay> apngDelays(const std::string& path, int* plays = nullptr) {
  std::vector<PngDelay> delays;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return delays;
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  const auto word = [&bytes](std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
  };
  const auto half = [&bytes](std::size_t at) { return bytes[at] << 8 | bytes[at + 1]; };
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return delays;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::size_t length = word(at);
    if (at + 12 + length > bytes.size()) break;
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    if (type == "fcTL" && length == 26) delays.push_back({half(at + 8 + 20), half(at + 8 + 22)});
    if (type == "acTL" && length == 8 && plays != nullptr) *plays = static_cast<int>(word(at + 12));
    at += 12 + length;
  }
  return delays;
}

}  // namespace testing_support
