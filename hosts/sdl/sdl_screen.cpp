// The window and its two ways of scaling (see sdl_screen.h).
#include "hosts/sdl/sdl_screen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "hosts/sdl/sdl_renderer_check.h"
#include "hosts/sdl/sdl_system.h"
#include "hosts/sdl/sdl_x11.h"

namespace sdl {

using support::sharpLayout;

using support::ScaleLayout;
using support::isWholeMultiple;

namespace {

constexpr int kComfortPercent = 85;
constexpr WindowSize kStep{360, 270};  // two text columns land on three whole pixels
constexpr WindowSize kWithoutDesktop{960, 720};

// The kinds of failure a window says once each (Screen::fail).
enum Failure : unsigned {
  kNoRenderer = 1u << 0,
  kNoPictureTexture = 1u << 1,
  kNoUpscaledTexture = 1u << 2,
  kUpload = 1u << 3,
  kDraw = 1u << 4,
  kNoSurface = 1u << 5,
  kSurfaceNotSent = 1u << 6,
};

bool isWords(const SDL_PixelFormat& format) {
  return format.BytesPerPixel == 4 && format.Rmask == 0xFF0000 && format.Gmask == 0x00FF00 && format.Bmask == 0x0000FF;
}

bool sameRectangle(const ScaleLayout& a, const ScaleLayout& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

}  // namespace

WindowSize openingSize(int usableWidth, int usableHeight) {
  const int width = usableWidth * kComfortPercent / 100;
  const int height = usableHeight * kComfortPercent / 100;
  if (width <= 0 || height <= 0) return kWithoutDesktop;
  const int steps = std::min(width / kStep.width, height / kStep.height);
  if (steps >= 2) return WindowSize{kStep.width * steps, kStep.height * steps};
  // 4:3 in whole fours of width, so the height is whole too.
  const int fitting = std::min(width, height * 4 / 3) / 4 * 4;
  return WindowSize{std::max(fitting, kSmallestWindow.width), std::max(fitting * 3 / 4, kSmallestWindow.height)};
}

WindowSize fittedSize(WindowSize asked, int usableWidth, int usableHeight) {
  WindowSize size = asked;
  if (usableWidth > 0 && usableHeight > 0 && (asked.width > usableWidth || asked.height > usableHeight)) {
    // The smaller of the two ratios, in whole pixels, the shape kept.
    const std::int64_t across = static_cast<std::int64_t>(usableWidth) * asked.height;
    const std::int64_t down = static_cast<std::int64_t>(usableHeight) * asked.width;
    if (across <= down) {
      size = WindowSize{usableWidth, static_cast<int>(across / asked.width)};
    } else {
      size = WindowSize{static_cast<int>(down / asked.height), usableHeight};
    }
  }
  return WindowSize{std::max(size.width, kSmallestWindow.width), std::max(size.height, kSmallestWindow.height)};
}

WindowPlace placeWindow(WindowSize asked, SDL_Rect usable, WindowFrame frame) {
  WindowPlace place{asked, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, false};
  const bool known = usable.w > 0 && usable.h > 0;
  // The area the window's own pixels may take.
  const SDL_Rect area{usable.x + frame.left, usable.y + frame.top, usable.w - frame.left - frame.right,
                      usable.h - frame.top - frame.bottom};
  if (asked.width <= 0 || asked.height <= 0) {
    place.size = known ? openingSize(area.w, area.h) : kWithoutDesktop;
  } else if (known) {
    place.size = fittedSize(asked, area.w, area.h);
    place.fitted = place.size.width != asked.width || place.size.height != asked.height;
    if (place.size.width <= area.w && place.size.height <= area.h) {
      // In the middle of the usable area, clear of the panels.
      place.x = area.x + (area.w - place.size.width) / 2;
      place.y = area.y + (area.h - place.size.height) / 2;
    }
  }
  return place;
}

bool Screen::open(const WindowSettings& settings) {
  programName_ = settings.programName;
  said_ = 0;
  const WindowSize asked{settings.width, settings.height};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) usable = SDL_Rect{};
  WindowPlace place = placeWindow(asked, usable, WindowFrame{});
  title_ = settings.title;
  noteUntil_ = -1;
  // Hidden until it has its path, icon and state, so the desktop never shows
  // it half made.
  window_ = SDL_CreateWindow(settings.title, place.x, place.y, place.size.width, place.size.height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window_ != nullptr) {
    SDL_SetWindowMinimumSize(window_, kSmallestWindow.width, kSmallestWindow.height);
    // A frame known now is made room for: the title bar stays on the desktop.
    const WindowFrame frame = system::windowFrame(window_);
    if (frame.top != 0 || frame.left != 0 || frame.bottom != 0 || frame.right != 0) {
      place = placeWindow(asked, usable, frame);
      SDL_SetWindowSize(window_, place.size.width, place.size.height);
      SDL_SetWindowPosition(window_, place.x, place.y);
    }
  }
  if (place.fitted) {
    std::fprintf(stderr, "%s: a %d x %d window does not fit the desktop's %d x %d: %d x %d instead\n",
                 settings.programName, asked.width, asked.height, usable.w, usable.h, place.size.width,
                 place.size.height);
  }
  if (window_ == nullptr || !chooseRenderer(settings.scaler)) {
    close();
    return false;
  }
  // After the renderer: SDL makes the window anew for a GL renderer, and
  // would make it with its one icon.
  if (settings.icon.count > 0) {
    const IconImage* middle = std::min_element(
        settings.icon.images, settings.icon.images + settings.icon.count,
        [](const IconImage& a, const IconImage& b) { return std::abs(a.size - 48) < std::abs(b.size - 48); });
    if (SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(middle->pixels), middle->size, middle->size,
                                               32, middle->size * 4, SDL_PIXELFORMAT_ARGB8888)) {
      SDL_SetWindowIcon(window_, surface);
      SDL_FreeSurface(surface);
    }
    x11::setIcon(window_, settings.icon);
  }
  if (x11::watchVisibility(window_)) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  eventDescriptor_ = x11::eventDescriptor(window_);
  if (settings.fullScreen) setFullScreen(true);
  SDL_ShowWindow(window_);
  // Black from the first moment, before the first picture arrives.
  if (renderer_ != nullptr) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(window_);
  }
  return true;
}

