// The headless machine: start key and instruction screen, frames, scripted
// keys, stalls, heap refusal, text lines and determinism.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/headless.h"
#include "mode13/mode13.h"
#include "pc/frames.h"
#include "pc/heap.h"
#include "pc/frames.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "programs/programs.h"

namespace {

namespace headless = headless;

// A program in the shape of the demos: instruction screen, a key, then a
// frame loop that draws into a page, copies it after the retrace and reads
// one key a frame until ESC.
struct LoopRecord {
  std::uint8_t startKey = 0xFF;
  std::vector<std::pair<int, int>> keysRead;  // frame, key
  bool leftGraphics = false;
};
LoopRecord loopRecord;

mode13::Palette loopPalette() {
  mode13::Palette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(63 - i % 64);
  return palette;
}

void loopStartUp() {
  loopRecord = LoopRecord{};
  mode13::buildRowOffsets();
  pc::startConsole();
}

void loopMain() {
  pc::consoleClear();
  pc::consoleWriteLine("");
  pc::consoleWriteLine("Demostraci\xA2n de las rutinas b\xA0sicas de 3D.");
  pc::consoleWriteLine("Presiona una tecla para empezar...");
  loopRecord.startKey = pc::consoleReadKey();

  mode13::PageHandle handle = nullptr;
  mode13::PageBase base = nullptr;
  mode13::allocPage(handle, base);
  mode13::enterGraphics();
  mode13::setPalette(loopPalette());
  std::uint8_t marker = 0;  // moved by keys, so the frames depend on the script
  for (int frame = 0;; ++frame) {
    mode13::clearPage(static_cast<std::uint8_t>(frame + 1), base);
    base[mode13::rowOffset[100] + 160] = marker;
    mode13::waitRetrace();
    mode13::copyPage(base, mode13::screenBase());
    if (pc::consoleKeyPressed()) {
      const std::uint8_t key = pc::consoleReadKey();
      loopRecord.keysRead.emplace_back(frame, key);
      if (key == 27) break;
      marker = static_cast<std::uint8_t>(marker + key);
    }
  }
  mode13::freePage(handle);
  mode13::leaveGraphics();
  loopRecord.leftGraphics = true;
}

const pc::Program kLoopProgram{"loop", loopStartUp, loopMain};

struct FrameSeen {
  int number;
  std::uint8_t corner;
  std::uint8_t marker;
  bool paletteLoaded;
};

TEST(Headless, AWholeRunStepByStep) {
  headless::Options options;
  options.lastFrame = 3;
  std::vector<FrameSeen> frames;
  const mode13::Palette palette = loopPalette();
  options.onFrame = [&](const headless::Frame& frame) {
    frames.push_back({frame.number, frame.pixels[0], frame.pixels[320 * 100 + 160], *frame.dac == palette});
  };
  const headless::Result result = headless::run(kLoopProgram, options);

  // The instruction screen as it stood when the program waited for its key.
  const std::vector<std::string> lines = headless::textLines(result.instructionScreen);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Demostración de las rutinas básicas de 3D.");
  EXPECT_EQ(lines[2], "Presiona una tecla para empezar...");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(loopRecord.startKey, 13) << "the start key is Enter";

  // Frame N shows copy N: the first frame is the first copy, never the
  // cleared screen of the mode set, and the program's palette is loaded.
  ASSERT_EQ(frames.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[i].number, i);
    EXPECT_EQ(frames[i].corner, i + 1) << "frame " << i;
    EXPECT_TRUE(frames[i].paletteLoaded);
  }
  EXPECT_EQ(loopRecord.keysRead, (std::vector<std::pair<int, int>>{{3, 27}})) << "ESC after the last frame";

  // Back in text mode, cleared, exit code 0.
  EXPECT_TRUE(loopRecord.leftGraphics);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(result.stalled);
  EXPECT_EQ(result.frames, 4);
  EXPECT_EQ(result.finalMode, pc::kModeText);
  for (const std::string& line : headless::textLines(result.finalScreen)) EXPECT_EQ(line, "");
  EXPECT_EQ(pc::heapBytesInUse(), 0u);
}

