// Key scripts: the notation, the file and its faults; the promise that a run
// recorded on a host with a real clock's habits (keys at any moment, several
// a frame, bursts a full buffer drops, missed refreshes, a break) replays on
// the headless machine and on a replaying host frame for frame; and the
// replay's rules for the user's keys meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "pc/adapter.h"
#include "pc/frames.h"
#include "hosts/headless/headless.h"
#include "pc/host.h"
#include "replay/key_record.h"
#include "replay/key_script.h"
#include "pc/keyboard.h"
#include "pc/keyboard_bios.h"
#include "pc/pc.h"
#include "program_runs.h"
#include "temporary_directory.h"

namespace {

using pc::Key;
using testing_support::FrameBytes;

bool sameKey(Key a, Key b) { return a.character == b.character && a.scanCode == b.scanCode; }

constexpr std::int64_t kRefresh = 14'268'011;  // nanoseconds, near enough for placing keys between refreshes

// --- the notation ------------------------------------------------------------

TEST(KeyNotation, NamesByHand) {
  const std::pair<Key, const char*> cases[] = {
      {pc::keyForCharacter('\r'), "ENTER"},  {pc::keyForCharacter(' '), "SPACE"},
      {pc::kEscKey, "ESC"},      {pc::keyForCharacter('q'), "q"},
      {pc::keyForCharacter('Q'), "Q"},       {pc::keyForCharacter(':'), ":"},
      {pc::keyForCharacter('#'), "#"},       {pc::keyForCharacter('~'), "~"},
      {pc::keyForCharacter(','), "chr:44"},
      {pc::keyForCharacter(0xA4), "chr:164"}, {pc::keyForCharacter(127), "chr:127"},
      {pc::keyForCharacter(8), "chr:8"},     {pc::extendedKey(81), "ext:81"},
      {pc::extendedKey(133), "ext:133"},     {pc::keyForCharacter(0), "ext:0"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(replay::keyName(key), name);
}

TEST(KeyNotation, EveryKeyABackendTypesComesBackFromItsName) {
  std::vector<Key> keys;
  for (int code = 0; code < 256; ++code) {
    keys.push_back(pc::keyForCharacter(static_cast<std::uint8_t>(code)));
    keys.push_back(pc::extendedKey(static_cast<std::uint8_t>(code)));
  }
  for (const Key key : keys) {
    const std::string name = replay::keyName(key);
    const std::optional<Key> back = replay::parseKey(name);
    ASSERT_TRUE(back.has_value()) << name;
    EXPECT_TRUE(sameKey(*back, key)) << name;
    // One line, no blanks: a name fits a line of a file and a token of --keys.
    EXPECT_EQ(name.find_first_of(" \t\n\r,"), std::string::npos) << name;
  }
}

TEST(KeyNotation, APauseIsWrittenWithTheRefreshesItHeld) {
  struct Case {
    const char* text;
    std::optional<std::pair<int, int>> frameAndRefreshes;
  } const cases[] = {
      {"300:PAUSE:140", {{300, 140}}},
      {"0:pause:0", {{0, 0}}},
      {"7:Pause:999999999", {{7, 999'999'999}}},
      {"7:PAUSE:1000000000", std::nullopt},
      {"7:PAUSE:", std::nullopt},
      {"7:PAUSE:-1", std::nullopt},
      {"7:PAUSE:+3", std::nullopt},
      {"7:PAUSE", std::nullopt},
      {"7:PAUSE:3x", std::nullopt},
  };
  for (const Case& test : cases) {
    const std::optional<replay::FrameKey> item = replay::parseFrameKey(test.text);
    ASSERT_EQ(item.has_value(), test.frameAndRefreshes.has_value()) << test.text;
    if (!item) continue;
    EXPECT_EQ(item->frame, test.frameAndRefreshes->first) << test.text;
    EXPECT_EQ(item->pauseRefreshes, test.frameAndRefreshes->second) << test.text;
  }
  EXPECT_EQ(replay::pauseName(140), "PAUSE:140");
  EXPECT_EQ(replay::parseFrameKey("3:q")->pauseRefreshes, -1);  // a key is no pause
  EXPECT_FALSE(replay::parseKey("PAUSE:3").has_value());        // nor a key of its own: no start key
}

// --- the file ------------------------------------------------------------------

TEST(KeyScriptFile, APauseAmongAFramesKeys) {
  const replay::ScriptRead read = replay::parseKeyScript(
      "demos-key-script 1 flat_demo\n4:SPACE\n4:PAUSE:70\n4:ENTER\nend:9\n", "k", "flat_demo");
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.script.keys.size(), 3u);
  EXPECT_EQ(read.script.keys[0].pauseRefreshes, -1);
  EXPECT_EQ(read.script.keys[1].frame, 4);
  EXPECT_EQ(read.script.keys[1].pauseRefreshes, 70);
  EXPECT_EQ(read.script.keys[2].key.character, '\r');
  const replay::ScriptRead start =
      replay::parseKeyScript("demos-key-script 1 flat_demo\nstart:PAUSE:70\n", "k", "flat_demo");
  EXPECT_FALSE(start.ok);
  EXPECT_EQ(start.error, "k:2: no key 'PAUSE:70' (" + std::string(replay::kKeyNotation) + ")");
}

TEST(KeyScriptFile, ReadsEveryItem) {
  const std::string text =
      "demos-key-script 1 distance_demo\n"
      "# typed at the instruction screen\n"
      "\n"
      "start:ext:59\r\n"
      "  0:SPACE\t\n"
      "0:q\n"
      "7::\n"
      "7:ext:81\n"
      "9:chr:164\n"
      "end:12\n";
  const replay::ScriptRead read = replay::parseKeyScript(text, "run.keys", "distance_demo");
  ASSERT_TRUE(read.ok) << read.error;
  const replay::KeyScript& script = read.script;
  EXPECT_EQ(script.program, "distance_demo");
  ASSERT_TRUE(script.startKey.has_value());
  EXPECT_TRUE(sameKey(*script.startKey, pc::extendedKey(59)));
  const std::pair<int, Key> expected[] = {{0, pc::keyForCharacter(' ')}, {0, pc::keyForCharacter('q')},
                                          {7, pc::keyForCharacter(':')}, {7, pc::extendedKey(81)},
                                          {9, pc::keyForCharacter(0xA4)}};
  ASSERT_EQ(script.keys.size(), std::size(expected));
  for (std::size_t i = 0; i < script.keys.size(); ++i) {
    EXPECT_EQ(script.keys[i].frame, expected[i].first) << i;
    EXPECT_TRUE(sameKey(script.keys[i].key, expected[i].second)) << i;
  }
  EXPECT_EQ(script.end, 12);
  EXPECT_EQ(script.lastFrameShown(), 11);
  EXPECT_EQ(script.lastKeyCheck(), 12);

  // Without an end (a killed recording) the last key says how far it went.
  const replay::ScriptRead killed =
      replay::parseKeyScript("demos-key-script 1 flat_demo\n3:SPACE\n8:SPACE\n", "k", "");
  ASSERT_TRUE(killed.ok) << killed.error;
  EXPECT_FALSE(killed.script.startKey.has_value());
  EXPECT_EQ(killed.script.lastFrameShown(), 8);
  EXPECT_EQ(killed.script.lastKeyCheck(), 8);
}

TEST(KeyScriptFile, EachFaultIsOneLineNamingTheFileAndLine) {
  const std::string header = "demos-key-script 1 distance_demo\n";
  const std::pair<std::string, std::string> cases[] = {
      {"", "run.keys:1: not a key script: the file is empty"},
      {"GIF89a\x01\xff\n", "run.keys:1: not a key script: its first line is 'GIF89a\\x01\\xFF', not "
                           "'demos-key-script 1 PROGRAM'"},
      {"# a comment first\n" + header, "run.keys:1: not a key script: its first line is '# a comment first', not "
                                       "'demos-key-script 1 PROGRAM'"},
      {"demos-key-script 2 distance_demo\n", "run.keys:1: a key script of version '2'; this program reads version 1"},
      {"demos-key-script 1 flat_demo\n", "run.keys:1: the keys of 'flat_demo', not of distance_demo"},
      {"demos-key-script 1 dist\x1b[2Jance\n", "run.keys:1: the keys of 'dist\\x1B[2Jance', which is no program's "
                                               "name (printable ASCII)"},
      {"demos-key-script 1 fl\xC3\xA4t\n", "run.keys:1: the keys of 'fl\\xC3\\xA4t', which is no program's name "
                                          "(printable ASCII)"},
      {header + "0:SPACE\n12 q\n", "run.keys:3: '12 q' is not FRAME:KEY, start:KEY or end:FRAME"},
      {header + "x:q\n", "run.keys:2: 'x:q' is not FRAME:KEY, start:KEY or end:FRAME"},
      {header + "-1:q\n", "run.keys:2: '-1:q' is not FRAME:KEY, start:KEY or end:FRAME"},
      {header + "1000000000:q\n", "run.keys:2: '1000000000:q' is not FRAME:KEY, start:KEY or end:FRAME"},
      {header + "\n\n5:F1\n", "run.keys:4: no key 'F1' (ENTER, SPACE, ESC, a printable character, chr:N or ext:N)"},
      {header + "5:chr:256\n", "run.keys:2: no key 'chr:256' (ENTER, SPACE, ESC, a printable character, chr:N or "
                               "ext:N)"},
      {header + "start:\n", "run.keys:2: no key '' (ENTER, SPACE, ESC, a printable character, chr:N or ext:N)"},
      {header + "7:q\n3:a\n", "run.keys:3: frame 3 comes after frame 7: frames never go back"},
      {header + "7:q\nend:6\n", "run.keys:3: end:6 comes after frame 7: frames never go back"},
      {header + "7:q\nend:9\n9:a\n", "run.keys:4: nothing may follow end:9"},
      {header + "start:q\nstart:a\n", "run.keys:3: start:KEY comes once, before the keys"},
      {header + "0:q\nstart:a\n", "run.keys:3: start:KEY comes once, before the keys"},
      {header + "3:" + std::string(60, 'x') + "\n",
       "run.keys:2: no key '" + std::string(40, 'x') + "...' (ENTER, SPACE, ESC, a printable character, chr:N or "
                                                       "ext:N)"},
  };
  for (const auto& [text, error] : cases) {
    const replay::ScriptRead read = replay::parseKeyScript(text, "run.keys", "distance_demo");
    EXPECT_FALSE(read.ok) << text;
    EXPECT_EQ(read.error, error) << text;
  }
}

TEST(KeyScriptFile, AFileThatCannotBeReadSaysWhy) {
  const testing_support::TemporaryDirectory directory;
  const std::pair<std::string, std::string> cases[] = {
      {directory / "missing.keys", directory / "missing.keys" + ": cannot read it: No such file or directory"},
      {directory.path(), directory.path() + ": cannot read it: Is a directory"},
  };
  for (const auto& [path, error] : cases) {
    const replay::ScriptRead read = replay::readKeyScript(path, "flat_demo");
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, error);
  }
  std::ofstream(directory / "good.keys") << "demos-key-script 1 flat_demo\nstart:SPACE\nend:0\n";
  const replay::ScriptRead good = replay::readKeyScript(directory / "good.keys", "flat_demo");
  ASSERT_TRUE(good.ok) << good.error;
  EXPECT_EQ(good.script.end, 0);
}

// --- recording and replaying --------------------------------------------------

// A frame as a window shows it: the frame memory and the DAC at its key check.
struct Shown {
  FrameBytes pixels;
  pc::Dac dac;
  bool operator==(const Shown& other) const { return pixels == other.pixels && dac == other.dac; }
};

Shown shownNow() {
  return Shown{FrameBytes(pc::frameMemoryBytes(), pc::frameMemoryBytes() + pc::kFrameMemoryBytes),
               pc::dac()};
}

// A user at a desk: keys typed at moments of a virtual clock, taken at the
// host's next chance (while the program sleeps, at its console calls), as a
// window's events are; some frames drawn so slowly that refreshes are
// missed; a break at some moment.
struct Desk {
  std::vector<std::pair<std::int64_t, Key>> typing;  // in time order
  std::vector<int> slowFrames;                       // after these key checks, 2.5 refreshes pass
  std::int64_t breakAt = -1;
  // Typed at the host's first chance after a frame's key check (the
  // program's next console call), keyed by that frame.
  std::vector<std::pair<int, Key>> afterKeyCheck;
  // Keys pressed on the keyboard itself (the Pause key, the key that ends
  // its hold), through the keyboard BIOS, in time order.
  std::vector<std::pair<std::int64_t, pc::PhysicalKey>> pressing;
};

class DeskHost final : public pc::Host {
 public:
  explicit DeskHost(const Desk& desk) : desk_(desk) {}

