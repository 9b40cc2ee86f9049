// The run time: start-up check, runs, program exit and the run-time error report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "coprocessor/extended.h"
#include "pc/code_place.h"
#include "pc/core.h"
#include "pc/pc.h"
#include "pc/run.h"

namespace pc {

namespace {

using coprocessor::Extended;

// The host of calls made outside a run: its clock stands still and nothing is shown.
class IdleHost final : public Host {
 public:
  std::int64_t now() override { return 0; }
  void sleepUntil(std::int64_t) override {}
  void waitForKey(std::int64_t) override {}
  void pollInput() override {}
  void present(std::int64_t) override {}
};

IdleHost idleHost;
Host* currentHost = nullptr;

// The numbers the system computes with: IEEE doubles, and an extended type
// with the coprocessor's 64-bit significand and exponent range, whether the
// machine has it or the portable arithmetic gives it. Checked by computing,
// so a build whose extended values are really doubles is caught too.
bool numbersAsRequired() {
  if (!std::numeric_limits<double>::is_iec559 || std::numeric_limits<double>::digits != 53) return false;
  volatile double one = 1.0;
  volatile double lastBit = 0x1p-63;  // the lowest bit of a 64-bit significand at 1
  volatile double beyond = 0x1p-64;   // half of it: a tie, rounded to the even 1
  volatile double huge = 0x1p1000;    // its square lies far beyond the doubles
  const Extended withLastBit = Extended(one) + lastBit;
  const Extended withBeyond = Extended(one) + beyond;
  const Extended square = Extended(huge) * huge;
  const double doubleWithLastBit = one + 0x1p-52;
  return withLastBit != Extended(one) && withBeyond == Extended(one) && square / huge == Extended(huge) &&
         doubleWithLastBit != 1.0;
}

}  // namespace

namespace core {

Host& host() { return currentHost != nullptr ? *currentHost : idleHost; }

bool runActive() { return currentHost != nullptr; }

[[noreturn]] void runtimeErrorAt(int code, const void* place) {
  const std::uint32_t offset = placeInImage(place);
  std::printf("Runtime error %03d at %04X:%04X.\n", code, static_cast<unsigned>(offset >> 16 & 0xFFFF),
              static_cast<unsigned>(offset & 0xFFFF));
  std::fflush(stdout);
  exitProgram(code);
}

}  // namespace core

[[gnu::noinline]] void runtimeError(int code) { core::runtimeErrorAt(code, __builtin_return_address(0)); }

void exitProgram(int code) {
  if (!core::runActive()) {
    // Nothing to unwind to: end the process as the program would have.
    std::fflush(stdout);
    std::exit(code);
  }
  throw core::ProgramExit{code};
}

int runProgram(Host& host, const Program& program) {
  if (!numbersAsRequired()) {
    std::printf("Numeric co-processor required\n");
    std::fflush(stdout);
    return 255;
  }

  // A fresh machine for every run: text mode 3 cleared, keyboard empty, no
  // break pending, heap empty. The refusal switch is the host's and stays.
  core::resetAdapter();
  core::resetKeyboard();
  core::resetConsole();
  core::resetHeap();

  // Whatever way the run ends, the host is released and the blocks are given back.
  struct RunScope {
    explicit RunScope(Host& host) { currentHost = &host; }
    ~RunScope() {
      currentHost = nullptr;
      core::resetHeap();
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
  } scope(host);

  try {
    if (program.startUp != nullptr) program.startUp();
    if (program.mainRoutine != nullptr) program.mainRoutine();
    return 0;
  } catch (const core::ProgramExit& exit) {
    std::fflush(stdout);
    return exit.code;
  }
}

}  // namespace pc