TEST(Headless, ScriptedKeysArriveAfterTheirFrameOneReadAFrame) {
  headless::Options options;
  // Given out of frame order: typed by frame, those of one frame in the order given.
  options.keys = {{3, pc::extendedKey(pc::kScanUp)},
                  {1, pc::keyForCharacter('a')},
                  {1, pc::keyForCharacter('b')},
                  {-1, pc::keyForCharacter('x')}};  // before any frame: never typed
  options.lastFrame = 6;
  const headless::Result result = headless::run(kLoopProgram, options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(loopRecord.keysRead,
            (std::vector<std::pair<int, int>>{{1, 'a'}, {2, 'b'}, {3, 0}, {4, pc::kScanUp}, {6, 27}}));
}

// A scripted pause holds the machine at its frame's key check: the clock
// runs on through its refreshes, none of them a frame, and the frames and
// the keys read are those of the run without it.
struct Holds final : pc::KeyListener {
  void keyTaken(pc::Key, int, bool) override {}
  void pauseMade(int frame, std::int64_t refreshes) override { made.emplace_back(frame, refreshes); }
  std::vector<std::pair<int, std::int64_t>> made;
};

TEST(Headless, AScriptedPauseHoldsAtItsFramesKeyCheckAndAddsNoFrames) {
  headless::Options options;
  options.keys = {{1, pc::keyForCharacter('a')}, {2, pc::keyForCharacter('b')}, {3, pc::keyForCharacter('c')}};
  options.lastFrame = 6;
  std::vector<FrameSeen> plain;
  std::vector<std::int64_t> plainRefreshes;
  options.onFrame = [&](const headless::Frame& frame) {
    plain.push_back({frame.number, frame.pixels[0], frame.pixels[320 * 100 + 160], true});
    plainRefreshes.push_back(frame.refresh);
  };
  const headless::Result without = headless::run(kLoopProgram, options);
  const auto keysWithout = loopRecord.keysRead;

  options.keys.insert(options.keys.begin() + 1, {2, pc::Key{0, 0}, 140});  // 2:PAUSE:140, before 2:b
  std::vector<FrameSeen> paused;
  std::vector<std::int64_t> pausedRefreshes;
  options.onFrame = [&](const headless::Frame& frame) {
    paused.push_back({frame.number, frame.pixels[0], frame.pixels[320 * 100 + 160], true});
    pausedRefreshes.push_back(frame.refresh);
  };
  Holds holds;
  pc::listenToKeys(&holds);
  const headless::Result with = headless::run(kLoopProgram, options);
  pc::listenToKeys(nullptr);
  EXPECT_EQ(with.exitCode, 0);
  EXPECT_EQ(with.frames, without.frames);
  ASSERT_EQ(paused.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(paused[i].number, plain[i].number);
    EXPECT_EQ(paused[i].corner, plain[i].corner) << "frame " << i;
    EXPECT_EQ(paused[i].marker, plain[i].marker) << "frame " << i;
  }
  EXPECT_EQ(loopRecord.keysRead, keysWithout);
  EXPECT_EQ(holds.made, (std::vector<std::pair<int, std::int64_t>>{{2, 140}}));
  // Each frame is shown at the refresh after the last one's, but frame 3
  // comes 140 refreshes later: frame 2 stayed on the screen through the hold.
  ASSERT_EQ(plainRefreshes.size(), pausedRefreshes.size());
  for (std::size_t i = 1; i < plainRefreshes.size(); ++i) {
    EXPECT_EQ(plainRefreshes[i], plainRefreshes[i - 1] + 1) << "frame " << i;
    EXPECT_EQ(pausedRefreshes[i], pausedRefreshes[i - 1] + (i == 3 ? 141 : 1)) << "frame " << i;
  }
  EXPECT_EQ(pausedRefreshes[0], plainRefreshes[0]);
}

TEST(Headless, AnExtendedStartKeyLeavesItsScanCodeForTheFrameLoop) {
  headless::Options options;
  options.startKey = pc::extendedKey(pc::kScanF1);
  options.lastFrame = 2;
  headless::run(kLoopProgram, options);
  EXPECT_EQ(loopRecord.startKey, 0);
  ASSERT_FALSE(loopRecord.keysRead.empty());
  EXPECT_EQ(loopRecord.keysRead.front(), (std::pair<int, int>{0, pc::kScanF1}));
}

TEST(Headless, KeysBeyondAFullBufferAreDropped) {
  headless::Options options;
  for (int i = 0; i < 15; ++i) options.keys.push_back({0, pc::keyForCharacter('a')});
  options.keys.push_back({0, pc::keyForCharacter('b')});
  options.lastFrame = 20;
  const headless::Result result = headless::run(kLoopProgram, options);
  EXPECT_EQ(result.exitCode, 0);
  std::string read;
  for (const auto& [frame, key] : loopRecord.keysRead) read += static_cast<char>(key);
  EXPECT_EQ(read, std::string(15, 'a') + "\x1B");
}

// What the keyboard heard of a run: each key taken with the frame whose key
// check first finds it, and each key check with the frame shown before it.
struct KeyboardWatch final : pc::KeyListener {
  struct Taken {
    int frame;
    std::uint8_t character;
    bool start;
    bool operator==(const Taken&) const = default;
  };
  void keyTaken(pc::Key key, int frame, bool start) override { taken.push_back({frame, key.character, start}); }
  void keyCheckMade(int frame) override { checks.emplace_back(frame, lastShown); }

  std::vector<Taken> taken;
  std::vector<std::pair<int, int>> checks;  // frame checked, frame shown before it
  int lastShown = -1;
};

// Frame N is shown right before frame N's key check in both programs, and a
// scripted key of frame N is typed for that key check, where a window
// replaying the same script types it (replay::KeyReplay types for both).
TEST(Headless, EachFramesKeysAreTypedAtItsKeyCheckRightAfterItIsShown) {
  for (const pc::Program* program : programs::kAll) {
    SCOPED_TRACE(program->name);
    headless::Options options;
    options.startKey = pc::keyForCharacter('x');
    options.keys = {{4, pc::keyForCharacter('q')}, {0, pc::kSpaceKey}, {4, pc::kEnterKey}, {9, pc::kSpaceKey}};
    options.lastFrame = 12;
    KeyboardWatch watch;
    options.onFrame = [&](const headless::Frame& frame) { watch.lastShown = frame.number; };
    pc::listenToKeys(&watch);
    const headless::Result result = headless::run(*program, options);
    pc::listenToKeys(nullptr);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.frames, 13);
    EXPECT_EQ(watch.taken, (std::vector<KeyboardWatch::Taken>{{0, 'x', true},
                                                               {0, ' ', false},
                                                               {4, 'q', false},
                                                               {4, '\r', false},
                                                               {9, ' ', false},
                                                               {12, 27, false}}));
    ASSERT_EQ(watch.checks.size(), 13u);
    for (int frame = 0; frame < 13; ++frame) {
      EXPECT_EQ(watch.checks[static_cast<std::size_t>(frame)], std::make_pair(frame, frame));
    }
  }
}

