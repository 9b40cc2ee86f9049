/*
 * Keeps a run's frame checks, keys and presents as lines of text in memory, and puts them in a
 * file only when write() is called. The environment is read once, in the constructor; without a
 * path there, the recording calls and write() do nothing. check(), key() and present() all format
 * through add(), so the lines stand in the order of the calls.
 */
#include "hosts/sdl/sdl_frame_log.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "pc/adapter.h"
#include "pc/pc.h"
#include "hosts/sdl/realtime_clock.h"

namespace sdl {

using pc::Key;
using pc::dac;
using pc::eightBitPalette;
using pc::frameMemoryBytes;
using pc::kFrameMemoryBytes;

namespace {

// The frame memory as the RGB picture the DAC makes of it.
std::uint32_t pictureCrc() {
  static std::array<std::uint8_t, kFrameMemoryBytes * 3> rgb{};
  const std::array<std::uint8_t, 768> palette = eightBitPalette(dac());
  const std::uint8_t* frame = frameMemoryBytes();
  for (std::size_t i = 0; i < kFrameMemoryBytes; ++i) {
    for (std::size_t component = 0; component < 3; ++component) {
      // Colour 5, for example, takes palette bytes 15 to 17.
      rgb[3 * i + component] = palette[3 * frame[i] + component];
    }
  }
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), rgb.data(), static_cast<uInt>(rgb.size())));
}

}  // namespace

FrameLog::FrameLog() {
  const char* path = std::getenv("DEMOS_FRAME_LOG");
  if (path == nullptr || path[0] == '\0') return;
  path_ = path;
  lines_.reserve(1 << 20);
}

void FrameLog::check(int frame) {
  if (!enabled()) return;
  // Read before the checksum is made, so the cost of converting and summing the picture stays out
  // of the logged time.
  const std::int64_t time = monotonicNanoseconds();
  add("check %d %lld %08x\n", frame, static_cast<long long>(time), static_cast<unsigned>(pictureCrc()));
}

void FrameLog::key(Key key, int frame, bool start) {
  if (!enabled()) return;
  add("key %lld %d %d %d\n", static_cast<long long>(monotonicNanoseconds()), start ? -1 : frame, key.character,
      key.scanCode);
}

void FrameLog::present(std::int64_t begun, std::int64_t shown, int frame) {
  if (enabled()) add("present %lld %lld %d\n", static_cast<long long>(begun), static_cast<long long>(shown), frame);
}

void FrameLog::add(const char* format, ...) {
  char line[96];
  std::va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  // vsnprintf returns the length the whole text would need, so a longer one is cut to the 95
  // characters the buffer holds.
  if (length > 0) lines_.append(line, static_cast<std::size_t>(std::min<int>(length, sizeof line - 1)));
}

void FrameLog::write(const char* programName) const {
  if (!enabled()) return;
  std::FILE* file = std::fopen(path_.c_str(), "w");
  const bool written = file != nullptr && std::fprintf(file, "# %s frame log\n", programName) > 0 &&
                       std::fwrite(lines_.data(), 1, lines_.size(), file) == lines_.size();
  // fclose comes before the test of written, so an opened file is closed even after a failed
  // write, and an error in flushing the last bytes counts too.
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "%s: cannot write the frame log %s\n", programName, path_.c_str());
  }
}

}  // namespace sdl
