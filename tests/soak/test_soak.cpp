// The soak: each program for 200,000 frames on the headless machine under a
// seeded random key stream, every frame checked (tests/run_checks/run_checks.h).
//
// The stream types every character code and every key without a character,
// except the two that end the run: ESC itself, and the key without a
// character whose scan code is 27 (the console reads its 0, then 27 as a
// character, which the frame loop takes for ESC). Beside single keys it has
// runs of 2,000 A and 2,000 Q presses, one a frame, which carry the light to
// its farthest place and beyond (those presses must do nothing), one run
// of 74,000 Q, which carries it from anywhere to its nearest (from the
// farthest that takes 73,100) and beyond, ENTER and SPACE storms, and floods
// typed faster than one a frame, so the 15-entry buffer fills and drops keys.
// The one ESC comes after the buffer has drained, after the last frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "distance_demo/distance_demo.h"
#include "pc/pc.h"
#include "tests/random.h"
#include "tests/run_checks/key_stream.h"
#include "tests/run_checks/run_checks.h"

namespace {

using pc::Key;
using reliability::Demo;
using reliability::Stream;

constexpr int kSoakFrames = 200'000;
constexpr int kRunLength = 2'000;
constexpr int kNearestRunLength = 74'000;

using testing_support::Random;

// Every key the stream may type: 255 character codes and 255 keys without a
// character (chr:27 and ext:27 both end the run).
std::vector<Key> streamKeys() {
  std::vector<Key> keys;
  for (int code = 0; code < 256; ++code) {
    if (code == pc::kEsc) continue;
    keys.push_back(pc::keyForCharacter(static_cast<std::uint8_t>(code)));
    keys.push_back(pc::extendedKey(static_cast<std::uint8_t>(code)));
  }
  return keys;
}

Key character(char c) { return pc::keyForCharacter(static_cast<std::uint8_t>(c)); }

Stream soakStream(std::uint64_t seed, int frames) {
  Random random(seed);
  const std::vector<Key> keys = streamKeys();
  Stream stream;
  stream.lastFrame = frames - 1;
  // The last key leaves the buffer time to drain before ESC is typed.
  const int lastKeyFrame = stream.lastFrame - reliability::kDrainFrames - 1;
  auto put = [&](int frame, Key key) {
    if (frame <= lastKeyFrame) stream.keys.push_back({frame, key});
  };
  auto either = [&](char lower) { return character(random.below(2) == 0 ? lower : static_cast<char>(lower - 32)); };

  // Every key once, in a shuffled order, one a frame.
  std::vector<Key> shuffled = keys;
  for (std::size_t i = shuffled.size() - 1; i > 0; --i) {
    std::swap(shuffled[i], shuffled[static_cast<std::size_t>(random.below(static_cast<int>(i) + 1))]);
  }
  int frame = 0;
  for (const Key& key : shuffled) put(frame++, key);
  bool nearestRunDone = false;

  while (frame <= lastKeyFrame) {
    const int pick = random.below(100);
    if (pick < 40) {  // single keys, now and then several in one frame
      const int count = 1 + random.below(200);
      for (int i = 0; i < count; ++i) {
        frame += random.below(4);
        put(frame, keys[static_cast<std::size_t>(random.below(static_cast<int>(keys.size())))]);
      }
      ++frame;
    } else if (pick < 48) {  // hold A
      const Key a = either('a');
      for (int i = 0; i < kRunLength; ++i) put(frame++, a);
    } else if (pick < 56) {  // hold Q; the first time long enough for the nearest
      const Key q = either('q');
      const int length = nearestRunDone ? kRunLength : kNearestRunLength;
      nearestRunDone = true;
      for (int i = 0; i < length; ++i) put(frame++, q);
    } else if (pick < 62) {  // R
      put(frame++, either('r'));
    } else if (pick < 86) {  // an ENTER or SPACE storm, up to three a frame
      const Key key = character(random.below(2) == 0 ? '\r' : ' ');
      const int count = 1 + random.below(400);
      const int perFrame = 1 + random.below(3);
      for (int i = 0; i < count; ++i) put(frame + i / perFrame, key);
      frame += count / perFrame + 1;
    } else {  // a flood in one frame: 15 kept, the rest dropped
      const int count = 16 + random.below(200);
      for (int i = 0; i < count; ++i) put(frame, keys[static_cast<std::size_t>(random.below(static_cast<int>(keys.size())))]);
      frame += 1 + random.below(reliability::kDrainFrames);
    }
  }
  return stream;
}

struct SoakRun {
  reliability::Counts counts;
  std::vector<std::string> violations;
  long violationCount = 0;
  double seconds = 0;
};

SoakRun soak(Demo demo, std::uint64_t seed) {
  reliability::RunChecker checker(demo, soakStream(seed, kSoakFrames));
  const auto start = std::chrono::steady_clock::now();
  const headless::Result result = headless::run(reliability::programOf(demo), checker.options());
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  checker.finish(result);
  SoakRun run{checker.counts(), checker.violations(), checker.violationCount(), elapsed.count()};
  const auto& c = run.counts;
  std::cout << reliability::nameOf(demo) << ": " << c.frames << " frames in " << run.seconds << " s ("
            << static_cast<long>(static_cast<double>(c.frames) / run.seconds) << " frames/s); keys typed "
            << c.keysTyped << ", dropped " << c.keysDropped << ", read " << c.charactersRead << "; ramp changes "
            << c.rampChanges << ", turns " << c.turns << " (refused " << c.turnsRefused << "), nearer " << c.nearerMoves << " (refused "
            << c.nearerRefused << "), farther " << c.fartherMoves << " (refused " << c.fartherRefused
            << "), resets " << c.resets << "; light distance " << c.nearestSeen << " .. " << c.farthestSeen
            << std::endl;
  ::testing::Test::RecordProperty("frames_per_second", std::to_string(static_cast<long>(c.frames / run.seconds)));
  return run;
}

void expectClean(const SoakRun& run) {
  EXPECT_EQ(run.violationCount, 0);
  for (const std::string& violation : run.violations) ADD_FAILURE() << violation;
  EXPECT_EQ(run.counts.frames, kSoakFrames);
  EXPECT_GT(run.counts.keysDropped, 0) << "the stream never filled the buffer";
  EXPECT_GT(run.counts.rampChanges, 4);
  EXPECT_GT(run.counts.turns, 180);
}

// The soak's pixel test must see a single stray pixel anywhere in a word.
TEST(SoakChecks, PixelOutsideTheRampIsSeenWhereverItLies) {
  std::vector<std::uint8_t> frame(pc::kFrameMemoryBytes, 0);
  for (int base = 0; base < 256; base += 64) {
    std::fill(frame.begin(), frame.end(), 0);
    for (int i = 0; i < 64; ++i) frame[static_cast<std::size_t>(1000 + i)] = static_cast<std::uint8_t>(base + i);
    EXPECT_TRUE(reliability::frameWithinRamp(frame.data(), static_cast<std::uint8_t>(base))) << base;
  }
  struct Case {
    std::uint8_t base;
    std::uint8_t pixel;
  } const outside[] = {{0, 64}, {0, 255}, {64, 63}, {64, 128}, {128, 1}, {192, 191}, {192, 128}};
  for (const Case& c : outside) {
    for (std::size_t place : {std::size_t{0}, std::size_t{3}, std::size_t{7}, std::size_t{32005}, frame.size() - 1}) {
      std::fill(frame.begin(), frame.end(), c.base);
      frame[place] = c.pixel;
      EXPECT_FALSE(reliability::frameWithinRamp(frame.data(), c.base))
          << "base " << int(c.base) << " pixel " << int(c.pixel) << " at " << place;
    }
  }
}

// The keyboard model drops a key typed into a full buffer and reads a key
// without a character as 0, then its scan code, as the console does.
TEST(SoakChecks, KeyboardModelKeepsFifteenAndSplitsExtendedKeys) {
  reliability::KeyboardModel model;
  EXPECT_TRUE(model.type(pc::extendedKey(81)));
  for (int i = 1; i < pc::kKeyboardBufferEntries; ++i) EXPECT_TRUE(model.type(character('x')));
  EXPECT_FALSE(model.type(character('y')));
  EXPECT_EQ(model.read(), 0);
  EXPECT_EQ(model.read(), 81);
  EXPECT_TRUE(model.type(character('z')));
  for (int i = 1; i < pc::kKeyboardBufferEntries; ++i) EXPECT_EQ(model.read(), 'x');
  EXPECT_EQ(model.read(), 'z');
  EXPECT_FALSE(model.keyWaiting());
}

// A key the checker was not told of, or one it expects but the program never
// got, must show up as a violation: the frame-to-frame checks bite.
TEST(SoakChecks, KeysTheModelDoesNotKnowAreCaught) {
  struct Case {
    Demo demo;
    char typed;  // typed after frame 4, 0 for none
    char told;   // what the checker is told was typed then
    const char* report;
  } const cases[] = {{Demo::distance, '\r', 0, "frame 5: colourBase 64, expected 0"},
                     {Demo::distance, 0, '\r', "frame 5: colourBase 0, expected 64"},
                     {Demo::distance, 'q', 0, "frame 5: no key read, yet the light moved"},
                     {Demo::distance, 0, 'a', "frame 5: a moved the light from (0, 0, 500) to (0, 0, 500) (a move"},
                     {Demo::distance, 0, ' ', "frame 5: SPACE did not turn the light by 2 degrees"},
                     {Demo::flat, 0, ' ', "frame 5: SPACE did not turn the light by 2 degrees"},
                     {Demo::flat, ' ', 0, "frame 5: no key read, yet the light moved"}};
  for (const Case& c : cases) {
    Stream told;
    told.lastFrame = 10;
    if (c.told != 0) told.keys = {{4, character(c.told)}};
    reliability::RunChecker checker(c.demo, told);
    headless::Options options = checker.options();
    options.keys.clear();
    if (c.typed != 0) options.keys = {{4, character(c.typed)}};
    checker.finish(headless::run(reliability::programOf(c.demo), options));
    ASSERT_FALSE(checker.violations().empty()) << c.report;
    EXPECT_NE(checker.violations()[0].find(c.report), std::string::npos) << checker.violations()[0];
  }
}

TEST(Soak, DistanceDemoTwoHundredThousandFrames) {
  const SoakRun run = soak(Demo::distance, 0x5EED'D157);
  expectClean(run);
  // Both ends of the reach were reached and pressed against: the nearest,
  // 2^-1024, within a press; the farthest at least as far as the star's
  // Round beside the cube allows, 8.59e9, within a press.
  EXPECT_GT(run.counts.nearerRefused, 0);
  EXPECT_GT(run.counts.fartherRefused, 0);
  EXPECT_LT(run.counts.nearestSeen, std::ldexp(1.0, -1024) / 0.99);
  EXPECT_GT(run.counts.farthestSeen, 8589934590.0 / 1.01);
  EXPECT_GT(run.counts.resets, 0);
}

TEST(Soak, FlatDemoTwoHundredThousandFrames) {
  const SoakRun run = soak(Demo::flat, 0x5EED'F1A7);
  expectClean(run);
}

// The fuzz targets' input format, run here in every build: inputs of any
// length stay within their frame budget, and decoded streams pass the checks.
TEST(FuzzStreams, RecordsDecodeToKeysAtFramesWithinTheBudget) {
  const std::uint8_t input[] = {0x80, 81, 0x61, 'a', 0x00, 27};
  const Stream stream = fuzzing::decodeStream(input, sizeof input);
  EXPECT_EQ(stream.startKey.character, 0);  // PgDn starts the run
  EXPECT_EQ(stream.startKey.scanCode, 81);
  ASSERT_EQ(stream.keys.size(), 257u);      // 256 A, one a frame from frame 1, then ESC in the same frame
  EXPECT_EQ(stream.keys[0].frame, 1);
  EXPECT_EQ(stream.keys[255].frame, 256);
  EXPECT_EQ(stream.keys[256].frame, 256);
  EXPECT_EQ(stream.keys[256].key.character, 27);
  EXPECT_EQ(stream.lastFrame, 256);  // the buffer has room: the final ESC goes in behind them

  Random random(0xF022);
  for (int i = 0; i < 500; ++i) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(random.below(600)));
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random.next());
    const Stream decoded = fuzzing::decodeStream(bytes.data(), bytes.size());
    // ESC, behind at most 14 keys of two reads each and one second code, is read within the budget.
    ASSERT_LE(decoded.lastFrame + reliability::kDrainFrames, fuzzing::kMaxFrames);
    ASSERT_LE(decoded.keys.size(), static_cast<std::size_t>(fuzzing::kMaxKeys));
    for (const auto& key : decoded.keys) ASSERT_LE(key.frame, decoded.lastFrame);
  }
}