bool Screen::chooseRenderer(Scaler scaler) {
  // Left to itself, the window asks first whether the renderer would be
  // software, without making one here (sdl_renderer_check.h).
  const bool software = scaler == Scaler::kAutomatic && checkRenderer(window_).software;
  if (scaler == Scaler::kRenderer || (scaler == Scaler::kAutomatic && !software)) {
    // Not SDL_RENDERER_PRESENTVSYNC: a present must return at once, the
    // caller keeps the adapter's own refresh rate. Every renderer SDL has can
    // draw into textures, as the nearest step needs.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ != nullptr) {
      SDL_RendererInfo info{};
      SDL_GetRendererInfo(renderer_, &info);
      rendererName_ = info.name != nullptr ? info.name : "";
      if (rendererName_.rfind("opengl", 0) == 0) {
        const std::string gl = glRendererName();
        if (!gl.empty()) rendererName_ += " (" + gl + ")";
      }
      return true;
    }
    if (scaler == Scaler::kRenderer) return false;  // the caller says why
    fail(kNoRenderer, "no renderer, the picture is scaled on the CPU");
  }
  // The window's own surface, as the display server takes it (shared memory
  // on X11), not one SDL would stream through a renderer again.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window_) != nullptr) {
    rendererName_ = "surface";
    return true;
  }
  if (scaler == Scaler::kProcessor) return false;
  // No surface to draw into (a video driver without one, as SDL's Wayland
  // driver): the renderer after all.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) return false;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  rendererName_ = info.name != nullptr ? info.name : "";
  return true;
}