  std::int64_t now() override { return time_; }
  void sleepUntil(std::int64_t deadline) override { passTo(deadline); }
  void waitForKey(std::int64_t deadline) override {
    std::int64_t next = next_ < desk_.typing.size() ? desk_.typing[next_].first : deadline;
    if (nextPress_ < desk_.pressing.size()) next = std::min(next, desk_.pressing[nextPress_].first);
    passTo(std::min(deadline, std::max(next, time_)));
  }
  void pollInput() override {
    passTo(time_);
    for (const auto& [frame, key] : desk_.afterKeyCheck) {
      if (frame == checked_) pc::typeKey(key);
    }
    checked_ = -1;
  }
  void present(std::int64_t refresh) override { shownRefresh_ = refresh; }
  void keyCheck(int frame) override {
    checked_ = frame;
    EXPECT_EQ(frame, static_cast<int>(frames.size()));
    frames.push_back(shownNow());
    refreshes.push_back(shownRefresh_);
    if (std::find(desk_.slowFrames.begin(), desk_.slowFrames.end(), frame) != desk_.slowFrames.end()) {
      time_ += kRefresh * 5 / 2;
    }
  }

  std::vector<Shown> frames;
  std::vector<std::int64_t> refreshes;  // the refresh shown at each key check
  int typed = 0;

