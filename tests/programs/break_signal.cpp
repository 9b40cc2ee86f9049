// A program that gets SIGINT while it draws, run as a whole process: the
// handler only requests the break, and the next console call ends the run
// with exit code 255, printing nothing.
#include <csignal>
#include <cstdio>

#include "mode13/mode13.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/run.h"

namespace {

void onInterrupt(int) { platform::requestBreak(); }

void mainRoutine() {
  platform::consoleReadKey();
  mode13::enterGraphics();
  std::raise(SIGINT);
  mode13::waitRetrace();           // not a console call: the program goes on
  platform::consoleKeyPressed();   // ends here
  std::fprintf(stderr, "break_signal: the break did not end the program\n");
}

}  // namespace

int main() {
  std::signal(SIGINT, onInterrupt);
  const platform::headless::Result result =
      platform::headless::run({"break_signal", mode13::buildRowOffsets, mainRoutine}, {});
  if (result.finalMode != platform::kModeGraphics) {
    std::fprintf(stderr, "break_signal: the screen did not stay in mode 13h\n");
    return 1;
  }
  return result.exitCode;
}
