// A build without Wayland (Windows): SDL's video driver is the system's own,
// whatever WAYLAND_DISPLAY says (a Windows program under Wine sees the Unix
// environment; see sdl_wayland.h).
#include "hosts/sdl/sdl_wayland.h"

namespace sdl {

WaylandOffer askWayland(const char*) { return {}; }

VideoChoice chooseVideoDriver(Lookup, WaylandOffer (*)(const char*)) { return {}; }

}  // namespace sdl
