// The display's blanks through the Present extension (see sdl_display_clock.h).
#include "hosts/sdl/sdl_display_clock.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xpresent.h>

namespace sdl {

const char* DisplayClock::unavailable() { return "no display clock here (it needs X11's Present extension)"; }

DisplayClock::~DisplayClock() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool DisplayClock::start(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  // A window id means the same on every connection to one server, so this second connection can
  // follow SDL's window.
  display_ = XOpenDisplay(DisplayString(info.info.x11.display));
  if (display_ == nullptr) return false;
  int event = 0;
  int error = 0;
  if (!XPresentQueryExtension(display_, &opcode_, &event, &error)) {
    XCloseDisplay(display_);
    // running(), blanks() and the destructor go by this pointer; left set, it would be closed a
    // second time.
    display_ = nullptr;
    return false;
  }
  window_ = info.info.x11.window;
  XPresentSelectInput(display_, window_, PresentCompleteNotifyMask);
  askForNext(0);
  return true;
}

// Requests a single notice. After blank 500 the target is 501 with divisor 0; for 0 the divisor 1
// matches whichever count comes next.
void DisplayClock::askForNext(std::uint64_t msc) {
  // The next blank after `msc` (0: whichever comes next).
  XPresentNotifyMSC(display_, window_, ++serial_, msc == 0 ? 0 : msc + 1, msc == 0 ? 1 : 0, 0);
  XFlush(display_);
}

// Does not wait for a blank: it reads what has already arrived. Each answer asks for the blank
// after it, so the chain begun in start() goes on only while this is called.
std::vector<std::int64_t> DisplayClock::blanks() {
  std::vector<std::int64_t> times;
  if (display_ == nullptr) return times;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type != GenericEvent || event.xcookie.extension != opcode_) continue;
    if (!XGetEventData(display_, &event.xcookie)) continue;
    if (event.xcookie.evtype == PresentCompleteNotify) {
      const auto* complete = static_cast<const XPresentCompleteNotifyEvent*>(event.xcookie.data);
      if (complete->kind == PresentCompleteKindNotifyMSC) {
        const auto time = static_cast<std::int64_t>(complete->ust) * 1000;
        // The first blank sets only last_, as an interval needs two.
        if (last_ >= 0 && time > last_) interval_ = time - last_;
        last_ = time;
        times.push_back(time);
        askForNext(complete->msc);
      }
    }
    XFreeEventData(display_, &event.xcookie);
  }
  return times;
}

// Blanks at 1'000'000'000 and 1'016'667'000 give 1'033'334'000.
std::int64_t DisplayClock::nextBlank() const { return interval_ > 0 ? last_ + interval_ : -1; }

}  // namespace sdl
