// A child process by posix_spawnp (see child_process.h).
#include "tests/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace testing_support {

int runToEnd(const std::string& program, const std::vector<std::string>& arguments, const std::string& errorPath,
             const std::string& outputPath, std::string& why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Why a status is -1, as a line: the spawn's error, the signal that ended
  // the child, or waitpid's error (a wait a signal broke off is taken up
  // again).
  const int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    why = "cannot start " + program + ": " + std::strerror(failed) + "\n";
    return -1;
  }
  int status = 0;
  pid_t ended = -1;
  while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (ended < 0) {
    why = std::string("waitpid: ") + std::strerror(errno) + "\n";
  } else if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    why = "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")" +
          (WCOREDUMP(status) ? ", core dumped" : "") + "\n";
  }
  return -1;
}

}  // namespace testing_support
