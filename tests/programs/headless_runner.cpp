// headless_runner - one run of a demo on the headless machine, as a process
// of its own, for tests that need a real exit code, real standard output and
// real signals.
//
//   headless_runner PROGRAM [--refuse-heap] [--last-frame N] [--frame-limit N] [--announce-frame N]
//
// PROGRAM is one of programs/programs.h. The start key is ENTER. --last-frame
// types ESC after frame N; the run is stopped once --frame-limit frames have
// been shown (by default 1,000 after frame N, or 1,000,000 without
// --last-frame). --refuse-heap makes the heap
// refuse every request. --announce-frame writes "frame N" to standard error
// once frame N has been shown, so a test knows the program is in its frame
// loop, and then holds the run until SIGINT or SIGTERM comes (at most
// kSignalWaitSeconds), so the frame the break meets is known. SIGINT and
// SIGTERM request a break, as Ctrl-Break does.
//
// Standard output is the program's own (the run-time error report). The exit
// status is the program's exit code, or 124 when the run stalled (passed the
// frame limit or waited for a key nobody types), or 2 for a bad command line.
// Last, standard error gets one line "exit CODE mode MM frames N" (MM the
// video mode in hex), then the final text screen's non-blank rows.
#include <poll.h>
#include <signal.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "hosts/headless/headless.h"
#include "pc/run.h"
#include "programs/programs.h"

namespace {

constexpr int kStalledStatus = 124;
constexpr int kUsageStatus = 2;
constexpr int kSignalWaitSeconds = 60;

volatile std::sig_atomic_t signalled = 0;

void onSignal(int) {
  signalled = 1;
  pc::requestBreak();
}

// Waits for SIGINT or SIGTERM, which `blocked` has held back until now.
void awaitSignal(const sigset_t& unblocked) {
  timespec left{kSignalWaitSeconds, 0};
  while (signalled == 0) {
    // ppoll lets the signals in only while it waits, so none slips past between the test and the wait.
    if (ppoll(nullptr, 0, &left, &unblocked) == 0) {
      std::fprintf(stderr, "no signal within %d s\n", kSignalWaitSeconds);
      return;
    }
  }
}

bool parseNumber(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

int usage() {
  std::fprintf(stderr,
               "usage: headless_runner PROGRAM [--refuse-heap] [--last-frame N] [--frame-limit N] "
               "[--announce-frame N] (PROGRAM: %s)\n",
               programs::names().c_str());
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view name = argv[1];
  const pc::Program* program = programs::find(name);
  if (program == nullptr) return usage();

  headless::Options options;
  int announceFrame = -1;
  for (int i = 2; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--refuse-heap") {
      options.refuseHeap = true;
    } else if ((word == "--last-frame" || word == "--frame-limit" || word == "--announce-frame") && i + 1 < argc) {
      int value = 0;
      if (!parseNumber(argv[++i], value) || value < 0) return usage();
      (word == "--last-frame" ? options.lastFrame : word == "--frame-limit" ? options.frameLimit : announceFrame) = value;
    } else {
      return usage();
    }
  }
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  sigset_t unblocked;
  sigprocmask(SIG_SETMASK, nullptr, &unblocked);
  if (announceFrame >= 0) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
  }
  options.onFrame = [announceFrame, &unblocked](const headless::Frame& frame) {
    if (frame.number == announceFrame) {
      std::fprintf(stderr, "frame %d\n", frame.number);
      std::fflush(stderr);
      awaitSignal(unblocked);
    }
  };

  const headless::Result result = headless::run(*program, options);
  std::fflush(stdout);
  std::fprintf(stderr, "exit %d mode %02X frames %d\n", result.exitCode, static_cast<unsigned>(result.finalMode),
               result.frames);
  for (const std::string& line : headless::textLines(result.finalScreen)) {
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
  }
  return result.stalled ? kStalledStatus : result.exitCode;
}