 private:
  // The clock moves on to `until`, the keys due on the way typed as it passes them.
  void passTo(std::int64_t until) {
    for (;;) {
      const bool typing = next_ < desk_.typing.size() && desk_.typing[next_].first <= until;
      const bool pressing = nextPress_ < desk_.pressing.size() && desk_.pressing[nextPress_].first <= until;
      if (!typing && !pressing) break;
      if (pressing && (!typing || desk_.pressing[nextPress_].first < desk_.typing[next_].first)) {
        time_ = std::max(time_, desk_.pressing[nextPress_].first);
        pc::pressKey(desk_.pressing[nextPress_++].second, {});
        continue;
      }
      time_ = std::max(time_, desk_.typing[next_].first);
      pc::typeKey(desk_.typing[next_++].second);  // a full buffer drops it
      ++typed;
    }
    if (desk_.breakAt >= 0 && until >= desk_.breakAt) pc::requestBreak();
    time_ = std::max(time_, until);
  }

  const Desk& desk_;
  std::size_t next_ = 0;
  std::size_t nextPress_ = 0;
  std::int64_t time_ = 0;
  std::int64_t shownRefresh_ = -1;
  int checked_ = -1;  // the frame whose key check came last, until the next chance to type
};

// A window replaying a script at its own pace: slow where the desk was not,
// holding the instruction screen as a window does.
class ReplayHost final : public pc::Host {
 public:
  ReplayHost(const replay::KeyScript& script, std::vector<int> slowFrames)
      : replay_(script, replay::kInstructionScreenHold),
        slowFrames_(std::move(slowFrames)),
        lastFrame_(script.lastKeyCheck() + 5) {}