// Found by the fuzzer in the decoder: the buffer full after the last key,
// and the next read the second code of a key without a character, which
// frees no entry, so an ESC typed one frame later was dropped as well.
TEST(FuzzStreams, EscWaitsForRoomBehindAFullBuffer) {
  struct Case {
    Demo demo;
    std::vector<std::uint8_t> input;
  } const cases[] = {
      {Demo::distance, {0x81, 0x61, 0x78, 0x41}},                    // start ext:97, then 2,048 A in frame 0
      {Demo::flat, {0x10, 0x0D, 0x59, 0x00, 0x20, 0x59, 0x0D}},  // 128 chr:0, one a frame, then 6 Y
  };
  for (const Case& c : cases) {
    reliability::RunChecker checker(c.demo, fuzzing::decodeStream(c.input.data(), c.input.size()));
    checker.finish(headless::run(reliability::programOf(c.demo), checker.options()));
    EXPECT_EQ(checker.violationCount(), 0) << reliability::nameOf(c.demo);
    for (const std::string& violation : checker.violations()) ADD_FAILURE() << violation;
  }
}

TEST(FuzzStreams, RandomInputsRunCleanInBothPrograms) {
  Random random(0xF023);
  for (Demo demo : {Demo::distance, Demo::flat}) {
    for (int i = 0; i < 4; ++i) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(2 + random.below(64)));
      for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random.next());
      reliability::RunChecker checker(demo, fuzzing::decodeStream(bytes.data(), bytes.size()));
      checker.finish(headless::run(reliability::programOf(demo), checker.options()));
      EXPECT_EQ(checker.violationCount(), 0) << reliability::nameOf(demo) << " input " << i;
      for (const std::string& violation : checker.violations()) ADD_FAILURE() << violation;
    }
  }
}

}  // namespace
