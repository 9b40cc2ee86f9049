// A build without X11 (Windows): no display clock (see sdl_display_clock.h).
// Windows' own ways to the blanks are not taken: DwmFlush waits for the
// compositor's next frame only where one composes (under Wine it returns at
// once), and the kernel's wait for a vertical blank
// (D3DKMTWaitForVerticalBlankEvent) is missing from Wine, where these builds
// are tested, so neither could be tried. --vsync draws at once, and says so.
#include "hosts/sdl/sdl_display_clock.h"

namespace sdl {

const char* DisplayClock::unavailable() { return "no display clock on Windows"; }

DisplayClock::~DisplayClock() = default;

bool DisplayClock::start(SDL_Window*) { return false; }

void DisplayClock::askForNext(std::uint64_t) {}

std::vector<std::int64_t> DisplayClock::blanks() { return {}; }

std::int64_t DisplayClock::nextBlank() const { return -1; }

}  // namespace sdl
