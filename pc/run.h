// run.h - starting a program on the PC and ending it.
//
//   const pc::Program program{"distance_demo", startModules, mainRoutine};
//   int code = pc::runProgram(host, program);
//
// runProgram runs the run time's own start-up (a real check of the number
// formats the system relies on: IEEE doubles and extended values with a 64-bit
// significand, native or portable; without them "Numeric co-processor
// required" and exit code 255),
// then program.startUp (the modules' start-up, which calls startConsole in its
// place), then program.mainRoutine. It returns the exit code: 0 when the main
// routine returns, or the code given to exitProgram / runtimeError, or 255
// after a break. It may be called again for another run in the same process:
// each run starts on a fresh machine (text mode 3 cleared, keyboard empty, no
// break pending, heap empty) and the host serves the whole run. Outside a run
// calls to the PC see a host whose clock stands still, and exitProgram ends
// the process.
#pragma once

#include "pc/host.h"

namespace pc {

struct Program {
  const char* name;      // the executable's name: window title, error lines
  void (*startUp)();     // module start-up, in the program's order
  void (*mainRoutine)(); // the program's main routine
};

int runProgram(Host& host, const Program& program);

// Async-signal-safe: the next console call ends the program with exit code 255.
void requestBreak();

}  // namespace pc