  std::int64_t now() override { return time_; }
  void sleepUntil(std::int64_t deadline) override { time_ = std::max(time_, deadline); }
  void waitForKey(std::int64_t deadline) override { time_ = std::max(time_, replay_.waitForKey(time_, deadline)); }
  void pollInput() override {}
  void present(std::int64_t refresh) override { shownRefresh_ = refresh; }
  void keyCheck(int frame) override {
    frames.push_back(shownNow());
    refreshes.push_back(shownRefresh_);
    replay_.keyCheck(frame);
    if (std::find(slowFrames_.begin(), slowFrames_.end(), frame) != slowFrames_.end()) time_ += kRefresh * 4;
    // A script without an ESC leaves the program running: the user closes it.
    if (frame == lastFrame_) pc::requestBreak();
  }

  std::vector<Shown> frames;
  std::vector<std::int64_t> refreshes;  // the refresh shown at each key check

 private:
  std::int64_t shownRefresh_ = -1;
  replay::KeyReplay replay_;
  std::vector<int> slowFrames_;
  int lastFrame_;
  std::int64_t time_ = 0;
};

struct Recorded {
  int exitCode = 0;
  std::string script;
  std::vector<Shown> frames;
  std::vector<std::int64_t> refreshes;
  int typed = 0;
};

Recorded recordAtTheDesk(const pc::Program& program, const Desk& desk) {
  Recorded recorded;
  replay::KeyRecorder recorder(program.name, [&](std::string_view line) { recorded.script += line; });
  pc::listenToKeys(&recorder);
  DeskHost host(desk);
  recorded.exitCode = pc::runProgram(host, program);
  recorder.finish();
  pc::listenToKeys(nullptr);
  recorded.frames = host.frames;
  recorded.refreshes = host.refreshes;
  recorded.typed = host.typed;
  return recorded;
}

// What capture --keys-file does with the script: the headless machine's frames.
std::vector<Shown> replayHeadless(const pc::Program& program, const replay::KeyScript& script,
                                  int& exitCode) {
  headless::Options options;
  if (script.startKey) options.startKey = *script.startKey;
  options.keys = script.keys;
  options.lastFrame = std::max(script.lastFrameShown(), 0);
  std::vector<Shown> frames;
  options.onFrame = [&](const headless::Frame& frame) {
    frames.push_back(Shown{FrameBytes(frame.pixels, frame.pixels + pc::kFrameMemoryBytes), *frame.dac});
  };
  exitCode = headless::run(program, options).exitCode;
  return frames;
}

// The moment `refreshes` after the start of refresh n.
std::int64_t at(int n, double refreshes) {
  return pc::refreshStart(n) + static_cast<std::int64_t>(refreshes * static_cast<double>(kRefresh));
}

Key character(char c) { return pc::keyForCharacter(static_cast<std::uint8_t>(c)); }

// The start key at refresh 40 (plus 5 ms, clear of its sync pulse): the
// program copies frame N at the start of refresh 41 + N, and tests for a key
// right after, so on a desk that never misses a refresh a key typed in
// (start of refresh 40 + N, start of refresh 41 + N] is frame N's.
constexpr int kStartRefresh = 40;
constexpr double kStartOffset = 5e6 / kRefresh;

TEST(KeyRecording, EachKeyIsWrittenWithTheFrameWhoseKeyCheckFirstFindsIt) {
  const std::int64_t startAt = at(kStartRefresh, kStartOffset);
  Desk desk;
  desk.typing = {
      {startAt, character('\r')},                              // the start key
      {startAt, character('A')},                               // with it, at the instruction screen: frame 0
      {at(kStartRefresh, 0.5), character('q')},                // while frame 0 waits for its retrace: 0
      {at(kStartRefresh + 3, 0.5), character(' ')},            // between the copies of frames 2 and 3: 3
      {pc::refreshStart(kStartRefresh + 5), character('a')},      // as frame 4's retrace starts: 4
      {pc::refreshStart(kStartRefresh + 5) + 1, character('r')},  // just after frame 4's key check: 5
      {at(kStartRefresh + 9, 0.2), pc::extendedKey(81)},
      {at(kStartRefresh + 9, 0.7), character('\r')},
      {at(kStartRefresh + 12, 0.3), pc::kEscKey},
  };
  // Typed as the program reads the ESC, after its last key check: the key was
  // never waiting at one, so it has no frame and is not written.
  desk.afterKeyCheck = {{7, character('x')}, {12, character('z')}};
  const Recorded recorded = recordAtTheDesk(distance_demo::program, desk);
  EXPECT_EQ(recorded.exitCode, 0);
  EXPECT_EQ(recorded.script,
            "demos-key-script 1 distance_demo\n"
            "start:ENTER\n"
            "0:A\n"
            "0:q\n"
            "3:SPACE\n"
            "4:a\n"
            "5:r\n"
            "8:x\n"
            "9:ext:81\n"
            "9:ENTER\n"
            "12:ESC\n"
            "end:13\n");
  EXPECT_EQ(recorded.frames.size(), 13u);  // ESC read at frame 12's key check: frames 0 to 12
}

struct Scenario {
  const char* name;
  const pc::Program* program;
  Desk desk;
  std::vector<int> replaySlowFrames;
};

// Keys typed `count` times, `every` refreshes apart from `first`.
void typeRepeatedly(Desk& desk, Key key, double first, double every, int count) {
  for (int i = 0; i < count; ++i) desk.typing.push_back({at(kStartRefresh, first + i * every), key});
}

std::vector<Scenario> scenarios() {
  std::vector<Scenario> all;
  const Key start = character('\r');
  const std::int64_t startAt = at(kStartRefresh, kStartOffset);
  {
    Scenario s{"several keys a frame, and a held key's repeats", &distance_demo::program, {}, {3, 4, 30}};
    s.desk.typing = {{startAt, start}};
    typeRepeatedly(s.desk, character(' '), 2.2, 0.31, 12);  // three or four a frame: they wait in the buffer
    typeRepeatedly(s.desk, character('q'), 9.5, 1.74, 20);  // a repeat every 25 ms, slower than the frames
    s.desk.typing.push_back({at(kStartRefresh, 50.5), pc::kEscKey});
    all.push_back(s);
  }
  {
    Scenario s{"a burst a full buffer drops, and an ESC behind it", &distance_demo::program, {}, {}};
    s.desk.typing = {{startAt, start}};
    typeRepeatedly(s.desk, character('a'), 3.5, 0.0, 24);  // 24 at once: 15 fit
    typeRepeatedly(s.desk, character(' '), 6.5, 0.2, 6);   // into a buffer freeing one a frame
    s.desk.typing.push_back({at(kStartRefresh, 8.5), pc::kEscKey});
    all.push_back(s);
  }
  {
    Scenario s{"extended keys, at the start too, and keys at the instruction screen", &distance_demo::program, {}, {1}};
    s.desk.typing = {{startAt, pc::extendedKey(81)},
                     {startAt, character('q')},
                     {startAt, pc::extendedKey(82)}};
    typeRepeatedly(s.desk, pc::extendedKey(65), 4.3, 1.5, 5);  // F7 acts as A
    typeRepeatedly(s.desk, pc::extendedKey(72), 5.1, 0.5, 4);  // Up: its 0 and 72 do nothing
    s.desk.typing.push_back({at(kStartRefresh, 20.1), pc::kEscKey});
    all.push_back(s);
  }
  {
    Scenario s{"a slow desk that misses refreshes", &flat_demo::program, {}, {}};
    s.desk.typing = {{startAt, character('x')}};
    typeRepeatedly(s.desk, character(' '), 1.9, 0.7, 30);
    typeRepeatedly(s.desk, character('\r'), 7.3, 3.3, 5);
    s.desk.slowFrames = {2, 3, 5, 8, 9, 10, 17};
    s.desk.typing.push_back({at(kStartRefresh, 40.2), pc::kEscKey});
    all.push_back(s);
  }
  {
    Scenario s{"a break ends the run: no ESC, end:N says where", &flat_demo::program, {}, {2}};
    s.desk.typing = {{startAt, start}};
    typeRepeatedly(s.desk, character(' '), 2.5, 0.45, 20);
    s.desk.breakAt = at(kStartRefresh, 11.6);
    all.push_back(s);
  }
  {
    // Pause at about frame 10, SPACE typed while held (it ends the hold and
    // is thrown away), then keys again; the window replays at the desk's pace.
    Scenario s{"a pause held for 150 refreshes, ended by a key thrown away", &distance_demo::program, {}, {}};
    s.desk.typing = {{startAt, start}};
    typeRepeatedly(s.desk, character('a'), 2.5, 1.0, 5);
    s.desk.pressing = {{at(kStartRefresh, 10.5), pc::PhysicalKey::kPause},
                       {at(kStartRefresh, 160.3), pc::PhysicalKey::kSpace}};
    typeRepeatedly(s.desk, character('q'), 162.5, 1.0, 5);
    s.desk.typing.push_back({at(kStartRefresh, 170.5), character(27)});
    all.push_back(s);
  }
  {
    Scenario s{"a key after every key check, the last as ESC is read", &flat_demo::program, {}, {4}};
    s.desk.typing = {{startAt, start}, {at(kStartRefresh, 9.5), pc::kEscKey}};
    for (int frame = 0; frame < 40; ++frame) s.desk.afterKeyCheck.push_back({frame, character(' ')});
    all.push_back(s);
  }
  return all;
}

TEST(KeyRecording, ARecordedRunReplaysFrameForFrameHeadlessAndInAWindow) {
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    const Recorded recorded = recordAtTheDesk(*scenario.program, scenario.desk);
    const replay::ScriptRead read = replay::parseKeyScript(recorded.script, "recorded", scenario.program->name);
    ASSERT_TRUE(read.ok) << read.error << "\n" << recorded.script;
    const replay::KeyScript& script = read.script;
    ASSERT_TRUE(script.end.has_value());
    EXPECT_EQ(static_cast<std::size_t>(*script.end), recorded.frames.size());
    ASSERT_GT(recorded.frames.size(), 8u);

    int headlessCode = -2;
    const std::vector<Shown> headless = replayHeadless(*scenario.program, script, headlessCode);
    ASSERT_GE(headless.size(), recorded.frames.size());
    for (std::size_t n = 0; n < recorded.frames.size(); ++n) {
      ASSERT_TRUE(headless[n] == recorded.frames[n]) << "frame " << n << "\n" << recorded.script;
    }

    // The window's replay, recorded again.
    ReplayHost window(script, scenario.replaySlowFrames);
    std::string again;
    replay::KeyRecorder recorder(scenario.program->name, [&](std::string_view line) { again += line; });
    pc::listenToKeys(&recorder);
    const int windowCode = pc::runProgram(window, *scenario.program);
    recorder.finish();
    pc::listenToKeys(nullptr);
    ASSERT_GE(window.frames.size(), recorded.frames.size());
    for (std::size_t n = 0; n < recorded.frames.size(); ++n) {
      ASSERT_TRUE(window.frames[n] == recorded.frames[n]) << "frame " << n;
      // At the same pace, at the same refreshes: a pause lasts as long.
      if (scenario.replaySlowFrames.empty() && scenario.desk.slowFrames.empty()) {
        ASSERT_EQ(window.refreshes[n] - window.refreshes[0], recorded.refreshes[n] - recorded.refreshes[0])
            << "frame " << n;
      }
    }
    if (scenario.desk.breakAt < 0) {
      EXPECT_EQ(recorded.exitCode, 0);
      EXPECT_EQ(headlessCode, 0);
      EXPECT_EQ(windowCode, 0);
      EXPECT_EQ(headless.size(), recorded.frames.size());
      EXPECT_EQ(window.frames.size(), recorded.frames.size());
      EXPECT_EQ(again, recorded.script);
    } else {
      EXPECT_EQ(recorded.exitCode, 255);
    }
  }
}

