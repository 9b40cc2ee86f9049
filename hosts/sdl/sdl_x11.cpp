// X11 properties SDL does not reach (see sdl_x11.h).
#include "hosts/sdl/sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <wayland-client.h>

#include <algorithm>
#include <vector>

namespace sdl::x11 {

namespace {

struct X11Window {
  Display* display;
  Window window;
};

std::optional<X11Window> x11Window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  return X11Window{info.info.x11.display, info.info.x11.window};
}

bool requestFailed = false;

int noteFailure(Display*, XErrorEvent*) {
  requestFailed = true;
  return 0;
}

// The 32-bit items of a window's property, empty when it has none of that
// type. A window manager that has gone leaves its check window named on the
// root; asking that window fails, and must not end the program as Xlib's
// (and SDL's) error handlers would.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
  XSync(display, False);
  requestFailed = false;
  const auto previous = XSetErrorHandler(noteFailure);
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                                        &actualType, &format, &count, &remaining, &data);
  XSync(display, False);
  XSetErrorHandler(previous);
  std::vector<unsigned long> items;
  if (status == Success && !requestFailed && data != nullptr && actualType == type && format == 32) {
    // Xlib hands format-32 items over as longs, whatever a long's size.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

}  // namespace

std::optional<bool> windowManagerDoesFullScreen(SDL_Window* window) {
  const std::optional<X11Window> x11 = x11Window(window);
  if (!x11) return std::nullopt;
  Display* display = x11->display;
  const Window root = DefaultRootWindow(display);
  // A running window manager names a window of its own on the root, and that
  // window names itself.
  const std::vector<unsigned long> check = property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.size() != 1) return false;
  const std::vector<unsigned long> itself = property(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (itself.size() != 1 || itself[0] != check[0]) return false;
  const std::vector<unsigned long> supported = property(display, root, "_NET_SUPPORTED", XA_ATOM);
  const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  return std::find(supported.begin(), supported.end(), fullScreen) != supported.end();
}

std::optional<bool> serverOffersGpu(SDL_Window* window) {
  const std::optional<X11Window> x11 = x11Window(window);
  if (!x11) return std::nullopt;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (XQueryExtension(x11->display, extension, &opcode, &event, &error)) return true;
  }
  return false;
}

int eventDescriptor(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return -1;
  if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
  if (info.subsystem == SDL_SYSWM_WAYLAND) return wl_display_get_fd(info.info.wl.display);
  return -1;
}

bool watchVisibility(SDL_Window* window) {
  const std::optional<X11Window> x11 = x11Window(window);
  if (!x11) return false;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x11->display, x11->window, &attributes) == 0) return false;
  XSelectInput(x11->display, x11->window, attributes.your_event_mask | VisibilityChangeMask);
  XFlush(x11->display);
  return true;
}

std::optional<bool> fullyCovered(const SDL_SysWMmsg* message) {
  if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& event = message->msg.x11.event;
  if (event.type != VisibilityNotify) return std::nullopt;
  return event.xvisibility.state == VisibilityFullyObscured;
}

bool setIcon(SDL_Window* window, const Icon& icon) {
  const std::optional<X11Window> x11 = x11Window(window);
  if (!x11 || icon.count <= 0) return false;
  // Each image as its width, its height and its pixels, one after another.
  std::vector<unsigned long> items;
  for (int i = 0; i < icon.count; ++i) {
    const IconImage& image = icon.images[i];
    items.push_back(static_cast<unsigned long>(image.size));
    items.push_back(static_cast<unsigned long>(image.size));
    items.insert(items.end(), image.pixels, image.pixels + static_cast<std::ptrdiff_t>(image.size) * image.size);
  }
  XChangeProperty(x11->display, x11->window, XInternAtom(x11->display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
  XFlush(x11->display);
  return true;
}

}  // namespace sdl::x11
