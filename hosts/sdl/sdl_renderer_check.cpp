// The renderer check, in the X server or a child process (see sdl_renderer_check.h).
#include "hosts/sdl/sdl_renderer_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "hosts/sdl/sdl_x11.h"

extern char** environ;

namespace sdl {

namespace {

constexpr const char* kRequest = "DEMOS_RENDERER_CHECK";

// The child's answer, read until it ends or the time is up.
std::string childAnswer(int fd, pid_t child) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCheckSeconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      answer.clear();
      break;
    }
    pollfd wanted{fd, POLLIN, 0};
    const int ready = poll(&wanted, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the time is checked above
    char buffer[256];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(count));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return answer;
}

RendererVerdict askChild() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {true, "no renderer check (no pipe)"};
  // The child inherits everything but its standard streams: the answer on
  // its output, nothing of what its drivers say.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    if (text.rfind("SDL_VIDEODRIVER=", 0) == 0 || text.rfind(std::string(kRequest) + "=", 0) == 0) continue;
    variables.emplace_back(text);
  }
  variables.push_back(std::string(kRequest) + "=1");
  if (const char* driver = SDL_GetCurrentVideoDriver()) variables.push_back(std::string("SDL_VIDEODRIVER=") + driver);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  char name[] = "renderer-check";
  char* arguments[] = {name, nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t child = -1;
  const int failed = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (failed != 0) {
    close(ends[0]);
    return {true, "no renderer check (cannot start it)"};
  }
  const std::string answer = childAnswer(ends[0], child);
  close(ends[0]);
  const std::size_t space = answer.find(' ');
  const std::size_t end = answer.find('\n');
  if (space == std::string::npos || end == std::string::npos) return {true, "no renderer (its check failed)"};
  const std::string kind = answer.substr(0, space);
  return {kind != "hardware", answer.substr(space + 1, end - space - 1)};
}

}  // namespace

bool softwareGl(const std::string& name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* software : {"llvmpipe", "softpipe", "software rasterizer", "swrast"}) {
    if (lower.find(software) != std::string::npos) return true;
  }
  return false;
}

std::string glRendererName() {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  if (SDL_GL_GetCurrentContext() == nullptr) return {};
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return {};
  const unsigned char* name = getString(kGlRenderer);
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

RendererVerdict checkRenderer(SDL_Window* window) {
  if (x11::serverOffersGpu(window) == false) return {true, "no GPU on the X server"};
  return askChild();
}

bool rendererCheckRequested() {
  const char* value = std::getenv(kRequest);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

int answerRendererCheck() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  int code = 1;
  if (SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN)) {
    if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE)) {
      SDL_RendererInfo info{};
      SDL_GetRendererInfo(renderer, &info);
      std::string name = info.name != nullptr ? info.name : "";
      bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || name == "software";
      if (name.rfind("opengl", 0) == 0) {
        const std::string gl = glRendererName();
        if (!gl.empty()) name += " (" + gl + ")";
        software = software || softwareGl(gl);
      }
      std::printf("%s %s\n", software ? "software" : "hardware", name.c_str());
      std::fflush(stdout);
      code = 0;
      SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(window);
  }
  SDL_Quit();
  return code;
}

}  // namespace sdl
