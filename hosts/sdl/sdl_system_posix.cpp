// The desktop host's calls to a POSIX system (see sdl_system.h).
#include "hosts/sdl/sdl_system.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "pc/run.h"

namespace sdl::system {

namespace {

// The handler sets it and pending() reads it: a sig_atomic_t is what a handler may store to while
// the interrupted code goes on using it.
volatile std::sig_atomic_t signalled = 0;

void onSignal(int) {
  signalled = 1;
  pc::requestBreak();
}

// One set for the process, filled by the constructor and put back by the destructor. Two
// BreakRequests must not overlap: the second would save onSignal as the previous handler, and the
// original would be lost.
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};
struct sigaction previousHangUp {};
struct sigaction previousPipe {};

}  // namespace

BreakRequests::BreakRequests() {
  // Cleared before the handlers go in, so a signal that comes during the rest of the constructor
  // still counts.
  signalled = 0;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousInterrupt);
  sigaction(SIGTERM, &action, &previousTerminate);
  sigaction(SIGHUP, &action, &previousHangUp);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe);
}

BreakRequests::~BreakRequests() {
  sigaction(SIGINT, &previousInterrupt, nullptr);
  sigaction(SIGTERM, &previousTerminate, nullptr);
  sigaction(SIGHUP, &previousHangUp, nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
}

bool BreakRequests::pending() { return signalled != 0; }

Woken awaitWindow(const Screen& screen, int milliseconds) {
  const int descriptor = screen.eventDescriptor();
  if (descriptor < 0) return Woken::kCannotWait;
  pollfd ready{descriptor, POLLIN, 0};
  // poll gives 0 only when the time ran out; a signal makes it -1, which counts as early too.
  return poll(&ready, 1, milliseconds) != 0 ? Woken::kEarly : Woken::kTimedOut;  // events, or a signal
}

WindowFrame windowFrame(SDL_Window*) { return {}; }

HeldStandardError::HeldStandardError() {
  // Text buffered earlier goes to the real standard error, not into the held file.
  std::fflush(stderr);
  std::FILE* held = std::tmpfile();
  held_ = held;
  saved_ = held != nullptr ? dup(STDERR_FILENO) : -1;
  // With no temporary file or no duplicate, saved_ is -1 and standard error stays where it was.
  if (saved_ >= 0) dup2(fileno(held), STDERR_FILENO);
}

void HeldStandardError::release(bool passOn) {
  auto* held = static_cast<std::FILE*>(held_);
  if (saved_ >= 0) {
    // Flushed while the descriptor still leads to the held file, or held text would slip out
    // afterwards.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    // The destructor calls release again; -1 here and null below make that second call do nothing.
    saved_ = -1;
    if (passOn) {
      std::rewind(held);
      char buffer[4096];
      std::size_t count = 0;
      while ((count = std::fread(buffer, 1, sizeof buffer, held)) > 0) std::fwrite(buffer, 1, count, stderr);
      std::fflush(stderr);
    }
  }
  if (held != nullptr) std::fclose(held);
  held_ = nullptr;
}

void connectUserMessages(const char*) {}

}  // namespace sdl::system
