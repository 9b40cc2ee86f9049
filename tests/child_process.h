// child_process.h - a program run to its end as a process of its own, its
// standard output (byte for byte) and standard error kept, for the tests of
// whole executables. child_process.cpp keeps the two in files and reads them
// back; starting the process and waiting for it is each system's own:
// child_process_posix.cpp (posix_spawnp), child_process_windows.cpp
// (CreateProcess).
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

// The system's part of runChild: runs `program` with its standard error and
// output going to the files at those paths, waits for its end and gives its
// exit code; -1 when it did not exit normally or could not start, with why
// in `why`.
int runToEnd(const std::string& program, const std::vector<std::string>& arguments, const std::string& errorPath,
             const std::string& outputPath, std::string& why);

}  // namespace testing_support
