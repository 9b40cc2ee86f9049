// The renderer check's child by CreateProcess, and what it asks of Direct3D
// and GL (see sdl_renderer_child.h).
#include "hosts/sdl/sdl_renderer_child.h"

#include <SDL_system.h>
#include <d3d9.h>
#include <windows.h>

#include <cwchar>
#include <string>

#include "hosts/sdl/sdl_renderer_check.h"

namespace sdl {

namespace {

constexpr DWORD kMicrosoft = 0x1414;  // the PCI vendor of the Basic Render Driver (WARP)

std::wstring wide(const char* narrow) {
  std::wstring result;
  for (; *narrow != '\0'; ++narrow) result += static_cast<wchar_t>(static_cast<unsigned char>(*narrow));
  return result;
}

bool named(const wchar_t* variable, const std::wstring& name) {
  return _wcsnicmp(variable, name.c_str(), name.size()) == 0 && variable[name.size()] == L'=';
}

// This process's environment without the two variables the check sets, then
// with them: one NUL after each, two at the end.
std::wstring childEnvironment(const char* videoDriver) {
  const std::wstring request = wide(kRendererCheckRequest);
  std::wstring block;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* variable = strings; *variable != L'\0'; variable += std::wcslen(variable) + 1) {
      if (named(variable, L"SDL_VIDEODRIVER") || named(variable, request)) continue;
      block.append(variable).push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
  }
  block.append(request + L"=1").push_back(L'\0');
  if (videoDriver != nullptr) block.append(L"SDL_VIDEODRIVER=" + wide(videoDriver)).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

HANDLE nullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

ChildAnswer askRendererChild(const char* videoDriver) {
  wchar_t executable[32768];
  const DWORD length = GetModuleFileNameW(nullptr, executable, 32768);
  if (length == 0 || length >= 32768) return {{}, "no renderer check (no executable's name)"};
  // The answer comes through a pipe whose reading end stays here; the child
  // inherits its writing end and the null device for its other streams.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (CreatePipe(&reading, &writing, &inherited, 0) == 0) return {{}, "no renderer check (no pipe)"};
  SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
  const HANDLE input = nullDevice(GENERIC_READ);
  const HANDLE error = nullDevice(GENERIC_WRITE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = writing;
  startup.hStdError = error;
  std::wstring environment = childEnvironment(videoDriver);
  wchar_t commandLine[] = L"renderer-check";
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(executable, commandLine, nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                      environment.data(), nullptr, &startup, &child);
  CloseHandle(writing);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (error != INVALID_HANDLE_VALUE) CloseHandle(error);
  if (started == 0) {
    CloseHandle(reading);
    return {{}, "no renderer check (cannot start it)"};
  }
  // Its answer is one short line, which the pipe holds until the child has
  // ended: read once it has.
  DWORD code = 1;
  if (WaitForSingleObject(child.hProcess, static_cast<DWORD>(kCheckSeconds) * 1000) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, INFINITE);
  } else {
    GetExitCodeProcess(child.hProcess, &code);
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  std::string answer;
  char buffer[256];
  DWORD count = 0;
  while (ReadFile(reading, buffer, sizeof buffer, &count, nullptr) != 0 && count > 0) answer.append(buffer, count);
  CloseHandle(reading);
  return {code == 0 ? answer : std::string(), {}};
}

std::string deviceNames(SDL_Renderer* renderer) {
  std::string names;
  if (IDirect3DDevice9* device = SDL_RenderGetD3D9Device(renderer)) {
    D3DDEVICE_CREATION_PARAMETERS created{};
    IDirect3D9* direct3d = nullptr;
    if (device->GetCreationParameters(&created) == D3D_OK && device->GetDirect3D(&direct3d) == D3D_OK) {
      D3DADAPTER_IDENTIFIER9 adapter{};
      if (direct3d->GetAdapterIdentifier(created.AdapterOrdinal, 0, &adapter) == D3D_OK) {
        names = adapter.Description;
        if (adapter.VendorId == kMicrosoft && !softwareGl(names)) names += " (Microsoft Basic Render Driver)";
      }
      direct3d->Release();
    }
    device->Release();
  }
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (window != nullptr) {
    if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
      const std::string gl = glRendererName();
      if (!gl.empty()) names += (names.empty() ? "GL: " : "; GL: ") + gl;
      SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
  }
  return names;
}

}  // namespace sdl
