// without_encoder - FFmpeg as a system without one of its parts would have
// it: preloaded into a process (LD_PRELOAD), libavcodec finds no encoder
// named DEMOS_MISSING_ENCODER and libavformat no container named
// DEMOS_MISSING_MUXER; everything else is FFmpeg's own. The capture tests use
// it to see what capture says on a system whose FFmpeg lacks, say, libx264,
// which Debian's never does.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

bool named(const char* variable, const char* name) {
  const char* missing = std::getenv(variable);
  return missing != nullptr && name != nullptr && std::strcmp(missing, name) == 0;
}

template <class Function>
Function real(const char* symbol) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" const AVCodec* avcodec_find_encoder_by_name(const char* name) {
  static const auto find = real<const AVCodec* (*)(const char*)>("avcodec_find_encoder_by_name");
  return named("DEMOS_MISSING_ENCODER", name) ? nullptr : find(name);
}

extern "C" const AVOutputFormat* av_guess_format(const char* name, const char* file, const char* type) {
  static const auto guess = real<const AVOutputFormat* (*)(const char*, const char*, const char*)>("av_guess_format");
  return named("DEMOS_MISSING_MUXER", name) ? nullptr : guess(name, file, type);
}

extern "C" int avformat_alloc_output_context2(AVFormatContext** context, const AVOutputFormat* format,
                                              const char* name, const char* file) {
  static const auto allocate =
      real<int (*)(AVFormatContext**, const AVOutputFormat*, const char*, const char*)>(
          "avformat_alloc_output_context2");
  if (named("DEMOS_MISSING_MUXER", name)) {
    *context = nullptr;
    return AVERROR_MUXER_NOT_FOUND;
  }
  return allocate(context, format, name, file);
}
