// sdl_wayland.h - which of SDL's video drivers a desktop session gets, chosen
// before SDL starts.
//
// SDL 2 takes X11 first where both run, so on a Wayland desktop the window
// would go through XWayland, drawn at 1x and enlarged by the compositor on a
// HiDPI output. Its Wayland driver, on the other hand, ends the process
// (SIGSEGV inside SDL_Init) on a compositor without a seat, as a headless one
// is. So the compositor is asked first, by a connection of our own:
//   - one that offers a compositor, xdg-shell and a seat gets SDL's Wayland
//     driver ("wayland,x11": X11 still if the Wayland driver fails), which
//     draws in real pixels at any output scale, with decorations through
//     libdecor where the compositor draws none;
//   - one that lacks any of them gets X11, where DISPLAY names a server;
//   - with no X server either, no window: one line says why.
// Where SDL_VIDEODRIVER is set, or WAYLAND_DISPLAY is not, SDL chooses as
// ever; and always in a build without Wayland (Windows:
// sdl_wayland_absent.cpp), where its one video driver is the system's.
//
//   const VideoChoice choice = chooseVideoDriver(std::getenv);
//   if (!choice.failure.empty()) fail(choice.failure);
//   if (choice.drivers != nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.drivers);
#pragma once

#include <string>

namespace sdl {

// What a Wayland compositor offers, as its registry lists it.
struct WaylandOffer {
  bool connected = false;
  bool compositor = false;  // wl_compositor
  bool shell = false;       // xdg_wm_base
  bool seat = false;        // wl_seat
};

// Connects to the compositor WAYLAND_DISPLAY names (`display`), reads its
// registry and disconnects.
WaylandOffer askWayland(const char* display);

struct VideoChoice {
  const char* drivers = nullptr;  // for SDL_HINT_VIDEODRIVER; null: leave it to SDL
  std::string failure;            // non-empty: no driver can work, and why
};

using Lookup = const char* (*)(const char* name);  // an environment variable, or null

// The choice above, for the environment `lookup` gives; `ask` stands for
// askWayland (tests give their own).
VideoChoice chooseVideoDriver(Lookup lookup, WaylandOffer (*ask)(const char*) = askWayland);

}  // namespace sdl