// A frame loop that never reads a key: no script can end it.
void deafMain() {
  mode13::enterGraphics();
  for (;;) mode13::waitRetrace();
}

// Calls that never wait, so the clock never moves: a poll for what never comes.
void spinMain() {
  mode13::enterGraphics();
  for (;;) pc::outByte(0x80, 0);
}

TEST(Headless, ARunWithoutEndIsStopped) {
  struct Case {
    const char* what;
    const pc::Program program;
    int frameLimit;
    int lastFrame;
    std::vector<headless::ScriptedKey> keys;
    int frames;  // shown when it was stopped
  };
  const Case cases[] = {
      {"a limit of 10", kLoopProgram, 10, -1, {}, 10},
      {"an ESC never read, by default", {"deaf", nullptr, deafMain}, -1, 3, {}, 3 + 1000},
      {"a key never read, by default", {"deaf", nullptr, deafMain}, -1, -1, {{20, pc::keyForCharacter('a')}},
       20 + 1000},
      {"an ESC never read, with a limit", {"deaf", nullptr, deafMain}, 50, 3, {}, 50},
      {"calls with the clock standing still", {"spin", nullptr, spinMain}, -1, 3, {}, 0},
  };
  for (const Case& c : cases) {
    headless::Options options;
    options.frameLimit = c.frameLimit;
    options.lastFrame = c.lastFrame;
    options.keys = c.keys;
    int seen = 0;
    options.onFrame = [&](const headless::Frame&) { ++seen; };
    loopRecord = LoopRecord{};
    const headless::Result result = headless::run(c.program, options);
    EXPECT_TRUE(result.stalled) << c.what;
    EXPECT_EQ(result.exitCode, -1) << c.what;
    EXPECT_EQ(result.frames, c.frames) << c.what;
    EXPECT_EQ(seen, c.frames) << c.what;
    EXPECT_FALSE(loopRecord.leftGraphics) << c.what;
    EXPECT_EQ(result.finalMode, pc::kModeGraphics) << c.what;
  }
}