// The scenarios do what their names say, so the comparison above covers it.
TEST(KeyRecording, TheScenariosCoverWhatTheyClaim) {
  const std::vector<Scenario> all = scenarios();
  std::vector<Recorded> recorded;
  for (const Scenario& scenario : all) recorded.push_back(recordAtTheDesk(*scenario.program, scenario.desk));
  auto keysOfFrame = [](const std::string& script, const std::string& prefix) {
    std::size_t count = 0;
    const std::string line = "\n" + prefix;
    for (std::size_t at = script.find(line); at != std::string::npos; at = script.find(line, at + 1)) ++count;
    return count;
  };
  // Several keys first waiting at one frame.
  EXPECT_GE(keysOfFrame(recorded[0].script, "3:"), 3u) << recorded[0].script;
  // The burst: 24 typed, 15 taken (the buffer's size), the rest dropped and never written.
  EXPECT_EQ(keysOfFrame(recorded[1].script, "3:a"), 15u) << recorded[1].script;
  EXPECT_EQ(recorded[1].typed, 1 + 24 + 6 + 1);
  // The extended start key and the two keys behind it, at frame 0.
  EXPECT_NE(recorded[2].script.find("\nstart:ext:81\n0:q\n0:ext:82\n"), std::string::npos) << recorded[2].script;
  // The slow desk missed refreshes: more passed than it drew frames.
  const std::vector<std::int64_t>& refreshes = recorded[3].refreshes;
  EXPECT_GE(refreshes.back() - refreshes.front(), static_cast<std::int64_t>(refreshes.size()) + 10);
  // The break: exit code 255 and an end line.
  EXPECT_EQ(recorded[4].exitCode, 255);
  EXPECT_NE(recorded[4].script.find("\nend:"), std::string::npos);
  // The pause: held at one key check for the refreshes from it to the key
  // that ended it, which is not written (it never reached the buffer); the
  // frame after it shown that many refreshes later.
  const replay::ScriptRead paused = replay::parseKeyScript(recorded[5].script, "recorded", "distance_demo");
  ASSERT_TRUE(paused.ok) << paused.error;
  std::vector<replay::FrameKey> pauses;
  for (const replay::FrameKey& item : paused.script.keys) {
    if (item.pauseRefreshes >= 0) pauses.push_back(item);
  }
  ASSERT_EQ(pauses.size(), 1u) << recorded[5].script;
  EXPECT_EQ(pauses[0].frame, 10);
  // Held from frame 10's key check, at the start of refresh 51, to 160.3 refreshes after refresh 40.
  EXPECT_EQ(pauses[0].pauseRefreshes, 200 - 51) << recorded[5].script;
  EXPECT_EQ(recorded[5].script.find(":SPACE"), std::string::npos) << recorded[5].script;
  const std::vector<std::int64_t>& shownAt = recorded[5].refreshes;
  EXPECT_EQ(shownAt[11] - shownAt[10], 1 + pauses[0].pauseRefreshes);
  // Keys typed after the last key check, as ESC is read, are not written.
  const replay::ScriptRead last = replay::parseKeyScript(recorded[6].script, "recorded", "flat_demo");
  ASSERT_TRUE(last.ok && last.script.end.has_value()) << recorded[5].script;
  EXPECT_LT(*last.script.end, 40);
  EXPECT_EQ(last.script.keys.back().frame, *last.script.end - 1) << recorded[6].script;
}

