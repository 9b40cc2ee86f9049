// sdl_screen.h - the window that shows the adapter's picture. Used by the SDL
// backend and by tools that must present exactly the way it does.
//
// Scaling pipeline, one whole picture at a time on the calling thread:
//   1. source texture: the picture as scanned out, 720 x 400 (text) or
//      320 x 200 (mode 13h), 0xRRGGBB a pixel, streamed with SDL_UpdateTexture;
//   2. upscaled texture (a render target): the source enlarged by a whole
//      factor per axis, nearest neighbour, the largest that still fits the
//      rectangle of step 3, so every source pixel becomes an equal block;
//   3. the window: the upscaled texture drawn with linear filtering into the
//      largest 4:3 rectangle that fits the renderer's output (real pixels on
//      HiDPI screens), centred, the rest black. Both pictures are 4:3 on the
//      PC's monitor; this one smooth step gets them there without pixels of
//      uneven width.
// No vsync: the caller paces the frames against its own clock.
//
//   platform::sdl::Screen screen;
//   if (!screen.open("distance_demo")) fail(SDL_GetError());
//   screen.show(pixels, 320, 200);   // once per frame
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform::sdl {

inline constexpr int kDefaultWindowWidth = 960;
inline constexpr int kDefaultWindowHeight = 720;

// Where a picture lands in an output of the given size (step 2 and 3 above).
struct Layout {
  SDL_Rect target;     // the 4:3 rectangle in output pixels
  int upscaledWidth;   // picture width times its whole factor
  int upscaledHeight;  // picture height times its whole factor
};
Layout layoutFor(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight);

class Screen {
 public:
  Screen() = default;
  ~Screen() { close(); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Opens the window (960 x 720, resizable, HiDPI-aware) and its renderer,
  // once SDL's video is initialised. False on failure, SDL_GetError() says why.
  bool open(const char* title);
  void close();

  // Shows a complete picture: `pixels` is 0xRRGGBB, row-major, `width` a row.
  // The caller keeps the pixels; they are copied before show returns.
  void show(const std::uint32_t* pixels, int width, int height);

  // Desktop full screen on, or off again.
  void toggleFullScreen();

 private:
  SDL_Texture* textureFor(int width, int height);
  void draw();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;  // step 1, the size of the last picture
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  SDL_Texture* upscaled_ = nullptr;  // step 2, recreated when its size changes
  int upscaledWidth_ = 0;
  int upscaledHeight_ = 0;
};

}  // namespace platform::sdl
