// The video driver, chosen before SDL starts (see sdl_wayland.h).
#include "hosts/sdl/sdl_wayland.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace sdl {

namespace {

// Called for each global the registry announces, during the roundtrip in askWayland; interfaces
// other than these three are ignored.
void global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  auto* offer = static_cast<WaylandOffer*>(data);
  if (std::strcmp(interface, "wl_compositor") == 0) offer->compositor = true;
  if (std::strcmp(interface, "xdg_wm_base") == 0) offer->shell = true;
  if (std::strcmp(interface, "wl_seat") == 0) offer->seat = true;
}

void globalRemoved(void*, wl_registry*, std::uint32_t) {}

// A variable set to the empty string counts as unset, here and so throughout chooseVideoDriver.
const char* set(Lookup lookup, const char* name) {
  const char* value = lookup(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

WaylandOffer askWayland(const char* display) {
  WaylandOffer offer;
  wl_display* connection = wl_display_connect(display);
  if (connection == nullptr) return offer;
  offer.connected = true;
  // Static because libwayland keeps the pointer to the listener and does not copy it.
  static const wl_registry_listener listener{global, globalRemoved};
  if (wl_registry* registry = wl_display_get_registry(connection)) {
    wl_registry_add_listener(registry, &listener, &offer);
    // The globals arrive as events, not as a return value: the roundtrip blocks until the
    // compositor has answered and the listener has run. Without it the three flags would still be
    // false.
    wl_display_roundtrip(connection);
    wl_registry_destroy(registry);
  }
  wl_display_disconnect(connection);
  return offer;
}

VideoChoice chooseVideoDriver(Lookup lookup, WaylandOffer (*ask)(const char*)) {
  const char* wayland = set(lookup, "WAYLAND_DISPLAY");
  // Decided before `ask` is called, so no connection is made when the choice is SDL's.
  if (set(lookup, "SDL_VIDEODRIVER") != nullptr || wayland == nullptr) return {};
  const WaylandOffer offer = ask(wayland);
  if (offer.connected && offer.compositor && offer.shell && offer.seat) return {"wayland,x11", {}};
  // Reached both when nothing answered and when the compositor lacks something; either way an X
  // server will do.
  if (set(lookup, "DISPLAY") != nullptr) return {"x11", {}};
  if (!offer.connected) return {};  // nothing there: SDL finds no display and says so
  std::string lacking;
  // A compositor that offers everything but a seat leaves "seat (wl_seat)" in `lacking`; several
  // missing names are joined by commas, in this order.
  for (const auto& [has, name] : {std::pair{offer.compositor, "compositor (wl_compositor)"},
                                  std::pair{offer.shell, "xdg-shell (xdg_wm_base)"},
                                  std::pair{offer.seat, "seat (wl_seat)"}}) {
    if (has) continue;
    lacking += lacking.empty() ? "" : ", ";
    lacking += name;
  }
  // At least one name is in `lacking` here, since an offer with all three returned above.
  return {nullptr, std::string("the Wayland compositor at WAYLAND_DISPLAY=") + wayland + " has no " + lacking +
                       ", without which SDL cannot start, and DISPLAY names no X server to use instead"};
}

}  // namespace sdl
