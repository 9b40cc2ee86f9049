// sdl_x11.h - what SDL leaves out on an X11 desktop.
//
// SDL asks the window manager for full screen and then believes the window
// has the display's size; with no window manager nothing answers, and the
// window keeps its size while SDL draws as if it were full screen. And SDL
// gives a window one icon size, where desktops pick from several.
//
// Each function answers for a window on X11 and gives nothing (std::nullopt,
// false) for a window on any other video driver, where SDL's own way holds.
#pragma once

#include <SDL.h>

#include <optional>

#include "hosts/sdl/sdl_screen.h"

namespace sdl::x11 {

// Whether a window manager runs that does full screen (it announces itself on
// the root window and lists _NET_WM_STATE_FULLSCREEN among what it supports).
std::optional<bool> windowManagerDoesFullScreen(SDL_Window* window);

// Whether the X server can hand a client a GPU: it offers DRI3 or DRI2, or
// is NVIDIA's (NV-GLX). A server without them (Xvfb, Xvnc, most remote
// desktops) leaves GL to Mesa's software rasterizers.
std::optional<bool> serverOffersGpu(SDL_Window* window);

// Asks the X server to say when the window becomes fully covered or seen
// again (VisibilityNotify, which SDL does not ask for); true on X11. The
// answers come as SDL_SYSWMEVENT, which the caller enables.
bool watchVisibility(SDL_Window* window);
// For a window-manager message: true when it says the window is now fully
// covered, false when partly or wholly seen, nothing for any other message.
// (Under a compositor windows are never reported covered.)
std::optional<bool> fullyCovered(const SDL_SysWMmsg* message);

// The descriptor of the connection the window's events come by: X11's, or
// Wayland's for a window on SDL's Wayland driver; -1 for any other.
int eventDescriptor(SDL_Window* window);

// Sets _NET_WM_ICON to every image of the icon, in one property.
bool setIcon(SDL_Window* window, const Icon& icon);

}  // namespace sdl::x11