void twoKeysMain() {
  pc::consoleWriteLine("first");
  pc::consoleReadKey();
  pc::consoleWriteLine("second");
  pc::consoleReadKey();  // no script types this one
  pc::consoleWriteLine("never");
}

TEST(Headless, WaitingForAKeyNoScriptTypesIsAStall) {
  const headless::Result result = headless::run({"two keys", nullptr, twoKeysMain}, headless::Options{});
  EXPECT_TRUE(result.stalled);
  EXPECT_EQ(result.exitCode, -1);
  const std::vector<std::string> instruction = headless::textLines(result.instructionScreen);
  EXPECT_EQ(instruction[0], "first");
  EXPECT_EQ(instruction[1], "");
  const std::vector<std::string> final = headless::textLines(result.finalScreen);
  EXPECT_EQ(final[1], "second");
  EXPECT_EQ(final[2], "");
}

TEST(Headless, ARefusedHeapEndsWith203InTextModeAndOnlyForThatRun) {
  headless::Options options;
  options.refuseHeap = true;
  testing::internal::CaptureStdout();
  const headless::Result refused = headless::run(kLoopProgram, options);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(refused.exitCode, 203);
  EXPECT_FALSE(refused.stalled);
  EXPECT_EQ(refused.finalMode, pc::kModeText);
  EXPECT_EQ(refused.frames, 0);
  EXPECT_EQ(out.substr(0, 21), "Runtime error 203 at ");
  EXPECT_EQ(headless::textLines(refused.finalScreen)[2], "Presiona una tecla para empezar...");

  headless::Options normal;
  normal.lastFrame = 0;
  EXPECT_EQ(headless::run(kLoopProgram, normal).exitCode, 0) << "the next run has its heap again";
}

TEST(Headless, TheSameOptionsGiveTheSameBytes) {
  auto runOnce = [] {
    headless::Options options;
    options.keys = {{2, pc::keyForCharacter('q')}, {5, pc::keyForCharacter(' ')}};
    options.lastFrame = 8;
    std::vector<std::vector<std::uint8_t>> frames;
    options.onFrame = [&](const headless::Frame& frame) {
      frames.emplace_back(frame.pixels, frame.pixels + pc::kFrameMemoryBytes);
      frames.back().insert(frames.back().end(), frame.dac->begin(), frame.dac->end());
    };
    const headless::Result result = headless::run(kLoopProgram, options);
    return std::make_pair(result, frames);
  };
  const auto [first, firstFrames] = runOnce();
  const auto [second, secondFrames] = runOnce();
  ASSERT_EQ(firstFrames.size(), 9u);
  EXPECT_EQ(firstFrames, secondFrames);
  constexpr int kMarker = 320 * 100 + 160;
  EXPECT_EQ(firstFrames[2][kMarker], 0);
  EXPECT_EQ(firstFrames[3][kMarker], 'q') << "the key changed the picture";
  EXPECT_EQ(first.exitCode, second.exitCode);
  EXPECT_EQ(first.frames, second.frames);
  EXPECT_EQ(headless::textLines(first.instructionScreen), headless::textLines(second.instructionScreen));
}

TEST(Headless, TextLinesAreUtf8WithoutTrailingSpaces) {
  pc::TextScreen screen;
  screen.fill(pc::TextCell{' ', 0x07});
  const std::string row0 = "b\xA0sica  \x01 ";
  for (std::size_t i = 0; i < row0.size(); ++i) screen[i].character = static_cast<std::uint8_t>(row0[i]);
  screen[80].character = 0x00;  // shows blank
  screen[81].character = 0xC9;  // box corner
  screen[24 * 80 + 79].character = 'z';
  const std::vector<std::string> lines = headless::textLines(screen);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "básica  ☺");
  EXPECT_EQ(lines[1], " ╔");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[24], std::string(79, ' ') + "z");
}

}  // namespace