// --- the replay's rules ---------------------------------------------------------

using Offered = replay::KeyReplay::Offered;

constexpr std::int64_t kMillisecond = 1'000'000;

// A key the user types while a run is replayed: at the instruction screen
// `after` nanoseconds after the program first waits there (frame < 0), or
// at the window's first chance before frame `frame`'s key check.
struct UserKey {
  int frame;
  std::int64_t after;
  Key key;
};

// A window replaying a script while its user types, on a virtual clock: the
// user's keys go through the replay as every host passes them, and the run's
// keys are recorded again.
class ReplayingWindow final : public pc::Host, public pc::KeyListener {
 public:
  ReplayingWindow(const replay::KeyScript* script, std::vector<UserKey> user)
      : user_(std::move(user)), recorder_("flat_demo", [this](std::string_view line) { recorded += line; }) {
    if (script != nullptr) {
      replay_ = replay::KeyReplay(*script, replay::kInstructionScreenHold,
                                  [this] { overAt.push_back(pc::frameOfNextKeyCheck()); });
    }
    pc::listenToKeys(this);
  }
  ~ReplayingWindow() override { pc::listenToKeys(nullptr); }

  std::int64_t now() override { return time_; }
  void sleepUntil(std::int64_t deadline) override { time_ = std::max(time_, deadline); }
  void waitForKey(std::int64_t deadline) override {
    if (firstWait_ < 0) firstWait_ = time_;
    time_ = std::max(time_, replay_.waitForKey(time_, std::min(deadline, nextMoment())));
  }
  void pollInput() override {
    for (; next_ < user_.size() && due(user_[next_]); ++next_) offered.push_back(replay_.offer(user_[next_].key));
  }
  void keyCheck(int frame) override {
    replay_.keyCheck(frame);
    if (frame == kLastFrame) pc::requestBreak();  // no run here goes this far: it ends with 255
  }
  void present(std::int64_t) override {}

