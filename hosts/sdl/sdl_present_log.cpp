/*
 * Keeps one record for each frame in memory and turns them into text only in write(), so no file
 * is touched between frames. The path the constructor reads is also the switch: while it is empty,
 * now() gives 0 and add() and write() do nothing.
 */
#include "hosts/sdl/sdl_present_log.h"

#include <cstdio>
#include <cstdlib>

#include "hosts/sdl/realtime_clock.h"

namespace sdl {

PresentLog::PresentLog() {
  const char* path = std::getenv("DEMOS_PRESENT_LOG");
  if (path == nullptr || path[0] == '\0') return;
  path_ = path;
  records_.reserve(1 << 16);
}

std::int64_t PresentLog::now() const { return enabled() ? monotonicNanoseconds() : 0; }

void PresentLog::add(std::int64_t begun, std::int64_t refresh, int width, int height, int rows) {
  // The shown time is read here, so whatever runs between the show and this call counts towards
  // the frame.
  if (enabled()) records_.push_back({begun, monotonicNanoseconds(), refresh, width, height, rows});
}

void PresentLog::write(const char* programName, const Screen& screen) const {
  if (!enabled()) return;
  std::FILE* file = std::fopen(path_.c_str(), "w");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: cannot write the present log %s\n", programName, path_.c_str());
    return;
  }
  const WindowSize pixels = screen.pixelSize();
  std::fprintf(file, "# %s %s @ %dx%d\n", screen.path(), screen.rendererName(), pixels.width, pixels.height);
  for (const Record& record : records_) {
    std::fprintf(file, "%lld %lld %lld %d %d %d\n", static_cast<long long>(record.begun),
                 static_cast<long long>(record.shown), static_cast<long long>(record.refresh), record.width,
                 record.height, record.rows);
  }
  std::fclose(file);
}

}  // namespace sdl
