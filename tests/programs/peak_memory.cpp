// peak_memory - runs a command and tells its largest resident set.
//
//   peak_memory COMMAND [ARGUMENT...]
//
// Prints "peak_kb N" on standard output once COMMAND has ended and exits with
// its status (1 when it could not be run or was killed). A process started
// straight from a large one (a test, with its frames and decoded pictures)
// is counted as large as its parent was before its exec; started from this
// small one, its own peak is what is counted.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak_memory COMMAND [ARGUMENT...]\n");
    return 2;
  }
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 1;
  std::printf("peak_kb %ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
