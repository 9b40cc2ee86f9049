// sdl_screen.h - the window that shows the adapter's picture. Used by the SDL
// backend and by tools that must present exactly the way it does.
//
// Every picture is shown by the sharp rule of support/sharp_scale.h, on one
// of two paths, chosen when the window opens:
//   - the renderer (a GPU): the picture is streamed into a texture, enlarged
//     nearest neighbour into a render target of whole factors, and that drawn
//     with linear filtering into the 4:3 rectangle of the renderer's output
//     (real pixels on HiDPI screens); at whole multiples the picture is drawn
//     nearest neighbour straight into the rectangle;
//   - the CPU: where the renderer would be software (Mesa's llvmpipe,
//     softpipe or swrast, or SDL's own software renderer), which costs whole
//     cores for a few megapixels a second, the renderer is dropped and
//     support::SharpScaler draws into the window's surface, which goes to the
//     display server as it is.
// Both give the same picture within one level. No vsync: the caller paces the
// frames against its own clock.
//
// What fails on the way says one line on standard error, "NAME: what: SDL's
// reason", once a window for each kind of failure, and the window goes on as
// well as it can: no renderer, with the CPU's path (open fails only when
// DEMOS_SCALER holds it to the renderer); no texture of whole factors (one
// larger than the renderer can make, or a renderer without render targets),
// with the picture enlarged nearest neighbour straight into the rectangle; a
// picture that cannot be uploaded, drawn or sent, on to the next refresh,
// which tries again. Only a renderer that cannot make the picture's own
// texture can show nothing at all: show() returns false, and the caller ends
// the run (the desktop host with exit code 1).
//
// Full screen is desktop full screen, asked of the window manager; where none
// runs that can do it (a bare X server), the window itself covers the display,
// without a border, and goes back to its place and size afterwards.
//
//   sdl::Screen screen;
//   if (!screen.open({"distance_demo", "distance_demo"})) fail(SDL_GetError());
//   if (!screen.show(pixels, 320, 200)) end(1);   // once per frame
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/sdl/sdl_icon.h"
#include "support/sharp_scale.h"

namespace sdl {

enum class Scaler {
  kAutomatic,  // the CPU where the renderer is software, else the renderer
  kRenderer,
  kProcessor,
};

struct WindowSettings {
  const char* title = "";
  const char* name = "";  // the program's, heading the lines the window says on standard error
  int width = 0;  // both 0: openingSize() of the desktop's usable area
  int height = 0;
  bool fullScreen = false;
  Icon icon{};
  Scaler scaler = Scaler::kAutomatic;
};

struct WindowSize {
  int width;
  int height;
};

// The size a window opens at on a desktop whose usable area (without panels)
// is usableWidth x usableHeight: 4:3, within 85 % of that area in each
// direction, so the window's frame and some of the desktop stay in sight,
// and a multiple of 360 x 270, so every second of the text's 720 columns
// lands on a whole pixel, every one of them at even multiples (720 x 540,
// 1440 x 1080); the largest such that fits. A desktop too small for
// 720 x 540 gets the largest 4:3 size that fits, at least 320 x 240.
WindowSize openingSize(int usableWidth, int usableHeight);

class Screen {
 public:
  Screen() = default;
  ~Screen() { close(); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Opens the window (resizable, HiDPI-aware) and chooses its path, once
  // SDL's video is initialised. False on failure, SDL_GetError() says why.
  bool open(const WindowSettings& settings);
  void close();

  // Shows a complete picture: `pixels` is 0xRRGGBB, row-major, `width` a row.
  // The caller keeps the pixels; they are copied or scaled before show returns.
  // False when no picture can ever be shown (said on standard error).
  bool show(const std::uint32_t* pixels, int width, int height);

  // The window's contents may be gone (resized, uncovered): the next show
  // draws all of the window, bars included.
  void invalidate() { repaintAll_ = true; }

  // Desktop full screen on, or off again.
  void toggleFullScreen();
  bool fullScreen() const { return fullScreen_; }

  // "renderer" or "cpu", and the renderer's own name ("opengl", ...; for GL,
  // the GL renderer's, "llvmpipe (...)").
  const char* path() const { return renderer_ != nullptr ? "renderer" : "cpu"; }
  const char* rendererName() const { return rendererName_.c_str(); }

 private:
  bool chooseRenderer(Scaler scaler);
  void setFullScreen(bool on);
  void drawWithRenderer();
  void drawWithProcessor(const std::uint32_t* pixels, int width, int height);
  SDL_Texture* upscaledTexture(int width, int height);
  // Says "NAME: what: SDL_GetError()" on standard error, the first time only
  // for each kind of failure (a bit of said_).
  void fail(unsigned kind, const char* what);

  std::string name_;
  unsigned said_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null on the CPU path
  std::string rendererName_;
  bool repaintAll_ = true;
  bool fullScreen_ = false;
  bool coveringDisplay_ = false;  // full screen made by the window itself
  SDL_Rect windowedPlace_{};      // where it was before covering the display

  // The renderer's path.
  SDL_Texture* source_ = nullptr;  // the size of the last picture
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  SDL_Texture* upscaled_ = nullptr;  // whole factors; recreated when they change, null if refused
  int upscaledWidth_ = 0;
  int upscaledHeight_ = 0;

  // The CPU's path.
  support::SharpScaler scaler_;
  support::ScaleLayout drawnLayout_{};
  std::vector<std::uint32_t> converted_;  // for a surface not in 0x00RRGGBB words
};

}  // namespace sdl
