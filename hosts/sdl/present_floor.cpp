// present_floor - the least a window can cost at the adapter's refresh rate.
//
//   DEMOS_PRESENT_LOG=floor.log present_floor [SECONDS] [--fullscreen] [--window WIDTHxHEIGHT]
//   present_floor --help | --version   (support/command_line.h's rules)
//
// Presents a 320 x 200 picture that changes every refresh, 70.086 times a
// second against absolute deadlines, through the same window, options and
// scaling paths as the SDL backend (hosts/sdl/sdl_screen.h, DEMOS_SCALER
// included) and with the same event pumping while it sleeps. There is no
// machine behind it: no adapter, no program. tools/measure_window.py runs it
// beside a program to tell what the program adds. Ends after SECONDS (0 or
// none: never), on ESC, when the window is closed, or on SIGINT / SIGTERM. The
// log is the backend's (hosts/sdl/sdl_present_log.h).
#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/adapter.h"
#include "hosts/sdl/realtime_clock.h"
#include "hosts/sdl/sdl_options.h"
#include "hosts/sdl/sdl_present_log.h"
#include "hosts/sdl/sdl_renderer_check.h"
#include "hosts/sdl/sdl_screen.h"
#include "support/command_line.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::int64_t kEventInterval = 4'000'000;  // as the backend: events at least every 4 ms

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

bool takeEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_QUIT) return false;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
    if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) return false;
  }
  return stopRequested == 0;
}

constexpr std::string_view kAbout =
    "Presents a 320 x 200 picture that changes every refresh, at the adapter's rate, through "
    "the desktop backend's window and scaling, with nothing behind it: the least a window "
    "costs. Ends after SECONDS, on ESC, when the window is closed, or on SIGINT or SIGTERM.";

sdl::Scaler scalerFromEnvironment() {
  const char* value = std::getenv("DEMOS_SCALER");
  if (value != nullptr && std::strcmp(value, "renderer") == 0) return sdl::Scaler::kRenderer;
  if (value != nullptr && std::strcmp(value, "cpu") == 0) return sdl::Scaler::kProcessor;
  return sdl::Scaler::kAutomatic;
}

}  // namespace

int main(int argc, char** argv) {
  if (sdl::rendererCheckRequested()) return sdl::answerRendererCheck();
  sdl::WindowOptions options;
  double seconds = 0.0;
  support::CommandLine line("present_floor", kAbout);
  line.operand("[SECONDS]", "end after this many seconds (0, the default: never)",
               [&seconds](std::string_view word) -> support::Complaint {
                 const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), seconds);
                 if (error != std::errc() || end != word.data() + word.size() || seconds < 0) {
                   return "SECONDS is a number, not '" + std::string(word) + "'";
                 }
                 return std::nullopt;
               });
  sdl::addWindowOptions(line, options);
  const support::Outcome outcome = line.parse(argc, argv);
  if (outcome.exit) return support::report(outcome);

  struct sigaction action{};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  sdl::WindowSettings settings;
  settings.title = "present_floor";
  settings.width = options.width;
  settings.height = options.height;
  settings.fullScreen = options.fullScreen;
  settings.scaler = scalerFromEnvironment();
  sdl::Screen screen;
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || !screen.open(settings)) {
    std::fprintf(stderr, "present_floor: cannot open a window: %s\n", SDL_GetError());
    return 1;
  }

  // A 256-colour ramp, as a mode 13h frame would be looked up through the DAC.
  std::array<std::uint32_t, 256> colours{};
  for (std::uint32_t i = 0; i < colours.size(); ++i) colours[i] = i << 16 | (255 - i) << 8 | (i * 7 & 255);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth * kHeight));

  sdl::PresentLog log;
  const std::int64_t start = sdl::monotonicNanoseconds();
  const auto now = [start] { return sdl::monotonicNanoseconds() - start; };
  const auto end = static_cast<std::int64_t>(seconds * 1e9);
  bool running = true;
  for (std::int64_t refresh = 0; running;) {
    const std::int64_t due = pc::refreshStart(refresh);
    if (end > 0 && due >= end) break;
    running = takeEvents();
    for (std::int64_t time = now(); running && time < due; time = now()) {
      sdl::sleepUntilMonotonic(start + std::min(due, time + kEventInterval));
      running = takeEvents();
    }
    if (!running) break;
    const std::int64_t begun = log.now();
    // A new picture every refresh, so nothing could be skipped.
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        pixels[static_cast<std::size_t>(y * kWidth + x)] = colours[static_cast<std::size_t>((x + y + refresh) & 255)];
      }
    }
    screen.show(pixels.data(), kWidth, kHeight);
    log.add(begun, refresh, kWidth, kHeight, screen.rowsSent());
    // The next refresh to begin from now on, as a program's retrace wait
    // finds it: a frame that took too long has lost the refresh it ran into.
    ++refresh;
    while (pc::refreshStart(refresh) <= now()) ++refresh;
  }

  log.write("present_floor", screen);
  screen.close();
  SDL_Quit();
  return 0;
}
