// capture - runs a demo on the headless machine and writes its frames as
// PNGs or an animated GIF and its instruction screen as text (capture.h).
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/version.h"
#include "tools/capture/arguments.h"
#include "tools/capture/capture.h"

namespace {

void onSignal(int) { capture::interrupt(); }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  const capture::Parsed parsed = capture::parseArguments(words);
  if (!parsed.ok) {
    std::cerr << "capture: " << parsed.error << "\n" << capture::kUsage << "\n";
    return 2;
  }
  if (parsed.arguments.help) {
    std::cout << capture::kUsage << "\n";
    return 0;
  }
  if (parsed.arguments.version) {
    std::cout << "capture " << support::kVersion << "\n";
    return 0;
  }
  capture::Arguments arguments = parsed.arguments;
  if (const std::optional<std::string> wrong = capture::loadKeysFile(arguments)) {
    std::cerr << "capture: " << *wrong << "\n";
    return 2;
  }
  // A break ends the program cleanly, so no temporary file is left behind.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  return capture::run(arguments, std::cerr);
}
