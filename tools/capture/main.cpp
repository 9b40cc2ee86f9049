// capture - runs a demo on the headless machine and writes its frames as
// PNGs, an animated GIF or a video and its instruction screen as text
// (capture.h), or one frame explained step by step (explain_output.h).
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "support/command_line.h"
#include "tools/capture/arguments.h"
#include "tools/capture/capture.h"
#include "tools/capture/explain_output.h"

namespace {

void onSignal(int) { capture::interrupt(); }

}  // namespace

int main(int argc, char** argv) {
  // Installed as demos3d-capture, built as capture: it names itself as called.
  const std::string called = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
  capture::Parsed parsed =
      capture::parseArguments(support::argumentWords(argc, argv), called == "demos3d-capture" ? called : "capture");
  if (parsed.exit) return support::report(parsed);
  capture::Arguments& arguments = parsed.arguments;
  if (const std::optional<std::string> wrong = capture::loadKeysFile(arguments)) {
    std::cerr << arguments.name << ": " << *wrong << "\n";
    return 2;
  }
  // A break ends the program cleanly, so no temporary file is left behind.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  if (arguments.explainFrame >= 0) return capture::explain(arguments, std::cerr);
  return capture::run(arguments, std::cerr);
}
