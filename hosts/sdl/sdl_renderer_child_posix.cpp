// The renderer check's child by posix_spawn (see sdl_renderer_child.h).
#include "hosts/sdl/sdl_renderer_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <vector>

#include "hosts/sdl/sdl_renderer_check.h"

extern char** environ;

namespace sdl {

namespace {

// The child's answer, read until it ends or the time is up.
std::string childAnswer(int fd, pid_t child) {
  std::string answer;
  // One deadline for the whole answer: each pass polls only for the time left, so output that
  // comes in pieces does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCheckSeconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // The loop is left without reading further; waitpid() below still collects the killed child,
      // so no zombie stays.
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
    // A count of 0 is the end of the pipe, reached once no process holds its writing end.
    if (count <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(count));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return answer;
}

}  // namespace

ChildAnswer askRendererChild(const char* videoDriver) {
  int ends[2];
  // Both ends close by themselves when the child starts its program; the copy dup2 makes on
  // standard output does not carry the flag and stays open.
  if (pipe2(ends, O_CLOEXEC) != 0) return {{}, "no renderer check (no pipe)"};
  // The child inherits everything but its standard streams: the answer on
  // its output, nothing of what its drivers say.
  const std::string request(kRendererCheckRequest);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    // Old values are dropped so that each name is set at most once. The "=" is part of the match,
    // which keeps variables whose names merely begin the same.
    if (text.rfind("SDL_VIDEODRIVER=", 0) == 0 || text.rfind(request + "=", 0) == 0) continue;
    variables.emplace_back(text);
  }
  variables.push_back(request + "=1");
  if (videoDriver != nullptr) variables.push_back(std::string("SDL_VIDEODRIVER=") + videoDriver);
  std::vector<char*> environment;
  // These pointers lead into the strings' own storage, so `variables` must not change or go away
  // before the spawn.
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
  // This process must let go of its writing end before reading, or the pipe would never end and
  // each check would last until the deadline.
  close(ends[1]);
  if (failed != 0) {
    close(ends[0]);
    return {{}, "no renderer check (cannot start it)"};
  }
  ChildAnswer answer{childAnswer(ends[0], child), {}};
  close(ends[0]);
  return answer;
}

std::string deviceNames(SDL_Renderer*) { return {}; }

}  // namespace sdl
