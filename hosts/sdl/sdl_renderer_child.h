// sdl_renderer_child.h - the renderer check's two sides that are each
// system's own (sdl_renderer_check.h): starting the child and reading its
// answer, and what the child asks besides SDL's renderer. The build takes
// sdl_renderer_child_posix.cpp (posix_spawn, a pipe) or
// sdl_renderer_child_windows.cpp (CreateProcess, a pipe).
#pragma once

#include <SDL.h>

#include <string>

namespace sdl {

inline constexpr const char* kRendererCheckRequest = "DEMOS_RENDERER_CHECK";

struct ChildAnswer {
  std::string text;     // what the child wrote, if it ended with 0 within kCheckSeconds; else empty
  std::string failure;  // non-empty: no child could be started, and why ("no renderer check (...)")
};

// This executable again, with DEMOS_RENDERER_CHECK=1 and SDL_VIDEODRIVER set
// to `videoDriver` (unset for null) in an environment otherwise this one's,
// its standard output read and its standard error and input the null
// device. A child still running after kCheckSeconds is ended.
ChildAnswer askRendererChild(const char* videoDriver);

// In the child: what else names the device `renderer` draws on, where SDL's
// name for it does not ("" where nothing does). POSIX: nothing, its
// renderers are GL's, named by glRendererName(). Windows: Direct3D 9's
// adapter and, from a context of its own, GL's renderer.
std::string deviceNames(SDL_Renderer* renderer);

}  // namespace sdl
