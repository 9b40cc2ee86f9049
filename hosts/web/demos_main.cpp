// The site's program: both demos in one module, the page picking one by name.
//
//   Module.ccall('demos_run', 'number', ['string', 'string'], ['flat_demo', keyScript], {async: true})
//       .then((exitCode) => ...);    // keyScript: '' for none, else the text of one to replay
#include <emscripten.h>

#include <cstdio>
#include <cstring>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "platform/web/web_host.h"

namespace {

constexpr int kNoSuchProgram = 2;
constexpr const platform::Program* kPrograms[] = {&distance_demo::program, &flat_demo::program};

}  // namespace

// Runs the named program on the page's PC, replaying `keyScript` unless it
// is empty, and gives its exit code.
extern "C" EMSCRIPTEN_KEEPALIVE int demos_run(const char* name, const char* keyScript) {
  for (const platform::Program* program : kPrograms) {
    if (std::strcmp(program->name, name) == 0) return platform::web::run(*program, keyScript);
  }
  std::fprintf(stderr, "demos: no program named '%s'\n", name);
  return kNoSuchProgram;
}
