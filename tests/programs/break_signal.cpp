// A program that gets SIGINT while it draws, run as a whole process: the
// handler only requests the break, and the next console call ends the run
// with exit code 255, printing nothing.
#include <csignal>
#include <cstdio>

#include "mode13/mode13.h"
#include "hosts/headless/headless.h"
#include "pc/pc.h"
#include "pc/run.h"

namespace {

void onInterrupt(int) { pc::requestBreak(); }

void mainRoutine() {
  pc::consoleReadKey();
  mode13::enterGraphics();
  std::raise(SIGINT);
  mode13::waitRetrace();           // not a console call: the program goes on
  pc::consoleKeyPressed();   // ends here
  std::fprintf(stderr, "break_signal: the break did not end the program\n");
}

}  // namespace

int main() {
  std::signal(SIGINT, onInterrupt);
  const headless::Result result =
      headless::run({"break_signal", mode13::buildRowOffsets, mainRoutine}, {});
  if (result.finalMode != pc::kModeGraphics) {
    std::fprintf(stderr, "break_signal: the screen did not stay in mode 13h\n");
    return 1;
  }
  return result.exitCode;
}
