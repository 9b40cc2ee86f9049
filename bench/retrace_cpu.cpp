// retrace_cpu - what the retrace wait costs on the real clock.
//
// A program that does nothing but wait for the retrace, on a host that paces
// by the monotonic clock, as a windowed backend does. The wait polls the
// status port; the adapter lets a read that would repeat the last answer sleep
// to the next edge, so the processor should stay idle: the goal is a CPU time
// under 1 % of the wall time, at the display's 70.086 frames a second.
// The same is measured for a console waiting for a key in text mode, which
// shows every refresh (the cursor blinks) while it waits.
//
//   retrace_cpu [seconds]     (default 2)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "mode13/mode13.h"
#include "pc/adapter.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "hosts/sdl/realtime_clock.h"
#include "pc/run.h"

namespace {

class RealtimeHost final : public pc::Host {
 public:
  RealtimeHost() : start_(sdl::monotonicNanoseconds()) {}
  std::int64_t now() override { return sdl::monotonicNanoseconds() - start_; }
  void sleepUntil(std::int64_t deadline) override { sdl::sleepUntilMonotonic(start_ + deadline); }
  void waitForKey(std::int64_t deadline) override { sleepUntil(deadline); }
  void pollInput() override {}
  void present(std::int64_t) override {
    // In the key-wait phase a key arrives once `keyAfter` refreshes were shown.
    if (++presented == keyAfter) pc::typeKey(pc::kEnterKey);
  }
  long presented = 0;
  long keyAfter = -1;

 private:
  std::int64_t start_;
};

int waits = 0;

void waitForRetraces() {
  mode13::enterGraphics();
  for (int i = 0; i < waits; ++i) mode13::waitRetrace();
}

void waitForKey() {
  pc::consoleWriteLine("Waiting for a key...");
  pc::consoleReadKey();
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void measure(const char* what, void (*mainRoutine)(), long keyAfter) {
  RealtimeHost host;
  host.keyAfter = keyAfter;
  const pc::Program program{"retrace_cpu", nullptr, mainRoutine};
  const double cpuBefore = processorSeconds();
  const std::int64_t wallBefore = sdl::monotonicNanoseconds();
  const int code = pc::runProgram(host, program);
  const double wall = static_cast<double>(sdl::monotonicNanoseconds() - wallBefore) * 1e-9;
  const double cpu = processorSeconds() - cpuBefore;
  std::printf("%s: %.3f s wall, %.4f s CPU, CPU / wall %.3f %% (goal < 1 %%), %.3f refreshes shown a second "
              "(display 70.086), exit code %d\n",
              what, wall, cpu, 100.0 * cpu / wall, static_cast<double>(host.presented) / wall, code);
}

}  // namespace

int main(int argc, char** argv) {
  const double duration = argc > 1 ? std::atof(argv[1]) : 2.0;
  waits = static_cast<int>(duration * 70.086);
  if (waits < 1) waits = 1;
  measure("retrace wait, mode 13h", waitForRetraces, -1);
  measure("key wait, text mode", waitForKey, waits);
  return 0;
}