  void keyTaken(Key key, int frame, bool start) override {
    if (start) startKeyAfter = time_ - firstWait_;
    recorder_.keyTaken(key, frame, start);
  }
  void keyCheckMade(int frame) override { recorder_.keyCheckMade(frame); }
  void finish() { recorder_.finish(); }

  std::vector<Offered> offered;
  std::vector<int> overAt;  // the frame whose key check came next each time the replay told it was over
  std::int64_t startKeyAfter = -1;
  std::string recorded;

 private:
  static constexpr int kLastFrame = 40;

  bool due(const UserKey& key) const {
    if (key.frame < 0) return firstWait_ >= 0 && time_ - firstWait_ >= key.after;
    return pc::videoMode() == pc::kModeGraphics && pc::frameOfNextKeyCheck() >= key.frame;
  }
  // The moment of the next key at the instruction screen: a wait ends there.
  std::int64_t nextMoment() const {
    if (next_ < user_.size() && user_[next_].frame < 0) return firstWait_ + user_[next_].after;
    return std::numeric_limits<std::int64_t>::max();
  }

  std::vector<UserKey> user_;
  std::size_t next_ = 0;
  replay::KeyReplay replay_;
  replay::KeyRecorder recorder_;
  std::int64_t time_ = 0;
  std::int64_t firstWait_ = -1;
};

