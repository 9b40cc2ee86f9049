// The desktop host's calls to Windows (see sdl_system.h).
#include "hosts/sdl/sdl_system.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "pc/run.h"

namespace sdl::system {

namespace {

std::atomic<bool> requested{false};

// Runs on a thread of its own that Windows starts for the console's event.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      requested = true;
      pc::requestBreak();
      return TRUE;
    default:
      return FALSE;
  }
}

bool leadsSomewhere(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Where the held messages are written until the run ends.
std::string heldPath;

}  // namespace

BreakRequests::BreakRequests() {
  requested = false;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

BreakRequests::~BreakRequests() { SetConsoleCtrlHandler(onConsoleEvent, FALSE); }

bool BreakRequests::pending() { return requested; }

HeldStandardError::HeldStandardError() = default;

void HeldStandardError::release(bool) {}

UserMessages::UserMessages(const char* title) : title_(title) {
  if (leadsSomewhere(STD_OUTPUT_HANDLE) || leadsSomewhere(STD_ERROR_HANDLE)) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
    return;
  }
  // Neither: both streams into one file, in the order they are written.
  char folder[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "msg", 0, path) == 0) return;
  if (std::freopen(path, "a", stdout) == nullptr || std::freopen(path, "a", stderr) == nullptr) {
    DeleteFileA(path);
    return;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  heldPath = path;
  held_ = true;
}

void UserMessages::finish(int code) {
  if (!held_) return;
  held_ = false;
  std::string text;
  if (std::FILE* file = std::fopen(heldPath.c_str(), "rb")) {
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
    std::fclose(file);
  }
  std::freopen("NUL", "w", stdout);
  std::freopen("NUL", "w", stderr);
  DeleteFileA(heldPath.c_str());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) return;
  const auto wide = [](const std::string& narrow) {
    std::wstring result(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, narrow.data(),
                                                                       static_cast<int>(narrow.size()), nullptr, 0)),
                        L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), result.data(),
                        static_cast<int>(result.size()));
    return result;
  };
  MessageBoxW(nullptr, wide(text).c_str(), wide(title_).c_str(),
              MB_OK | MB_SETFOREGROUND | (code == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
}

}  // namespace sdl::system
