// Fault runs: the heap refusing the page and a break by signal, each in a
// process of its own (headless_runner), and a flood of keys while the
// program is busy drawing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "programs/programs.h"
#include "solids/solids.h"
#include "tests/run_checks/run_checks.h"

extern char** environ;

namespace {

using reliability::Demo;

struct Finished {
  int status = -1;  // the exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// A headless_runner process with its standard output and error on pipes.
class Runner {
 public:
  // Every run here takes well under a second: a bound for each wait on one.
  static constexpr double kSeconds = 10.0;

  explicit Runner(std::vector<std::string> words) {
    words.insert(words.begin(), HEADLESS_RUNNER);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    if (posix_spawn(&pid_, HEADLESS_RUNNER, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
  }
  ~Runner() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
  }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads standard error until it holds `text`; false after `seconds` or at its end.
  bool waitForError(const std::string& text, double seconds = kSeconds) {
    const auto deadline = deadlineAfter(seconds);
    while (finished_.err.find(text) == std::string::npos) {
      if (readSome(errFd_, finished_.err, deadline) != Read::kSome) return false;
    }
    return true;
  }

  void signal(int number) { kill(pid_, number); }

  // Both pipes to their end, then the exit status. A process still running
  // after `seconds` is killed, counts as not having exited, and says so on
  // its standard error.
  Finished finish(double seconds = kSeconds) {
    const auto deadline = deadlineAfter(seconds);
    bool late = false;
    for (int fd : {outFd_, errFd_}) {
      std::string& into = fd == outFd_ ? finished_.out : finished_.err;
      Read read = Read::kSome;
      while (!late && read == Read::kSome) {
        read = readSome(fd, into, deadline);
        late = read == Read::kLate;
      }
    }
    if (late) {
      kill(pid_, SIGKILL);
      finished_.err += "[killed: still running after " + std::to_string(static_cast<int>(seconds)) + " s]";
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    finished_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished_;
  }

 private:
  enum class Read { kSome, kEnd, kLate };

  static std::chrono::steady_clock::time_point deadlineAfter(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  }

  static Read readSome(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Read::kLate;
    pollfd ready{fd, POLLIN, 0};
    const int events = poll(&ready, 1, static_cast<int>(left.count()));
    if (events == 0) return Read::kLate;
    if (events < 0) return Read::kEnd;
    char bytes[4096];
    const ssize_t count = read(fd, bytes, sizeof bytes);
    if (count <= 0) return Read::kEnd;
    into.append(bytes, static_cast<std::size_t>(count));
    return Read::kSome;
  }

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  Finished finished_;
};

TEST(Faults, HeapRefusalEndsWithRuntimeError203InTextMode) {
  for (const pc::Program* each : programs::kAll) {
    const char* program = each->name;
    Runner runner({program, "--refuse-heap", "--last-frame", "10"});
    ASSERT_TRUE(runner.started());
    const Finished run = runner.finish();
    EXPECT_EQ(run.status, 203) << program;
    // The report alone on standard output, and nothing else.
    EXPECT_TRUE(std::regex_match(run.out, std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
        << program << " wrote: " << run.out;
    // Refused before the mode set: no frame, text mode, the instruction screen still up.
    EXPECT_NE(run.err.find("exit 203 mode 03 frames 0\n"), std::string::npos) << program << ": " << run.err;
    EXPECT_NE(run.err.find("Presiona una tecla para empezar..."), std::string::npos) << program << ": " << run.err;
  }
}

TEST(Faults, RunsEndOnEscWithExitCodeZeroAndNothingWritten) {
  for (const pc::Program* each : programs::kAll) {
    const char* program = each->name;
    Runner runner({program, "--last-frame", "99"});
    ASSERT_TRUE(runner.started());
    const Finished run = runner.finish();
    EXPECT_EQ(run.status, 0) << program;
    EXPECT_EQ(run.out, "") << program;
    EXPECT_EQ(run.err, "exit 0 mode 03 frames 100\n") << program;
  }
}

// SIGINT and SIGTERM request a break: the program ends at its next console
// call with exit code 255, in the mode it was in, here mid-animation. The
// runner holds frame 50 until the signal comes; the frame loop's key test
// comes every frame, so the run ends on the next.
TEST(Faults, SignalDuringTheFrameLoopEndsWith255InGraphicsMode) {
  for (const pc::Program* each : programs::kAll) {
    const char* program = each->name;
    for (int number : {SIGINT, SIGTERM}) {
      Runner runner({program, "--announce-frame", "50", "--frame-limit", "60"});
      ASSERT_TRUE(runner.started());
      ASSERT_TRUE(runner.waitForError("frame 50\n")) << program << ": no frame 50 within 10 s: " << runner.finish().err;
      runner.signal(number);
      const Finished run = runner.finish();
      EXPECT_EQ(run.status, 255) << program << " signal " << number << ": " << run.err;
      EXPECT_EQ(run.out, "") << program;
      EXPECT_NE(run.err.find("exit 255 mode 13 frames 51\n"), std::string::npos) << program << ": " << run.err;
    }
  }
}

// Keys typed while the program draws wait in the 15-entry buffer, one read a
// frame; the rest of a flood is dropped, ESC with it.
class Flood : public ::testing::TestWithParam<Demo> {};

TEST_P(Flood, BufferKeepsFifteenAndDropsTheRest) {
  const Demo demo = GetParam();
  constexpr int kFloodFrame = 10;
  reliability::Stream stream;
  for (int i = 0; i < 1000; ++i) stream.keys.push_back({kFloodFrame, pc::kEnterKey});
  stream.keys.push_back({kFloodFrame, pc::kEscKey});  // dropped: the buffer is full
  stream.lastFrame = 60;
  reliability::RunChecker checker(demo, stream);
  headless::Options options = checker.options();
  std::vector<std::uint8_t> bases;
  options.onFrame = [&](const headless::Frame& frame) {
    bases.push_back(solids::colourBase);
    checker.onFrame(frame);
  };
  const headless::Result result = headless::run(reliability::programOf(demo), options);
  checker.finish(result);
  for (const std::string& violation : checker.violations()) ADD_FAILURE() << violation;
  EXPECT_EQ(checker.counts().keysDropped, 1000 + 1 - pc::kKeyboardBufferEntries);
  ASSERT_EQ(result.frames, 61);
  EXPECT_EQ(result.exitCode, 0);
  // One ENTER a frame after the flood, fifteen in all: 15 * 64 = 192 (mod 256).
  for (int frame = 0; frame <= kFloodFrame; ++frame) EXPECT_EQ(bases[static_cast<std::size_t>(frame)], 0) << frame;
  for (int i = 1; i <= pc::kKeyboardBufferEntries; ++i) {
    EXPECT_EQ(bases[static_cast<std::size_t>(kFloodFrame + i)], static_cast<std::uint8_t>(64 * i)) << i;
  }
  for (int frame = kFloodFrame + pc::kKeyboardBufferEntries; frame <= 60; ++frame) {
    EXPECT_EQ(bases[static_cast<std::size_t>(frame)], 192) << frame;
  }
}

TEST_P(Flood, KeysWithoutACharacterTakeTwoFramesEach) {
  // Fifteen F7 keys kept (scan code 65 acts as A in the distance demo): 30 reads.
  const Demo demo = GetParam();
  reliability::Stream stream;
  for (int i = 0; i < 500; ++i) stream.keys.push_back({0, pc::extendedKey(65)});
  stream.lastFrame = 40;
  reliability::RunChecker checker(demo, stream);
  const headless::Result result = headless::run(reliability::programOf(demo), checker.options());
  checker.finish(result);
  for (const std::string& violation : checker.violations()) ADD_FAILURE() << violation;
  EXPECT_EQ(checker.counts().charactersRead, 2 * pc::kKeyboardBufferEntries + 1);  // and ESC
  EXPECT_EQ(checker.counts().fartherMoves, demo == Demo::distance ? pc::kKeyboardBufferEntries : 0);
  EXPECT_EQ(result.frames, 41);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Flood, ::testing::Values(Demo::distance, Demo::flat),
                         [](const auto& info) { return std::string(reliability::nameOf(info.param)); });

}  // namespace
