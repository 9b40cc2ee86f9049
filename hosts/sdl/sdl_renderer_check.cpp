// The renderer check, in the X server or a child process (see sdl_renderer_check.h).
#include "hosts/sdl/sdl_renderer_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosts/sdl/sdl_renderer_child.h"
#include "hosts/sdl/sdl_x11.h"

namespace sdl {

namespace {

// Splits the child's line at its first space, so the name may hold spaces itself: "hardware opengl
// (X)" gives the kind "hardware" and the name "opengl (X)". Any kind other than "hardware" counts
// as software.
RendererVerdict askChild() {
  const ChildAnswer child = askRendererChild(SDL_GetCurrentVideoDriver());
  if (!child.failure.empty()) return {true, child.failure};
  const std::string& answer = child.text;
  const std::size_t space = answer.find(' ');
  const std::size_t end = answer.find('\n');
  // A child that failed or ran out of time leaves an empty text, which has neither mark and so
  // ends here as software.
  if (space == std::string::npos || end == std::string::npos) return {true, "no renderer (its check failed)"};
  const std::string kind = answer.substr(0, space);
  return {kind != "hardware", answer.substr(space + 1, end - space - 1)};
}

}  // namespace

bool softwareGl(const std::string& name) {
  std::string lower(name);
  // The unsigned char matters: std::tolower is undefined for the negative values a plain char can
  // hold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* software :
       {"llvmpipe", "softpipe", "software rasterizer", "swrast", "gdi generic", "basic render driver"}) {
    if (lower.find(software) != std::string::npos) return true;
  }
  return false;
}

std::string glRendererName() {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  if (SDL_GL_GetCurrentContext() == nullptr) return {};
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return {};
  const unsigned char* name = getString(kGlRenderer);
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

RendererVerdict checkRenderer(SDL_Window* window) {
  // Only a plain false settles it here; any other answer goes on to the child.
  if (x11::serverOffersGpu(window) == false) return {true, "no GPU on the X server"};
  return askChild();
}

bool rendererCheckRequested() {
  const char* value = std::getenv(kRendererCheckRequest);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

int answerRendererCheck() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  // Stays 1 until the line is written, so that a failure at any step before it makes the parent
  // drop the output.
  int code = 1;
  if (SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN)) {
    if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE)) {
      SDL_RendererInfo info{};
      SDL_GetRendererInfo(renderer, &info);
      std::string name = info.name != nullptr ? info.name : "";
      bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || name == "software";
      // A prefix match, so "opengles2" is asked for its GL name as well as "opengl".
      if (name.rfind("opengl", 0) == 0) {
        const std::string gl = glRendererName();
        if (!gl.empty()) name += " (" + gl + ")";
        software = software || softwareGl(gl);
      }
      const std::string device = deviceNames(renderer);
      if (!device.empty()) {
        name += " (" + device + ")";
        software = software || softwareGl(device);
      }
      std::printf("%s %s\n", software ? "software" : "hardware", name.c_str());
      // Standard output is a pipe here and so buffered in full; the flush sends the line before
      // the renderer is torn down.
      std::fflush(stdout);
      code = 0;
      SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(window);
  }
  SDL_Quit();
  return code;
}

}  // namespace sdl
