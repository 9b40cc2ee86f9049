// The window and its scaling pipeline (see sdl_screen.h for the steps).
#include "platform/sdl/sdl_screen.h"

#include <algorithm>

namespace platform::sdl {

Layout layoutFor(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight) {
  Layout layout{};
  // The largest 4:3 rectangle inside the output, bars on the longer sides.
  int width = outputWidth;
  int height = outputWidth * 3 / 4;
  if (height > outputHeight) {
    height = outputHeight;
    width = outputHeight * 4 / 3;
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
  layout.target = SDL_Rect{(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
  // Whole factors per axis, never below 1 so a tiny window still shows something.
  layout.upscaledWidth = pictureWidth * std::max(1, width / pictureWidth);
  layout.upscaledHeight = pictureHeight * std::max(1, height / pictureHeight);
  return layout;
}

bool Screen::open(const char* title) {
  // Hidden until the renderer is made: an OpenGL renderer replaces the window
  // with one of its own, and the first would flash up and vanish.
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDefaultWindowWidth,
                             kDefaultWindowHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) return false;
  // Not SDL_RENDERER_PRESENTVSYNC: a present must return at once, the caller
  // keeps the adapter's own refresh rate.
  // Every renderer SDL has can draw into textures; step 2 needs it.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) {
    close();
    return false;
  }
  SDL_ShowWindow(window_);
  // Black from the first moment, before the first picture arrives.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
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
}

void Screen::show(const std::uint32_t* pixels, int width, int height) {
  if (renderer_ == nullptr) return;
  if (width != sourceWidth_ || height != sourceHeight_) {
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    // 0xRRGGBB in a 32-bit word is SDL's RGB888 (XRGB8888) on every byte order.
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (source_ == nullptr) return;
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    sourceWidth_ = width;
    sourceHeight_ = height;
  }
  SDL_UpdateTexture(source_, nullptr, pixels, width * static_cast<int>(sizeof(std::uint32_t)));
  draw();
}

void Screen::draw() {
  int outputWidth = 0;
  int outputHeight = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight) != 0 || outputWidth <= 0 ||
      outputHeight <= 0) {
    return;  // minimised or not yet mapped: nothing to draw into
  }
  const Layout layout = layoutFor(outputWidth, outputHeight, sourceWidth_, sourceHeight_);

  SDL_Texture* upscaled = textureFor(layout.upscaledWidth, layout.upscaledHeight);
  if (upscaled == nullptr) return;
  SDL_SetRenderTarget(renderer_, upscaled);
  SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, upscaled, nullptr, &layout.target);
  SDL_RenderPresent(renderer_);
}

SDL_Texture* Screen::textureFor(int width, int height) {
  if (upscaled_ != nullptr && width == upscaledWidth_ && height == upscaledHeight_) return upscaled_;
  if (upscaled_ != nullptr) SDL_DestroyTexture(upscaled_);
  upscaled_ = nullptr;
  upscaledWidth_ = upscaledHeight_ = 0;
  upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (upscaled_ == nullptr) return nullptr;
  SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
  upscaledWidth_ = width;
  upscaledHeight_ = height;
  return upscaled_;
}

void Screen::toggleFullScreen() {
  if (window_ == nullptr) return;
  const bool fullScreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, fullScreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // The PC had no mouse pointer; in a window it stays for the window's frame.
  SDL_ShowCursor(fullScreen ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace platform::sdl