void Screen::close() {
  if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
  if (source_ != nullptr) SDL_DestroyTexture(source_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  upscaled_ = source_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  sourceWidth_ = sourceHeight_ = upscaledWidth_ = upscaledHeight_ = 0;
  fullScreen_ = coveringDisplay_ = false;
  repaintAll_ = true;
  eventDescriptor_ = -1;
}

void Screen::fail(unsigned kind, const char* what) {
  if ((said_ & kind) != 0) return;
  said_ |= kind;
  std::fprintf(stderr, "%s: %s: %s\n", programName_.c_str(), what, SDL_GetError());
  std::fflush(stderr);
}

bool Screen::show(const std::uint32_t* pixels, int width, int height) {
  return showAreas(pixels, width, height, {support::Area{0, 0, width, height}});
}

bool Screen::showAreas(const std::uint32_t* pixels, int width, int height,
                       const std::vector<support::Area>& changed) {
  rowsSent_ = 0;
  if (window_ == nullptr) return true;
  if (renderer_ == nullptr) {
    drawWithProcessor(pixels, width, height, &changed);
    return true;
  }
  const int pitch = width * static_cast<int>(sizeof(std::uint32_t));
  if (width != sourceWidth_ || height != sourceHeight_) {
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    // 0xRRGGBB in a 32-bit word is SDL's RGB888 (XRGB8888) on every byte order.
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    sourceWidth_ = sourceHeight_ = 0;
    if (source_ == nullptr) {
      fail(kNoPictureTexture, "cannot show the picture");
      return false;
    }
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    sourceWidth_ = width;
    sourceHeight_ = height;
    repaintAll_ = true;
  }
  bool uploaded = true;
  if (repaintAll_) {
    uploaded = SDL_UpdateTexture(source_, nullptr, pixels, pitch) == 0;
    rowsSent_ = height;
  } else {
    for (const support::Area& area : changed) {
      const SDL_Rect band{area.left, area.top, area.right - area.left, area.bottom - area.top};
      uploaded = SDL_UpdateTexture(source_, &band, pixels + static_cast<std::ptrdiff_t>(area.top) * width + area.left,
                                   pitch) == 0 && uploaded;
      rowsSent_ += band.h;
    }
  }
  drawWithRenderer();
  if (!uploaded) {
    fail(kUpload, "cannot upload the picture, the window shows an older one");
    repaintAll_ = true;  // the next picture goes up whole
  }
  return true;
}

bool Screen::takeEvent(const SDL_Event& event) {
  if (event.type == SDL_SYSWMEVENT) {
    const std::optional<bool> covered = x11::fullyCovered(event.syswm.msg);
    if (!covered || *covered == covered_) return false;
    covered_ = *covered;
    repaintAll_ = true;
    return !covered_;
  }
  if (event.type != SDL_WINDOWEVENT) return false;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      minimised_ = true;
      return false;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_EXPOSED:
      minimised_ = false;
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      return false;  // the contents stay
    default:
      break;
  }
  // Resized, uncovered or back from an icon.
  repaintAll_ = true;
  return true;
}

void Screen::drawWithRenderer() {
  int outputWidth = 0;
  int outputHeight = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight) != 0 || outputWidth <= 0 || outputHeight <= 0) {
    return;  // minimised or not yet mapped: nothing to draw into
  }
  const ScaleLayout layout = sharpLayout(outputWidth, outputHeight, sourceWidth_, sourceHeight_);
  const SDL_Rect target{layout.left, layout.top, layout.width, layout.height};
  SDL_Texture* drawn = source_;  // nearest neighbour
  bool drew = true;
  if (!isWholeMultiple(layout, sourceWidth_, sourceHeight_)) {
    SDL_Texture* upscaled = upscaledTexture(sourceWidth_ * layout.factorX, sourceHeight_ * layout.factorY);
    if (upscaled == nullptr) {
      fail(kNoUpscaledTexture, "no texture for the sharp scaling, the picture is enlarged nearest neighbour");
    } else {
      drawn = upscaled;
      drew = SDL_SetRenderTarget(renderer_, drawn) == 0 && SDL_RenderCopy(renderer_, source_, nullptr, nullptr) == 0;
      drew = SDL_SetRenderTarget(renderer_, nullptr) == 0 && drew;
    }
  }
  drew = SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) == 0 && SDL_RenderClear(renderer_) == 0 &&
         SDL_RenderCopy(renderer_, drawn, nullptr, &target) == 0 && drew;
  if (!drew) fail(kDraw, "cannot draw the picture");
  SDL_RenderPresent(renderer_);
  repaintAll_ = false;
}

SDL_Texture* Screen::upscaledTexture(int width, int height) {
  // A size the renderer refused is not asked for again until the size changes.
  if (width == upscaledWidth_ && height == upscaledHeight_) return upscaled_;
  if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
  upscaledWidth_ = width;
  upscaledHeight_ = height;
  upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (upscaled_ != nullptr) SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
  return upscaled_;
}

