// The desktop host's calls to Windows (see sdl_system.h).
#include "hosts/sdl/sdl_system.h"

#include <SDL.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "pc/run.h"

namespace sdl::system {

namespace {

std::atomic<bool> requested{false};
// Set with each request from the console, so a wait for the window's
// messages (awaitWindow) ends at once.
HANDLE wake = nullptr;

// Runs on a thread of its own that Windows starts for the console's event.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      requested = true;
      pc::requestBreak();
      if (wake != nullptr) SetEvent(wake);
      return TRUE;
    default:
      return FALSE;
  }
}

// Ctrl+Break comes as VK_CANCEL, which SDL names after the key that shares
// its scan code (Scroll Lock, or under Wine Num Lock): it is caught here,
// before SDL translates it.
void SDLCALL onWindowsMessage(void*, void*, unsigned int message, Uint64 key, Sint64) {
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && key == VK_CANCEL) {
    requested = true;
    pc::requestBreak();
  }
}

bool leadsSomewhere(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

std::wstring wide(const std::string& narrow) {
  std::wstring result(static_cast<std::size_t>(
                          MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0)),
                      L'\0');
  MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), result.data(),
                      static_cast<int>(result.size()));
  return result;
}

// This program again, as a child whose standard output and error are one
// temporary file; then what it wrote, in a message box, and its exit code.
// (The C library's streams of a process started without any cannot be
// pointed at a file afterwards everywhere: Wine's refuse it.)
[[noreturn]] void runAgainAndShow(const char* title) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"msg", 0, path) == 0) ExitProcess(1);
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  wchar_t executable[32768];
  const DWORD named = GetModuleFileNameW(nullptr, executable, 32768);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = file;
  PROCESS_INFORMATION child{};
  DWORD code = 1;
  // The child may take the foreground, as the program started by the user would.
  AllowSetForegroundWindow(ASFW_ANY);
  if (file != INVALID_HANDLE_VALUE && named > 0 && named < 32768 &&
      CreateProcessW(executable, GetCommandLineW(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  std::string text;
  if (std::FILE* written = _wfopen(path, L"rb")) {
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, written)) > 0) text.append(buffer, count);
    std::fclose(written);
  }
  DeleteFileW(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) {
    MessageBoxW(nullptr, wide(text).c_str(), wide(title).c_str(),
                MB_OK | MB_SETFOREGROUND | (code == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
  }
  ExitProcess(code);
}

}  // namespace

BreakRequests::BreakRequests() {
  requested = false;
  wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  SDL_SetWindowsMessageHook(onWindowsMessage, nullptr);
}

BreakRequests::~BreakRequests() {
  SDL_SetWindowsMessageHook(nullptr, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  if (wake != nullptr) CloseHandle(wake);
  wake = nullptr;
}

bool BreakRequests::pending() { return requested; }

Woken awaitWindow(const Screen&, int milliseconds) {
  // MWMO_INPUTAVAILABLE: messages already in the queue count too, not only
  // those that came since it was last looked at (SDL may leave some there).
  const DWORD count = wake != nullptr ? 1 : 0;
  const DWORD woken = MsgWaitForMultipleObjectsEx(count, count != 0 ? &wake : nullptr, static_cast<DWORD>(milliseconds),
                                                  QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (woken == WAIT_FAILED) return Woken::kCannotWait;
  return woken == WAIT_TIMEOUT ? Woken::kTimedOut : Woken::kEarly;
}

WindowFrame windowFrame(SDL_Window* window) {
  WindowFrame frame;
  if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) return {};
  return frame;
}

HeldStandardError::HeldStandardError() = default;

void HeldStandardError::release(bool) {}

void connectUserMessages(const char* title) {
  if (leadsSomewhere(STD_OUTPUT_HANDLE) || leadsSomewhere(STD_ERROR_HANDLE)) return;
  // Windows' C library reopens the streams of a GUI program onto the console
  // it attached to; one that cannot has its messages shown in the box.
  if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
    if (std::freopen("CONOUT$", "w", stdout) != nullptr && std::freopen("CONOUT$", "w", stderr) != nullptr) return;
    FreeConsole();
  }
  runAgainAndShow(title);
}

}  // namespace sdl::system
