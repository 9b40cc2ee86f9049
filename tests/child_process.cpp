// A child process's output kept in files of a scratch folder and read back
// (see child_process.h).
#include "tests/child_process.h"

#include <fstream>
#include <ios>
#include <sstream>

#include "tests/temporary_directory.h"

namespace testing_support {

namespace {

std::string contents(const std::string& path, std::ios::openmode mode) {
  std::ifstream file(path, mode);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

ChildProcess runChild(const std::string& program, const std::vector<std::string>& arguments) {
  const TemporaryDirectory scratch;
  const std::string errorPath = scratch / "stderr";
  const std::string outputPath = scratch / "stdout";
  ChildProcess process;
  std::string why;
  process.status = runToEnd(program, arguments, errorPath, outputPath, why);
  // Standard error as text (a Windows line end read as '\n'), standard output as written.
  process.standardError = why + contents(errorPath, std::ios::in);
  process.standardOutput = contents(outputPath, std::ios::in | std::ios::binary);
  return process;
}

}  // namespace testing_support