void Screen::drawWithProcessor(const std::uint32_t* pixels, int width, int height,
                               const std::vector<support::Area>* changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // made anew after a resize
  if (surface == nullptr) {
    fail(kNoSurface, "cannot reach the window's surface");
    repaintAll_ = true;
    return;
  }
  if (surface->w <= 0 || surface->h <= 0) return;  // minimised or not yet mapped
  const ScaleLayout layout = sharpLayout(surface->w, surface->h, width, height);
  const bool everything = repaintAll_ || changed == nullptr || !sameRectangle(layout, drawnLayout_) ||
                          width != drawnWidth_ || height != drawnHeight_;
  const bool words = isWords(*surface->format);
  if (everything && words) SDL_FillRect(surface, nullptr, 0);
  if (!words) {
    // Scaled into words of our own, then converted to the surface's format.
    const auto count = static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h);
    if (everything || converted_.size() != count) converted_.assign(count, 0);
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    fail(kNoSurface, "cannot reach the window's surface");
    repaintAll_ = true;
    return;
  }
  std::uint32_t* target = words ? static_cast<std::uint32_t*>(surface->pixels) : converted_.data();
  const int pitch = words ? surface->pitch / 4 : surface->w;
  sent_.clear();
  const std::vector<support::Area> all{{0, 0, width, height}};
  for (const support::Area& area : everything ? all : *changed) {
    const support::Area drawn = scaler_.scaleArea(pixels, width, height, layout, target, pitch, area);
    if (drawn.bottom <= drawn.top || drawn.right <= drawn.left) continue;
    sent_.push_back(SDL_Rect{drawn.left, drawn.top, drawn.right - drawn.left, drawn.bottom - drawn.top});
  }
  if (!words) {
    for (const SDL_Rect& band : sent_) {
      const auto offset = static_cast<std::ptrdiff_t>(band.y) * surface->w;
      SDL_ConvertPixels(surface->w, band.h, SDL_PIXELFORMAT_RGB888, converted_.data() + offset, surface->w * 4,
                        surface->format->format, static_cast<std::uint8_t*>(surface->pixels) + band.y * surface->pitch,
                        surface->pitch);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  int sent = 0;
  if (everything) {
    sent = SDL_UpdateWindowSurface(window_);
    rowsSent_ = surface->h;
  } else if (!sent_.empty()) {
    sent = SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
    for (const SDL_Rect& band : sent_) rowsSent_ += band.h;
  }
  drawnLayout_ = layout;
  drawnWidth_ = width;
  drawnHeight_ = height;
  repaintAll_ = false;
  if (sent != 0) {
    fail(kSurfaceNotSent, "cannot send the picture to the display");
    repaintAll_ = true;  // the next picture goes whole
  }
}

void Screen::noteInTitle(const std::string& note, std::int64_t until) {
  if (window_ == nullptr) return;
  // ASCII: outside a UTF-8 locale Xlib cannot set the title of anything else.
  SDL_SetWindowTitle(window_, (title_ + " - " + note).c_str());
  noteUntil_ = until;
}

void Screen::updateTitle(std::int64_t now) {
  if (window_ == nullptr || noteUntil_ < 0 || now < noteUntil_) return;
  SDL_SetWindowTitle(window_, title_.c_str());
  noteUntil_ = -1;
}

WindowSize Screen::pixelSize() const {
  WindowSize size{0, 0};
  if (renderer_ != nullptr) {
    SDL_GetRendererOutputSize(renderer_, &size.width, &size.height);
  } else if (window_ != nullptr) {
    SDL_GetWindowSizeInPixels(window_, &size.width, &size.height);
  }
  return size;
}

void Screen::toggleFullScreen() { setFullScreen(!fullScreen_); }

void Screen::setFullScreen(bool on) {
  if (window_ == nullptr || on == fullScreen_) return;
  if (on) {
    coveringDisplay_ = !x11::windowManagerDoesFullScreen(window_).value_or(true);
    if (coveringDisplay_) {
      // Nobody to ask: the window covers its display itself.
      SDL_GetWindowPosition(window_, &windowedPlace_.x, &windowedPlace_.y);
      SDL_GetWindowSize(window_, &windowedPlace_.w, &windowedPlace_.h);
      SDL_Rect bounds{};
      if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) != 0) return;
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
      SDL_RaiseWindow(window_);
    } else if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      return;
    }
  } else if (coveringDisplay_) {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowedPlace_.w, windowedPlace_.h);
    SDL_SetWindowPosition(window_, windowedPlace_.x, windowedPlace_.y);
    coveringDisplay_ = false;
  } else {
    SDL_SetWindowFullscreen(window_, 0);
  }
  fullScreen_ = on;
  // The PC had no mouse pointer; in a window it stays for the window's frame.
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  repaintAll_ = true;
}

}  // namespace sdl
