// start_detached - starts a program as Explorer does: no console, and no
// standard input, output or error. Waits for it and ends with its exit code.
//
//   start_detached PROGRAM.exe [arguments]
//
// Itself a GUI executable, so it has no console for the program to attach to.
#include <windows.h>

#include <string>

namespace {

// An argument as the C run time reads it back (see tests/child_process_windows.cpp).
std::wstring quoted(const std::wstring& argument) {
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, L'\\');
  return result + L"\"";
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr || count < 2) return 125;
  std::wstring commandLine;
  for (int i = 1; i < count; ++i) commandLine += (i > 1 ? L" " : L"") + quoted(words[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // and all three null
  PROCESS_INFORMATION started{};
  if (CreateProcessW(words[1], commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                     &startup, &started) == 0) {
    return 126;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 127;
  GetExitCodeProcess(started.hProcess, &code);
  return static_cast<int>(code);
}
