// The browser backend: the clock, the waits, the key queue and the canvas.
#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/adapter.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/cp437.h"

// The page's side, reached through Module.pc (web/pc.js). None of these waits.
EM_JS(void, web_define_key, (const char* name, int event), { Module.pc.defineKey(UTF8ToString(name), event); });
EM_JS(int, web_next_event, (), { return Module.pc.nextKey(); });
EM_JS(void, web_show, (const void* rgba, int width, int height),
      { Module.pc.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(void, web_key_typed, (int character, int scanCode, int kept),
      { Module.pc.keyTyped(character, scanCode, kept !== 0); });

namespace platform::web {

namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kLongestSleepMilliseconds = 1000;

// The picture last handed to the page, as the canvas takes it: R, G, B, A
// bytes, which a little-endian word holds as 0xAABBGGRR.
std::array<std::uint32_t, Picture::kMaxWidth * Picture::kMaxHeight> shownPixels{};
int shownWidth = 0;
int shownHeight = 0;

// The screen as the program left it, scanned out once more after the run:
// the last mode set before the end is never shown by a refresh of its own.
Picture finalPicture{};

constexpr std::uint32_t canvasPixel(std::uint32_t rgb) {
  return 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}
static_assert(canvasPixel(0x123456) == 0xFF563412u);

// Hands the picture to the page when it differs from the one shown: the
// canvas keeps the newest refresh, and the browser puts whatever the canvas
// holds on the display at its own refresh, whole, never torn.
void showPicture(const Picture& picture) {
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  bool changed = picture.width != shownWidth || picture.height != shownHeight;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t pixel = canvasPixel(picture.pixels[i]);
    changed = changed || shownPixels[i] != pixel;
    shownPixels[i] = pixel;
  }
  shownWidth = picture.width;
  shownHeight = picture.height;
  if (changed) web_show(shownPixels.data(), shownWidth, shownHeight);
}

// Gives the browser its turn for about `nanoseconds`: whole milliseconds,
// rounded up so that one sleep reaches the deadline, and at least one.
void yieldFor(std::int64_t nanoseconds) {
  const std::int64_t milliseconds = std::clamp<std::int64_t>(
      (nanoseconds + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond, 1, kLongestSleepMilliseconds);
  emscripten_sleep(static_cast<unsigned>(milliseconds));
}

// Moves the page's queued key events into the keyboard buffer; true when
// there was any. A character code page 437 lacks types nothing, as on the PC.
bool takeQueuedEvents() {
  bool any = false;
  for (int event = web_next_event(); event >= 0; event = web_next_event()) {
    any = true;
    const int kind = event >> kEventKindShift;
    const int value = event & kEventValueMask;
    if (kind == kEventBreak) {
      requestBreak();
      continue;
    }
    Key key{};
    if (kind == kEventScanCode) {
      key = extendedKey(static_cast<std::uint8_t>(value));
    } else {
      const int character = unicodeToCp437(static_cast<char32_t>(value));
      if (character < 0) continue;
      key = keyForCharacter(static_cast<std::uint8_t>(character));
    }
    const bool kept = typeKey(key);
    web_key_typed(key.character, key.scanCode, kept ? 1 : 0);
  }
  return any;
}

class WebHost final : public Host {
 public:
  WebHost() : startMilliseconds_(emscripten_get_now()) {}

  std::int64_t now() override {
    const double elapsed = (emscripten_get_now() - startMilliseconds_) * static_cast<double>(kNanosecondsPerMillisecond);
    // performance.now() never goes back; the guard keeps that true whatever it reports.
    if (elapsed > static_cast<double>(latest_)) latest_ = static_cast<std::int64_t>(elapsed);
    return latest_;
  }

  void sleepUntil(std::int64_t deadline) override {
    for (std::int64_t time = now(); time < deadline; time = now()) yieldFor(deadline - time);
  }

  void waitForKey(std::int64_t deadline) override {
    for (;;) {
      if (takeQueuedEvents()) return;
      const std::int64_t time = now();
      if (time >= deadline) return;
      yieldFor(deadline - time);
    }
  }

  void pollInput() override { takeQueuedEvents(); }

  void present(std::int64_t refresh) override {
    lastRefresh_ = refresh;
    showPicture(presentedPicture());
  }

  std::int64_t lastRefresh() const { return lastRefresh_; }

 private:
  double startMilliseconds_;
  std::int64_t latest_ = 0;
  std::int64_t lastRefresh_ = 0;
};

}  // namespace

int run(const Program& program) {
  for (const NamedKey& key : kNamedKeys) web_define_key(key.name, key.event);
  WebHost host;
  const int code = runProgram(host, program);
  scanOut(host.lastRefresh() + 1, finalPicture);
  showPicture(finalPicture);
  return code;
}

}  // namespace platform::web
