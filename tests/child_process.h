// child_process.h - a program run to its end as a process of its own, its
// standard output (byte for byte) and standard error kept, for the tests of
// whole executables. One file per system: child_process_posix.cpp
// (posix_spawnp), child_process_windows.cpp (CreateProcess).
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ChildProcess {
  int status = -1;  // exit code, or -1 when it did not exit normally or could not start (standardError then begins with why, on POSIX)
  std::string standardError;
  std::string standardOutput;  // as written, no line end translated
};

// Runs `program` with `arguments` (its own name not among them) and waits for
// its end. A bare name is looked for on PATH on POSIX; on Windows `program`
// is the executable's path.
ChildProcess runChild(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace testing_support
