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
//     cores for a few megapixels a second, support::SharpScaler draws into
//     the window's surface, which goes to the display server as it is. Which
//     one the renderer would be is found out without making it in this
//     process (sdl_renderer_check.h), so no GL driver stays loaded. A video
//     driver without a surface (SDL's Wayland driver) takes the renderer.
// Both give the same picture within one level. No vsync: the caller paces the
// frames against its own clock (sdl_pacing.h).
//
// The cost follows what changes: showAreas() takes the picture's areas that
// differ from the last picture shown, and the CPU's path scales and sends
// only the window pixels they reach (the renderer's streams only them).
// A window nobody can see (minimised, hidden, or on X11 fully covered by
// others) says so through unseen(); its caller draws nothing then, and the
// first show once it is seen again draws all of it.
//
// What fails on the way says one line on standard error, "PROGRAM: what:
// SDL's reason", once a window for each kind of failure, and the window goes
// on as well as it can: no renderer, with the CPU's path (open fails only
// when DEMOS_SCALER holds it to the renderer); no texture of whole factors
// (one larger than the renderer can make, or a renderer without render
// targets), with the picture enlarged nearest neighbour straight into the
// rectangle; a picture that cannot be uploaded, drawn or sent, on to the next
// refresh, which tries again. Only a renderer that cannot make the picture's
// own texture can show nothing at all: show() returns false, and the caller
// ends the run (the desktop host with exit code 1).
//
// Full screen is desktop full screen, asked of the window manager; where none
// runs that can do it (a bare X server), the window itself covers the display,
// without a border, and goes back to its place and size afterwards.
//
//   sdl::Screen screen;
//   if (!screen.open({"Distance Shading Demo"})) fail(SDL_GetError());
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
  const char* programName = "";  // heads the lines the window says on standard error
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

// The smallest a window gets, opened or resized: the graphics picture's
// pixels each one window pixel at 4:3.
inline constexpr WindowSize kSmallestWindow{320, 240};

// The size a window asked for (--window) opens at on a desktop whose usable
// area is usableWidth x usableHeight: as asked where it fits; else made
// smaller, its shape kept, until it fits; never below kSmallestWindow. A
// usable area of 0 x 0 (none known) fits anything.
WindowSize fittedSize(WindowSize asked, int usableWidth, int usableHeight);

// What the system draws around a window's pixels (title bar, borders), in
// pixels, where it is known before the window is shown (Windows); all 0
// where a window manager adds it afterwards and places the window with it.
struct WindowFrame {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// Where a window opens on a desktop whose usable area is `usable` (0 x 0:
// none known), `frame` around it: at `asked` fitted to the area less the
// frame (fittedSize), its pixels placed so that it and its frame sit in the
// middle of the area where they fit; asked 0 x 0, at openingSize() of the
// area less the frame, and centred on the display by SDL (as is a window
// that does not fit, or on a desktop of no known size). `fitted` when the
// asked size was made smaller.
struct WindowPlace {
  WindowSize size;
  int x;
  int y;
  bool fitted;
};
WindowPlace placeWindow(WindowSize asked, SDL_Rect usable, WindowFrame frame);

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
  // The same, where the picture differs from the one shown last only in the
  // areas `changed` gives (bands of rows in order, not overlapping, each with
  // the columns that changed in it). A picture of another size, a new layout
  // or a window to repaint still draws everything.
  bool showAreas(const std::uint32_t* pixels, int width, int height, const std::vector<support::Area>& changed);

  // Window rows the last show sent to the display server, whole or in part
  // (on the renderer's path, picture rows streamed): the measure of its cost.
  int rowsSent() const { return rowsSent_; }

  // A window event (SDL_WINDOWEVENT, or SDL_SYSWMEVENT for X11's visibility):
  // true when the window's contents may be gone and must be drawn again.
  bool takeEvent(const SDL_Event& event);
  // Minimised, hidden or fully covered: nothing drawn would be seen.
  bool unseen() const { return minimised_ || covered_; }

  // The window's contents may be gone (resized, uncovered): the next show
  // draws all of the window, bars included.
  void invalidate() { repaintAll_ = true; }

  // The title says `note` after its own ("Distance Shading Demo - saved distance_demo-0001.png") until
  // the monotonic time `until`; updateTitle puts the title back after that.
  void noteInTitle(const std::string& note, std::int64_t until);
  void updateTitle(std::int64_t now);

  SDL_Window* window() const { return window_; }
  // The display connection's file descriptor, readable when events come
  // (X11's or Wayland's); -1 where there is none to wait on.
  int eventDescriptor() const { return eventDescriptor_; }

  // Desktop full screen on, or off again.
  void toggleFullScreen();
  bool fullScreen() const { return fullScreen_; }

  // "renderer" or "cpu", and the renderer's own name ("opengl", ...; for GL,
  // the GL renderer's, "llvmpipe (...)").
  const char* path() const { return renderer_ != nullptr ? "renderer" : "cpu"; }
  const char* rendererName() const { return rendererName_.c_str(); }

  // The window's size in pixels, what the picture is scaled into (larger than
  // its size in the desktop's units on a HiDPI output); 0 x 0 when closed.
  WindowSize pixelSize() const;

 private:
  bool chooseRenderer(Scaler scaler);
  void setFullScreen(bool on);
  void drawWithRenderer();
  void drawWithProcessor(const std::uint32_t* pixels, int width, int height,
                         const std::vector<support::Area>* changed);
  SDL_Texture* upscaledTexture(int width, int height);
  // Says "PROGRAM: what: SDL_GetError()" on standard error, the first time
  // only for each kind of failure (a bit of said_).
  void fail(unsigned kind, const char* what);

  std::string programName_;
  unsigned said_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null on the CPU path
  std::string title_;
  int eventDescriptor_ = -1;
  std::int64_t noteUntil_ = -1;  // the title shows a note until then
  std::string rendererName_;
  bool repaintAll_ = true;
  int rowsSent_ = 0;
  bool minimised_ = false;
  bool covered_ = false;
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
  int drawnWidth_ = 0;  // the picture drawn last
  int drawnHeight_ = 0;
  std::vector<std::uint32_t> converted_;  // for a surface not in 0x00RRGGBB words
  std::vector<SDL_Rect> sent_;
};

}  // namespace sdl
