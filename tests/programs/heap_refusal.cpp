// A program whose page the heap refuses, run as a whole process on the
// headless machine: its standard output must be the run-time error report
// alone and its exit code 203, with the screen still in text mode.
#include <cstdio>

#include "mode13/mode13.h"
#include "hosts/headless/headless.h"
#include "pc/pc.h"

namespace {

void startUp() {
  mode13::buildRowOffsets();
  pc::startConsole();
}

void mainRoutine() {
  pc::consoleClear();
  pc::consoleWriteLine("Presiona una tecla para empezar...");
  pc::consoleReadKey();
  mode13::PageHandle handle = nullptr;
  mode13::PageBase base = nullptr;
  mode13::allocPage(handle, base);
  mode13::enterGraphics();  // never reached
}

}  // namespace

int main() {
  headless::Options options;
  options.refuseHeap = true;
  const headless::Result result = headless::run({"heap_refusal", startUp, mainRoutine}, options);
  if (result.finalMode != pc::kModeText) {
    std::fprintf(stderr, "heap_refusal: the screen left text mode (mode %02Xh)\n", result.finalMode);
    return 1;
  }
  return result.exitCode;
}
