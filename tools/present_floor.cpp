// present_floor - the least a window can cost at the adapter's refresh rate.
//
//   DEMOS_PRESENT_LOG=floor.log present_floor [seconds]
//
// Presents a 320 x 200 picture that changes every refresh, 70.086 times a
// second against absolute deadlines, through the same window and scaling
// pipeline as the SDL backend (platform/sdl/sdl_screen.h) and with the same
// event pumping while it sleeps. There is no machine behind it: no adapter,
// no program. tools/measure_window.py runs it beside a program to tell what
// the program adds. Ends after `seconds` (0 or none: never), on ESC, when
// the window is closed, or on SIGINT / SIGTERM. The log has the backend's
// format (platform/sdl/sdl_host.h): "<begun> <shown> <refresh> 320 200" a line.
#include <SDL.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/adapter.h"
#include "platform/sdl/sdl_screen.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::int64_t kEventInterval = 4'000'000;  // as the backend: events at least every 4 ms

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

std::int64_t monotonic() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void sleepUntil(std::int64_t deadline) {
  timespec until{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

bool takeEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_QUIT) return false;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
    if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) return false;
  }
  return stopRequested == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
  struct sigaction action{};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  platform::sdl::Screen screen;
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || !screen.open("present_floor")) {
    std::fprintf(stderr, "present_floor: cannot open a window: %s\n", SDL_GetError());
    return 1;
  }

  // A 256-colour ramp, as a mode 13h frame would be looked up through the DAC.
  std::array<std::uint32_t, 256> colours{};
  for (std::uint32_t i = 0; i < colours.size(); ++i) colours[i] = i << 16 | (255 - i) << 8 | (i * 7 & 255);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth * kHeight));

  struct Record {
    std::int64_t begun;
    std::int64_t shown;
    std::int64_t refresh;
  };
  std::vector<Record> presents;
  presents.reserve(1 << 16);

  const std::int64_t start = monotonic();
  const auto end = static_cast<std::int64_t>(seconds * 1e9);
  bool running = true;
  for (std::int64_t refresh = 0; running;) {
    const std::int64_t due = platform::refreshStart(refresh);
    if (end > 0 && due >= end) break;
    running = takeEvents();
    for (std::int64_t now = monotonic() - start; running && now < due; now = monotonic() - start) {
      sleepUntil(start + std::min(due, now + kEventInterval));
      running = takeEvents();
    }
    if (!running) break;
    const std::int64_t begun = monotonic();
    // A new picture every refresh, so nothing could be skipped.
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        pixels[static_cast<std::size_t>(y * kWidth + x)] = colours[static_cast<std::size_t>((x + y + refresh) & 255)];
      }
    }
    screen.show(pixels.data(), kWidth, kHeight);
    presents.push_back({begun, monotonic(), refresh});
    // The next refresh to begin from now on, as a program's retrace wait
    // finds it: a frame that took too long has lost the refresh it ran into.
    ++refresh;
    while (platform::refreshStart(refresh) <= monotonic() - start) ++refresh;
  }

  if (const char* path = std::getenv("DEMOS_PRESENT_LOG"); path != nullptr && path[0] != '\0') {
    if (std::FILE* file = std::fopen(path, "w")) {
      for (const Record& record : presents) {
        std::fprintf(file, "%lld %lld %lld %d %d\n", static_cast<long long>(record.begun),
                     static_cast<long long>(record.shown), static_cast<long long>(record.refresh), kWidth, kHeight);
      }
      std::fclose(file);
    }
  }
  screen.close();
  SDL_Quit();
  return 0;
}
