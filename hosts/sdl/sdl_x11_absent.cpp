// A build without X11 (Windows): every window is on another video driver,
// where SDL's own full screen and icon hold, SDL's window events tell when it
// is minimised or hidden, and the renderer check asks no server (see
// sdl_x11.h).
#include "hosts/sdl/sdl_x11.h"

namespace sdl::x11 {

std::optional<bool> windowManagerDoesFullScreen(SDL_Window*) { return std::nullopt; }

std::optional<bool> serverOffersGpu(SDL_Window*) { return std::nullopt; }

bool watchVisibility(SDL_Window*) { return false; }

std::optional<bool> fullyCovered(const SDL_SysWMmsg*) { return std::nullopt; }

int eventDescriptor(SDL_Window*) { return -1; }

bool setIcon(SDL_Window*, const Icon&) { return false; }

}  // namespace sdl::x11
