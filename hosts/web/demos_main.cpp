// The site's program: both demos in one module, the page picking one by name.
//
//   Module.ccall('demos_run', 'number', ['string', 'string'], ['flat_demo', replayLink], {async: true})
//       .then((exitCode) => ...);    // replayLink: '' for none, else the address after '#replay='
//   Module.ccall('demos_video', 'number', ['string', 'string', 'number', 'number'],
//                ['flat_demo', keyScript, 1280, 960], {async: true})   // its frames to Module.pc.videoFrame
#include <emscripten.h>

#include <cstdio>

#include "hosts/web/web_host.h"
#include "programs/programs.h"

namespace {

constexpr int kNoSuchProgram = 2;

}  // namespace

// Runs the named program on the page's PC, replaying the key script
// `replayLink` carries (percent-encoded, replay/replay_link.h) unless it is
// empty, and gives its exit code.
extern "C" EMSCRIPTEN_KEEPALIVE int demos_run(const char* name, const char* replayLink) {
  if (const pc::Program* program = programs::find(name)) return web::run(*program, replayLink);
  std::fprintf(stderr, "demos: no program named '%s'\n", name);
  return kNoSuchProgram;
}

// Runs the named program again on the recorded `keyScript`, its frames, at
// width x height, to the page's video (web_host.h), and gives its exit code.
extern "C" EMSCRIPTEN_KEEPALIVE int demos_video(const char* name, const char* keyScript, int width, int height) {
  if (const pc::Program* program = programs::find(name)) return web::replayForVideo(*program, keyScript, width, height);
  std::fprintf(stderr, "demos: no program named '%s'\n", name);
  return kNoSuchProgram;
}
