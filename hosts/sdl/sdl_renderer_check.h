// sdl_renderer_check.h - whether SDL's renderer would run on a GPU, found out
// without keeping a GPU's driver in this process.
//
// Making a GL renderer to read its name loads Mesa for good: its libraries
// and llvmpipe's threads stay after the renderer is destroyed (about 75 MB
// and 30 threads on a machine without a GPU). So the question is asked
// where it costs nothing afterwards:
//   - on X11, the X server first: a server that offers neither DRI3 nor
//     DRI2 has no GPU to hand a client (Xvfb, Xvnc, xrdp's server), and GL
//     there is software;
//   - otherwise a short-lived child, this same executable started again with
//     DEMOS_RENDERER_CHECK=1 on the same video driver, makes the renderer,
//     prints its name and ends. A child that crashes, says nothing or takes
//     longer than kCheckSeconds counts as software: the CPU's path is the one
//     that always works.
// On Windows there is no server to ask, so the child always answers
// (started by CreateProcess): its Direct3D renderer is software where its
// adapter is Microsoft's Basic Render Driver or GL's renderer in the same
// child is a software rasterizer (GDI Generic; under Wine, whose Direct3D is
// drawn by GL and whose adapter bears a GPU's name whatever draws it, Mesa's).
//
//   if (rendererCheckRequested()) return answerRendererCheck();  // first thing in main's run
//   const RendererVerdict verdict = checkRenderer(window);
//   if (verdict.software) ...use the CPU scaler...
#pragma once

#include <SDL.h>

#include <string>

namespace sdl {

struct RendererVerdict {
  bool software = true;
  std::string name;  // the renderer's name ("opengl (llvmpipe ...)"), or why it was not asked
};

inline constexpr int kCheckSeconds = 10;

// Decides for `window`, which SDL's video has opened.
RendererVerdict checkRenderer(SDL_Window* window);

// The child's side: true when this process was started to answer the check.
bool rendererCheckRequested();
// Makes the renderer, writes "software NAME" or "hardware NAME" on standard
// output and returns the exit code (0 when it answered).
int answerRendererCheck();

// The rasterizers that run on the CPU, by the names they give: Mesa's GL
// renderers, and on Windows GL's GDI Generic and Direct3D's Basic Render Driver.
bool softwareGl(const std::string& name);

// The GL renderer's own name ("llvmpipe (LLVM 15.0.6, 256 bits)"), for a
// renderer on GL whose context is current; empty otherwise.
std::string glRendererName();

}  // namespace sdl
