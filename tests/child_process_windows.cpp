// A child process by CreateProcess (see child_process.h): the command line
// quoted as the C library's start-up splits it again.
#include "tests/child_process.h"

#include <windows.h>

namespace testing_support {

namespace {

// One argument as the C run time reads it back: quoted, with the
// backslashes before a quote (and before the closing one) doubled.
std::string quoted(const std::string& argument) {
  // The quotes are put on unconditionally, so an empty argument still reaches the child, as "".
  std::string result = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows whether they count double: a\"b has
    // one before the quote, so three are written and then the quote, while those in C:\x stay
    // single.
    result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, '\\');
  return result + "\"";
}

// The TRUE lets the child inherit the handle, which CreateProcessA must also allow by its own
// flag. Failure gives INVALID_HANDLE_VALUE, not null.
HANDLE inheritable(const std::string& path) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int runToEnd(const std::string& program, const std::vector<std::string>& arguments, const std::string& errorPath,
             const std::string& outputPath, std::string& why) {
  // The program comes first because the child takes its argv[0] from this line. The string is not
  // const, as CreateProcessA wants a writable buffer.
  std::string commandLine = quoted(program);
  for (const std::string& argument : arguments) {
    commandLine += ' ';
    commandLine += quoted(argument);
  }
  int status = -1;
  const HANDLE error = inheritable(errorPath);
  const HANDLE output = inheritable(outputPath);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // STARTF_USESTDHANDLES covers all three streams, so the input has to be filled in too; the child
  // shares this process's.
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION started{};
  if (error == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
    why = "cannot open " + errorPath + " or " + outputPath + ": error " + std::to_string(GetLastError());
  } else if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup, &started) == 0) {
    why = "cannot start " + program + ": error " + std::to_string(GetLastError());
  } else {
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    // If the code can't be read, status keeps its -1.
    if (GetExitCodeProcess(started.hProcess, &code) != 0) status = static_cast<int>(code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
  }
  // Closed on every path: while a handle opened without FILE_SHARE_DELETE remains, Windows refuses
  // to delete the file.
  if (error != INVALID_HANDLE_VALUE) CloseHandle(error);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  return status;
}

}  // namespace testing_support
