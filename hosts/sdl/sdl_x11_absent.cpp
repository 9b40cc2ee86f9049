// A build without X11 (Windows): every window is on another video driver,
// where SDL's own full screen and icon hold (see sdl_x11.h).
#include "hosts/sdl/sdl_x11.h"

namespace sdl::x11 {

std::optional<bool> windowManagerDoesFullScreen(SDL_Window*) { return std::nullopt; }

bool setIcon(SDL_Window*, const Icon&) { return false; }

}  // namespace sdl::x11