TEST(KeyReplay, TheRulesEveryHostKeeps) {
  const Key x = character('x');
  const Key q = character('q');
  const Key a = character('a');
  const Key esc = pc::kEscKey;
  constexpr std::int64_t kHold = replay::kInstructionScreenHold;
  const std::string header = "demos-key-script 1 flat_demo\n";
  struct Case {
    const char* name;
    const char* script;  // after the header; nullptr: nothing to replay
    std::vector<UserKey> user;
    std::vector<Offered> offered;
    std::int64_t startKeyAfter;  // after the first wait at the instruction screen
    int overAt;                  // the frame whose key check is next when the replay is over; -1: never
    std::string recorded;        // the run's keys as recorded again, after the header
  };
  const std::vector<UserKey> flood(15, UserKey{1, 0, a});
  std::vector<UserKey> flooded = flood;
  flooded.push_back({1, 0, a});
  flooded.push_back({20, 0, esc});
  std::string floodRecorded = "start:SPACE\n";
  for (int i = 0; i < 15; ++i) floodRecorded += "1:a\n";
  std::vector<Offered> floodOffered(15, Offered::kKept);
  floodOffered.insert(floodOffered.end(), {Offered::kDropped, Offered::kKept});
  const Case cases[] = {
      {"the start key after the hold; the user's keys withheld until the last key check, typed after it",
       "2:SPACE\n4:ENTER\nend:6\n",
       {{-1, 500 * kMillisecond, x}, {3, 0, q}, {6, 0, a}, {7, 0, q}, {9, 0, esc}},
       {Offered::kWithheld, Offered::kWithheld, Offered::kWithheld, Offered::kKept, Offered::kKept},
       kHold,
       6,
       "start:ENTER\n2:SPACE\n4:ENTER\n7:q\n9:ESC\nend:10\n"},
      {"ESC at the instruction screen: the start key at once, ESC behind it",
       "start:SPACE\n5:ENTER\nend:20\n",
       {{-1, 300 * kMillisecond, x}, {-1, 400 * kMillisecond, esc}},
       {Offered::kWithheld, Offered::kEnded},
       400 * kMillisecond,
       0,
       "start:SPACE\n0:ESC\nend:1\n"},
      {"ESC during the replay ends it: the script's later keys are never typed",
       "1:SPACE\n3:SPACE\n8:SPACE\nend:12\n",
       {{2, 0, a}, {5, 0, esc}},
       {Offered::kWithheld, Offered::kEnded},
       kHold,
       5,
       "start:ENTER\n1:SPACE\n3:SPACE\n5:ESC\nend:6\n"},
      {"a script of its start key alone is over once that is typed",
       "start:SPACE\n",
       {{-1, 200 * kMillisecond, x}, {0, 0, q}, {3, 0, esc}},
       {Offered::kWithheld, Offered::kKept, Offered::kKept},
       kHold,
       0,
       "start:SPACE\n0:q\n3:ESC\nend:4\n"},
      {"ESC at the instruction screen of a script of its start key alone: over once",
       "start:SPACE\n",
       {{-1, 100 * kMillisecond, esc}},
       {Offered::kEnded},
       100 * kMillisecond,
       0,
       "start:SPACE\n0:ESC\nend:1\n"},
      {"nothing to replay: the user's keys as they come, the first the start key",
       nullptr,
       {{-1, 400 * kMillisecond, x}, {2, 0, pc::kSpaceKey}, {4, 0, esc}},
       {Offered::kKept, Offered::kKept, Offered::kKept},
       400 * kMillisecond,
       -1,
       "start:x\n2:SPACE\n4:ESC\nend:5\n"},
      {"after the replay a full buffer drops the user's keys, as it did",
       "start:SPACE\nend:0\n",
       flooded,
       floodOffered,
       kHold,
       0,
       floodRecorded + "20:ESC\nend:21\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<replay::KeyScript> script;
    if (c.script != nullptr) {
      const replay::ScriptRead read = replay::parseKeyScript(header + c.script, "case", "flat_demo");
      ASSERT_TRUE(read.ok) << read.error;
      script = read.script;
    }
    ReplayingWindow window(script ? &*script : nullptr, c.user);
    EXPECT_EQ(pc::runProgram(window, flat_demo::program), 0);
    window.finish();
    EXPECT_EQ(window.recorded, header + c.recorded);
    EXPECT_EQ(window.offered, c.offered);
    EXPECT_EQ(window.startKeyAfter, c.startKeyAfter);
    EXPECT_EQ(window.overAt, c.overAt < 0 ? std::vector<int>{} : std::vector<int>{c.overAt}) << "told once, or never";
  }
}

}  // namespace
