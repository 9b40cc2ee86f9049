// The PC: DAC, default palette, mode switches, retrace timing, the presenting
// of refreshes, keyboard buffer, console, scan-out, heap and run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pc/adapter.h"
#include "support/cp437.h"
#include "pc/font.h"
#include "pc/heap.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/run.h"
#include "support/utf8.h"
#include "tests/image_start.h"
#include "tests/programs/clock_host.h"

namespace {

using testing_support::ClockHost;
using testing_support::runBody;

// Components are DAC levels from 0 to 63, not 8-bit colours. The defaulted comparison lets a test
// check a whole entry with one EXPECT_EQ.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// The DAC is a flat byte array with red, green and blue side by side, so entry 10 occupies bytes
// 30 to 32. The index is not checked here; callers must keep it within 0..255.
Rgb dacEntry(int entry) {
  const pc::Dac& dac = pc::dac();
  return {dac[entry * 3], dac[entry * 3 + 1], dac[entry * 3 + 2]};
}

// Trailing blanks are cut, so spaces written at the end of a line cannot be told from untouched
// cells. For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which makes the
// result the empty string.
std::string rowText(int row) {
  std::string text;
  for (int column = 0; column < pc::kTextColumns; ++column) {
    text += static_cast<char>(pc::textScreen()[row * pc::kTextColumns + column].character);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Counts reads across all tests of the process and is not reset, so its users take the difference
// between two moments instead of the value itself.
int statusReads = 0;

// The other status bits are masked away, so a result other than zero means that the retrace is on.
// Polling has to go through here, or the read counts checked by the tests are wrong.
std::uint8_t readStatus() {
  ++statusReads;
  return pc::inByte(pc::kInputStatus1) & pc::kRetraceBit;
}

// Reads of one unchanged retrace bit after which a polling loop gives up: the
// adapter sleeps to each edge, so a working clock needs two or three.
constexpr int kReadsWithoutChange = 100;

// Reads the status until the retrace bit is `set`, calling `between` (another
// call to the PC, or nothing) after every read. A bit that never comes fails
// the test at once, saying which edge did not arrive.
void readUntil(bool set, void (*between)() = nullptr) {
  // The status is read in the loop condition, so at least one read is made even if the bit already
  // has the wanted value. The read that finds the wanted value ends the loop before `between` runs
  // again.
  for (int reads = 1; (readStatus() != 0) != set; ++reads) {
    if (between != nullptr) between();
    if (reads == kReadsWithoutChange) {
      // The exception is thrown after the 100th read without a change. Without this limit a clock
      // that stands still would hang the test instead of failing it.
      throw std::runtime_error(std::string(set ? "no retrace began" : "the retrace did not end") + " within " +
                               std::to_string(kReadsWithoutChange) + " reads of the status");
    }
  }
}

// The polling loop of the retrace wait, as the graphics module writes it.
void waitRetrace() {
  // Waiting for the bit to clear comes first, so that a retrace already under way is not taken for
  // a new one. With the second wait alone, two calls in quick succession could return within the
  // same retrace.
  readUntil(false);
  readUntil(true);
}

// --- DAC ---------------------------------------------------------------------

TEST(Dac, ThreeBytesAnEntryMaskedToSixBitsAndTheIndexAdvances) {
  ClockHost host;
  runBody(host, [] {
    pc::setVideoMode(pc::kModeGraphics);
    pc::outByte(pc::kDacWriteIndex, 10);
    // Six bytes follow a single index write and fill entries 10 and 11. The first three lose their
    // upper two bits: FFh becomes 63, 40h becomes 0 and 25h, which already fits, stays 37.
    for (std::uint8_t value : {0xFF, 0x40, 0x25, 0x01, 0x02, 0x03}) pc::outByte(pc::kDacData, value);
  });
  // The adapter's state stays readable after the run has ended, so the checks can stand outside
  // the program's body.
  EXPECT_EQ(dacEntry(10), (Rgb{63, 0, 37}));
  EXPECT_EQ(dacEntry(11), (Rgb{1, 2, 3}));
  EXPECT_EQ(dacEntry(12), (Rgb{63, 21, 21})) << "the next entry keeps its default";
}

TEST(Dac, WritingTheIndexStartsAgainAtRed) {
  ClockHost host;
  runBody(host, [] {
    pc::setVideoMode(pc::kModeGraphics);
    pc::outByte(pc::kDacWriteIndex, 1);
    pc::outByte(pc::kDacData, 9);  // red of entry 1 only
    // The previous entry was left after its red byte. Setting the index must also reset the
    // position within the entry, or the 4 written next would be taken as a green.
    pc::outByte(pc::kDacWriteIndex, 2);
    for (std::uint8_t value : {4, 5, 6}) pc::outByte(pc::kDacData, value);
  });
  EXPECT_EQ(dacEntry(1), (Rgb{9, 0, 42}));  // green and blue keep the default blue
  EXPECT_EQ(dacEntry(2), (Rgb{4, 5, 6}));
}

TEST(Dac, IndexWrapsFrom255To0) {
  ClockHost host;
  runBody(host, [] {
    pc::setVideoMode(pc::kModeGraphics);
    pc::outByte(pc::kDacWriteIndex, 255);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    // The block crosses the end of the table after three bytes: 1, 2, 3 go to entry 255 and 4, 5,
    // 6 to entry 0.
    pc::outBlock(pc::kDacData, bytes, sizeof bytes);
  });
  EXPECT_EQ(dacEntry(255), (Rgb{1, 2, 3}));
  EXPECT_EQ(dacEntry(0), (Rgb{4, 5, 6}));
}

TEST(Dac, BlockOfAllEntriesInStorageOrder) {
  ClockHost host;
  std::vector<std::uint8_t> bytes(768);
  // The step of 7 gives neighbouring bytes different values even after masking to six bits, so a
  // shifted or swapped component shows up as a mismatch.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  runBody(host, [&] {
    pc::setVideoMode(pc::kModeGraphics);
    pc::outByte(pc::kDacWriteIndex, 0);
    pc::outBlock(pc::kDacData, bytes.data(), bytes.size());
  });
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(pc::dac()[i], bytes[i] & 0x3F) << i;
  EXPECT_EQ(dacEntry(0).red, 3);                      // the first byte: colour 0's red
  // 767 * 7 + 3 is 5372, stored as 252 in a byte and as 60 after the mask. Leaving out the cast to
  // a byte here does no harm, because 256 is a multiple of 64.
  EXPECT_EQ(dacEntry(255).blue, (767 * 7 + 3) & 0x3F);  // the 768th: colour 255's blue
}

TEST(Dac, OtherPortsChangeNothingAndReadFF) {
  ClockHost host;
  std::uint8_t otherPort = 0;
  runBody(host, [&] {
    pc::setVideoMode(pc::kModeGraphics);
    pc::outByte(0x3C7, 0);  // the DAC's read index: not part of this adapter
    pc::outByte(0x3C8 + 2, 7);
    // The result is kept in a variable of the test and checked after the run. It starts as 0, so
    // the expected FFh can only come from this read.
    otherPort = pc::inByte(0x60);
  });
  EXPECT_EQ(dacEntry(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(otherPort, 0xFF);
}

// --- default palette ---------------------------------------------------------

TEST(DefaultPalette, WellKnownEntriesAfterModeSet) {
  struct Case {
    int entry;
    Rgb rgb;
  };
  // The colours are six-bit DAC levels, so 63 is full intensity and 42 two thirds of it.
  const Case cases[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 42}},     {6, {42, 21, 0}},    {7, {42, 42, 42}},  // text colours
      {8, {21, 21, 21}},   {9, {21, 21, 63}},   {14, {63, 63, 21}},  {15, {63, 63, 63}},
      {16, {0, 0, 0}},     {23, {24, 24, 24}},  {31, {63, 63, 63}},                      // greys
      {32, {0, 0, 63}},    {33, {16, 0, 63}},   {36, {63, 0, 63}},   {40, {63, 0, 0}},   // bright hues
      {44, {63, 63, 0}},   {48, {0, 63, 0}},    {52, {0, 63, 63}},   {55, {0, 16, 63}},
      {56, {31, 31, 63}},  {80, {45, 45, 63}},  {104, {0, 0, 28}},   {128, {14, 14, 28}},  // rings
      {152, {20, 20, 28}}, {176, {0, 0, 16}},   {200, {8, 8, 16}},   {224, {11, 11, 16}},
      {247, {11, 12, 16}}, {248, {0, 0, 0}},    {255, {0, 0, 0}},
  };
  ClockHost host;
  runBody(host, [] {
    pc::outByte(pc::kDacWriteIndex, 40);
    pc::outByte(pc::kDacData, 1);  // changed in text mode, restored by the mode set
    pc::setVideoMode(pc::kModeGraphics);
  });
  for (const Case& c : cases) EXPECT_EQ(dacEntry(c.entry), c.rgb) << "entry " << c.entry;
}

// --- modes -------------------------------------------------------------------

TEST(VideoMode, TextModeClearsTheScreenAndHomesTheCursor) {
  ClockHost host;
  runBody(host, [] {
    // Two lines fill some cells and move the cursor to row 2, so that both the clearing and the
    // homing by the mode set can be seen.
    pc::consoleWriteLine("abc");
    pc::consoleWriteLine("def");
    pc::setVideoMode(pc::kModeText);
  });
  EXPECT_EQ(pc::videoMode(), pc::kModeText);
  for (const pc::TextCell& cell : pc::textScreen()) {
    ASSERT_EQ(cell.character, ' ');
    ASSERT_EQ(cell.attribute, 0x07);
  }
  EXPECT_EQ(pc::cursorColumn(), 0);
  EXPECT_EQ(pc::cursorRow(), 0);
}

TEST(VideoMode, GraphicsModeClearsFrameMemoryAndOtherModesAreIgnored) {
  ClockHost host;
  std::uint8_t modeAfterUnknown = 0;
  runBody(host, [&] {
    pc::setVideoMode(pc::kModeGraphics);
    // A pattern other than zero makes the later clearing visible. The second switch to graphics
    // mode starts from graphics mode, so setting the mode that is already active must clear the
    // memory too.
    std::memset(pc::frameMemory(), 0x5A, pc::kFrameMemoryBytes);
    pc::setVideoMode(0x12);  // not one of this adapter's modes
    modeAfterUnknown = pc::videoMode();
    pc::setVideoMode(pc::kModeGraphics);
  });
  EXPECT_EQ(modeAfterUnknown, pc::kModeGraphics);
  // Both accessors must lead to the same storage: the program writes through the one, and these
  // tests inspect the picture through the other.
  EXPECT_EQ(pc::frameMemory(), pc::frameMemoryBytes());
  const std::vector<std::uint8_t> zeros(pc::kFrameMemoryBytes, 0);
  EXPECT_EQ(std::memcmp(pc::frameMemoryBytes(), zeros.data(), zeros.size()), 0);
}

// --- retrace timing ----------------------------------------------------------

// The moments at which a polling loop sees the retrace bit change, for its
// first six changes, with `between` called after every read; and its reads.
struct EdgesSeen {
  // A run starts at time 0, inside the retrace of refresh 0. Even indexes therefore hold the ends
  // of retraces and odd ones the starts: changes[0] ends the retrace of refresh 0 and changes[1]
  // begins that of refresh 1.
  std::vector<std::int64_t> changes;
  int reads = 0;
};

// The first read only establishes the current state of the bit and is not counted in `reads`.
// After that each pass waits for the opposite state and notes the host's clock at the moment the
// loop sees it.
EdgesSeen edgesSeen(ClockHost& host, void (*between)()) {
  EdgesSeen seen;
  runBody(host, [&] {
    bool previous = readStatus() != 0;
    for (int edge = 0; edge < 6; ++edge) {
      // Taking the difference per edge keeps the initial read, and the reads of earlier tests, out
      // of the sum.
      const int readsBefore = statusReads;
      readUntil(!previous, between);
      seen.reads += statusReads - readsBefore;
      previous = !previous;
      seen.changes.push_back(host.time);
    }
  });
  return seen;
}

// Each change must be seen at the edge's own moment, the adapter sleeping
// once per edge instead of spinning.
void expectEveryEdgeWhenItHappens(const EdgesSeen& seen, const ClockHost& host, const char* what) {
  // An assertion that ends this function is needed here, because the loop below indexes the six
  // entries without checking.
  ASSERT_EQ(seen.changes.size(), 6u) << what;
  for (int n = 0; n < 3; ++n) {
    // The start of a retrace must match to the nanosecond, since refreshStart gives the exact
    // moment to which the adapter sleeps.
    EXPECT_EQ(seen.changes[2 * n + 1], pc::refreshStart(n + 1)) << what << ", refresh " << n + 1;
    // The sync lasts two lines of 1 / 31469 s, 63554.6 ns, both its ends rounded down.
    const std::int64_t pulse = seen.changes[2 * n] - pc::refreshStart(n);
    EXPECT_GE(pulse, 63554) << what << ", refresh " << n;
    EXPECT_LE(pulse, 63555) << what << ", refresh " << n;
  }
  // The host counts its sleeps from its creation, so a caller must pass the host that served this
  // one run and no other.
  EXPECT_EQ(host.sleeps, 6) << what;
}

TEST(Retrace, APollingLoopSeesEveryEdgeWhenItHappens) {
  ClockHost host;
  const EdgesSeen seen = edgesSeen(host, nullptr);
  expectEveryEdgeWhenItHappens(seen, host, "reads alone");
  EXPECT_EQ(seen.reads, 12) << "a read that sleeps to the edge, then the read that answers at it";
}

TEST(Retrace, AnotherCallBetweenTwoReadsStillSeesEveryEdgeWhenItHappens) {
  // The call between a read that slept to the edge and the next read takes
  // away the answer at the edge, but not the edge: the next read is answered
  // for its own moment, which is past the edge.
  struct Case {
    const char* call;
    void (*between)();
  };
  const Case cases[] = {
      {"a port write", [] { pc::outByte(0x80, 0); }},
      {"a read of another port", [] { pc::inByte(0x60); }},
      {"a key test", [] { pc::consoleKeyPressed(); }},
      {"a heap block", [] { pc::heapFree(pc::heapAlloc(16), 16); }},
  };
  for (const Case& c : cases) {
    // A fresh host in each pass brings the sleep count back to zero, which the check of exactly
    // six sleeps relies on.
    ClockHost host;
    expectEveryEdgeWhenItHappens(edgesSeen(host, c.between), host, c.call);
  }
}

TEST(Retrace, RefreshStartsFollowTheLineRate) {
  // Refresh 0 starts with the clock itself, so n counts the whole refreshes that have passed.
  EXPECT_EQ(pc::refreshStart(0), 0);
  EXPECT_EQ(pc::refreshStart(1), 14'268'009);            // 449 / 31469 s
  // The start must be computed from the refresh number, not by adding up a rounded period: 31469 *
  // 14268009 ns would fall 24779 ns short of the 449 s expected here.
  EXPECT_EQ(pc::refreshStart(31469), 449'000'000'000);   // 449 s hold exactly 31469 refreshes
  // Far beyond any run (10^9 refreshes, 162 days), still without overflow:
  // 10^9 * 449 / 31469 s = 14268009787.4098 s.
  EXPECT_EQ(pc::refreshStart(1'000'000'000), 14'268'009'787'409'831);
}

TEST(Retrace, WaitReturnsAtTheNextFreshRetraceStart) {
  struct Case {
    const char* where;
    std::int64_t start;
    std::int64_t expected;
  };
  // The pulse lasts about 63554 ns, so 63'550 lies just inside it and 63'600 just past it. Whether
  // the wait begins inside or outside the pulse of refresh 10, it must return at the start of
  // refresh 11.
  const Case cases[] = {
      {"exactly at a retrace start", pc::refreshStart(10), pc::refreshStart(11)},
      {"in the middle of a retrace", pc::refreshStart(10) + 30'000, pc::refreshStart(11)},
      {"at the end of a retrace", pc::refreshStart(10) + 63'550, pc::refreshStart(11)},
      {"just after a retrace", pc::refreshStart(10) + 63'600, pc::refreshStart(11)},
      {"between retraces", pc::refreshStart(10) + 5'000'000, pc::refreshStart(11)},
      {"just before a retrace", pc::refreshStart(11) - 1, pc::refreshStart(11)},
  };
  for (const Case& c : cases) {
    // Each start is tried both as the first read of the run and after an older read, because the
    // adapter's answer may depend on what an earlier read left behind.
    for (bool readBefore : {false, true}) {
      ClockHost host;
      host.time = c.start;
      runBody(host, [&] {
        if (readBefore) {
          // A read a few milliseconds before, with a retrace in between,
          // leaves a previous answer that must not be taken for this one.
          host.time = c.start - 3'000'000;
          readStatus();
          host.time = c.start;
        }
        // The baselines are taken after the optional early read, so that only the work of the wait
        // itself is counted.
        const int readsBefore = statusReads;
        const int sleepsBefore = host.sleeps;
        waitRetrace();
        EXPECT_LE(statusReads - readsBefore, 5) << c.where;
        // Two sleeps are enough: one to the end of a retrace in progress and one to the next
        // start. A wait that begins between retraces can do without the first.
        EXPECT_LE(host.sleeps - sleepsBefore, 2) << c.where;
      });
      EXPECT_EQ(host.time, c.expected) << c.where << (readBefore ? ", after an earlier read" : "");
    }
  }
}

TEST(Retrace, SuccessiveWaitsReturnOncePerRefresh) {
  struct Case {
    const char* work;
    std::int64_t workTime;  // time the program spends between waits
    int refreshesPerWait;
  };
  // A refresh takes about 14.27 ms. With 3 ms of work the next start is still ahead, but 20 ms of
  // work pass over one start, so the wait returns at the second one after the previous return.
  const Case cases[] = {{"none", 0, 1}, {"3 ms", 3'000'000, 1}, {"20 ms", 20'000'000, 2}};
  for (const Case& c : cases) {
    ClockHost host;
    std::vector<std::int64_t> returns;
    runBody(host, [&] {
      for (int i = 0; i < 8; ++i) {
        waitRetrace();
        returns.push_back(host.time);
        // The work is simulated by moving the clock forward after the return has been noted, so
        // the recorded times are those of the waits alone.
        host.time += c.workTime;
      }
    });
    for (int i = 0; i < 8; ++i) {
      // For 20 ms of work the returns fall on refreshes 1, 3, 5 and so on; for the shorter work
      // they fall on 1, 2, 3.
      EXPECT_EQ(returns[i], pc::refreshStart(1 + i * c.refreshesPerWait)) << c.work << ", wait " << i;
    }
  }
}

TEST(Retrace, AHostThatWakesLateStillSeesEveryRetrace) {
  // Woken 100 us late, past the end of the 64 us pulse: the read still
  // answers as at the edge, so no refresh is missed and none is doubled.
  ClockHost host;
  // The host wakes this many nanoseconds after the moment asked for. An answer taken from the real
  // clock would find the retrace already over.
  host.oversleep = 100'000;
  std::vector<std::int64_t> returns;
  runBody(host, [&] {
    for (int i = 0; i < 6; ++i) {
      waitRetrace();
      returns.push_back(host.time);
    }
  });
  for (int i = 0; i < 6; ++i) {
    // The exact moment is not fixed with a late host, so each return is only held to its own
    // refresh: return i lies from the start of refresh i + 1 up to, but not including, the start
    // of refresh i + 2.
    EXPECT_GE(returns[i], pc::refreshStart(i + 1)) << i;
    EXPECT_LT(returns[i], pc::refreshStart(i + 2)) << i;
  }
}

// --- presenting refreshes ----------------------------------------------------

TEST(Present, TheFrameLoopShowsCopyNAtFrameN) {
  // waitRetrace; copy; key test: the refresh the wait reached is shown at the
  // key test, with the copy just made.
  ClockHost host;
  std::vector<std::pair<std::int64_t, std::uint8_t>> shown;  // refresh, first pixel
  host.onPresent = [&](std::int64_t refresh, const pc::Picture&) {
    // Refreshes presented in text mode are left out, so the list begins with the first one shown
    // in graphics mode. The pixel is read at the moment of presenting and tells which copy was in
    // frame memory then.
    if (pc::videoMode() == pc::kModeGraphics) shown.emplace_back(refresh, pc::frameMemoryBytes()[0]);
  };
  runBody(host, [] {
    pc::setVideoMode(pc::kModeGraphics);
    for (std::uint8_t copy = 1; copy <= 5; ++copy) {
      waitRetrace();
      // The whole memory is filled with the number of the copy, which is also the number of the
      // refresh that should show it.
      std::memset(pc::frameMemory(), copy, pc::kFrameMemoryBytes);
      pc::consoleKeyPressed();
    }
  });
  ASSERT_EQ(shown.size(), 5u);
  // The pairs must be (1, 1) to (5, 5). A copy shown one refresh late would give (2, 1), and a
  // refresh shown before its copy would carry the previous number.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(shown[i].first, i + 1);
    EXPECT_EQ(shown[i].second, i + 1);
  }
}

TEST(Present, OnlyTheNewestOfSeveralPassedRefreshesIsShownAndEachOnce) {
  ClockHost host;
  runBody(host, [&] {
    pc::consoleKeyPressed();                     // refresh 0
    pc::consoleKeyPressed();                     // nothing new
    host.time = pc::refreshStart(7) + 1'000;     // refreshes 1..7 have begun
    pc::consoleKeyPressed();                     // 7 alone
    host.time = pc::refreshStart(8) - 1;
    pc::outByte(0x80, 0);                        // nothing new
    host.time = pc::refreshStart(8);
    pc::heapFree(pc::heapAlloc(16), 16);   // 8, at the heap call
  });
  // Refreshes 1 to 6 are skipped rather than caught up with, and calls that find no new refresh
  // add no entry.
  EXPECT_EQ(host.presented, (std::vector<std::int64_t>{0, 7, 8}));
}

// --- keyboard ----------------------------------------------------------------

TEST(Keyboard, KeysAreReadInTheOrderTyped) {
  ClockHost host;
  std::string read;
  runBody(host, [&] {
    // The keys are typed inside the body because a run starts with an empty keyboard buffer; keys
    // typed before it would be gone.
    for (char c : std::string("ab\r")) pc::typeKey(pc::keyForCharacter(static_cast<std::uint8_t>(c)));
    while (pc::consoleKeyPressed()) read += static_cast<char>(pc::consoleReadKey());
  });
  EXPECT_EQ(read, "ab\r");
}

TEST(Keyboard, AKeyWithoutCharacterGivesZeroThenItsScanCode) {
  ClockHost host;
  std::vector<int> events;  // key test as 100 + result, reads as their code
  runBody(host, [&] {
    pc::typeKey(pc::extendedKey(pc::kScanUp));
    pc::typeKey(pc::keyForCharacter('x'));
    for (int i = 0; i < 3; ++i) {
      // Adding 100 to the key test keeps its results, 100 and 101, apart from the codes read, so
      // one list can record both in order.
      events.push_back(100 + pc::consoleKeyPressed());
      events.push_back(pc::consoleReadKey());
    }
    events.push_back(100 + pc::consoleKeyPressed());
  });
  // After the leading zero the key test must still answer yes, although the scan code is the
  // second half of a key already taken. The program could otherwise stop between the halves and
  // take the scan code for a character later.
  EXPECT_EQ(events, (std::vector<int>{101, 0, 101, pc::kScanUp, 101, 'x', 100}));
}

TEST(Keyboard, TheBufferHoldsFifteenAndDropsTheSixteenth) {
  ClockHost host;
  std::vector<bool> accepted;
  std::string read;
  runBody(host, [&] {
    // The keys are 'a' to 'p'. The sixteenth, 'p', must be refused without overwriting an older
    // one, so the text read back ends in 'o'.
    for (int i = 0; i < 16; ++i) accepted.push_back(pc::typeKey(pc::keyForCharacter('a' + i)));
    while (pc::consoleKeyPressed()) read += static_cast<char>(pc::consoleReadKey());
    accepted.push_back(pc::typeKey(pc::keyForCharacter('z')));  // room again
  });
  EXPECT_EQ(std::count(accepted.begin(), accepted.begin() + 15, true), 15);
  EXPECT_FALSE(accepted[15]);
  EXPECT_TRUE(accepted[16]);
  EXPECT_EQ(read, "abcdefghijklmno");
}

TEST(Keyboard, UsScanCodes) {
  // Characters that share a key share its scan code, such as '1' and '!' or 'q' and 'Q', and
  // character 1 has the code of 'a'. The last three entries have scan code 0, and the character
  // itself must still come through unchanged.
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {'\r', 0x1C}, {' ', 0x39}, {27, 0x01}, {'\b', 0x0E}, {'\t', 0x0F}, {'1', 0x02}, {'!', 0x02}, {'0', 0x0B},
      {'q', 0x10},  {'Q', 0x10}, {'a', 0x1E}, {'A', 0x1E}, {'r', 0x13}, {'l', 0x26}, {'z', 0x2C}, {'m', 0x32},
      {'/', 0x35},  {'?', 0x35}, {'`', 0x29}, {'\\', 0x2B}, {1, 0x1E},  {0xA4, 0},   {0x7F, 0},   {0, 0},
  };
  for (const auto& [character, scanCode] : cases) {
    const pc::Key key = pc::keyForCharacter(character);
    EXPECT_EQ(key.character, character);
    EXPECT_EQ(key.scanCode, scanCode) << "character " << int{character};
  }
  // The keys with names of their own are those keys.
  const std::pair<pc::Key, std::pair<std::uint8_t, std::uint8_t>> named[] = {
      {pc::kEnterKey, {13, 0x1C}}, {pc::kEscKey, {27, 0x01}}, {pc::kSpaceKey, {32, 0x39}}};
  // Each named key is compared with the published pair and with what keyForCharacter gives, so the
  // constants and the table cannot drift apart.
  for (const auto& [key, published] : named) {
    EXPECT_EQ(key.character, published.first);
    EXPECT_EQ(key.scanCode, published.second) << "character " << int{published.first};
    EXPECT_EQ(pc::keyForCharacter(key.character).scanCode, key.scanCode) << "character " << int{published.first};
  }
  EXPECT_EQ(pc::kEnter, '\r');
  EXPECT_EQ(pc::kEsc, 0x1B);
  EXPECT_EQ(pc::kSpace, ' ');
}

TEST(Keyboard, ReadKeyWaitsShowingEachRefresh) {
  ClockHost host;
  int waits = 0;
  host.onKeyWait = [&] {
    // The callback plays the part of the sleeping host: it moves the clock to the deadline it was
    // given. If the clock stood still, no further refresh would begin.
    host.time = host.keyWaitDeadlines.back();
    // The key arrives during the third wait, at the start of refresh 3. That refresh must still be
    // shown before the key is returned, hence the four entries 0 to 3 in the list of presented
    // refreshes.
    if (++waits == 3) pc::typeKey(pc::keyForCharacter('k'));
  };
  std::uint8_t read = 0;
  runBody(host, [&] { read = pc::consoleReadKey(); });
  EXPECT_EQ(read, 'k');
  EXPECT_EQ(host.keyWaitDeadlines,
            (std::vector<std::int64_t>{pc::refreshStart(1), pc::refreshStart(2), pc::refreshStart(3)}));
  EXPECT_EQ(host.presented, (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_GE(host.polls, 4);
}

// --- console -----------------------------------------------------------------

TEST(Console, LinesGoDownTheScreenAsBytes) {
  ClockHost host;
  runBody(host, [] {
    pc::consoleClear();
    pc::consoleWriteLine("");
    // The escape ends before the 'n', which is not a hexadecimal digit; a letter from a to f in
    // its place would be read as part of the number.
    pc::consoleWriteLine("Demostraci\xA2n");
  });
  EXPECT_EQ(rowText(0), "");
  EXPECT_EQ(rowText(1), "Demostraci\xA2n");
  // Cell 80 + 10 is row 1, column 10, which holds the byte A2h after the ten letters of
  // "Demostraci".
  EXPECT_EQ(pc::textScreen()[80 + 10].attribute, 0x07);
  EXPECT_EQ(pc::cursorRow(), 2);
  EXPECT_EQ(pc::cursorColumn(), 0);
}

TEST(Console, LongLinesWrapAtColumn80) {
  struct Case {
    int length;
    std::vector<int> rowLengths;
    int cursorRow;
  };
  // A full row wraps at once, and the end of the line then moves down once more: 80 characters
  // leave row 1 empty and the cursor on row 2, where 79 characters leave it on row 1.
  const Case cases[] = {{79, {79, 0}, 1}, {80, {80, 0, 0}, 2}, {85, {80, 5, 0}, 2}, {160, {80, 80, 0, 0}, 3}};
  for (const Case& c : cases) {
    ClockHost host;
    runBody(host, [&] { pc::consoleWriteLine(std::string(c.length, 'x')); });
    for (std::size_t row = 0; row < c.rowLengths.size(); ++row) {
      EXPECT_EQ(rowText(static_cast<int>(row)).size(), static_cast<std::size_t>(c.rowLengths[row]))
          << c.length << " characters, row " << row;
    }
    EXPECT_EQ(pc::cursorRow(), c.cursorRow) << c.length;
    EXPECT_EQ(pc::cursorColumn(), 0);
  }
}

TEST(Console, TheScreenScrollsAtTheBottom) {
  ClockHost host;
  runBody(host, [] {
    for (int line = 1; line <= 30; ++line) pc::consoleWriteLine("line " + std::to_string(line));
  });
  EXPECT_EQ(rowText(0), "line 7");
  EXPECT_EQ(rowText(23), "line 30");
  EXPECT_EQ(rowText(24), "");
  EXPECT_EQ(pc::cursorRow(), 24);
}

TEST(Console, ClearBlanksTheScreenAndHomesTheCursor) {
  ClockHost host;
  runBody(host, [] {
    for (int line = 0; line < 5; ++line) pc::consoleWriteLine("text");
    pc::consoleClear();
  });
  for (int row = 0; row < pc::kTextRows; ++row) EXPECT_EQ(rowText(row), "");
  EXPECT_EQ(pc::cursorRow(), 0);
  EXPECT_EQ(pc::cursorColumn(), 0);
}

TEST(Console, StartConsoleTurnsAGraphicsScreenIntoTextAndKeepsAText) {
  ClockHost host;
  std::uint8_t modeAfterStart = 0;
  std::string keptRow;
  runBody(host, [&] {
    pc::consoleWriteLine("kept");
    pc::startConsole();
    // The row is copied here because the following switch to graphics mode and back clears the
    // text.
    keptRow = rowText(0);
    pc::setVideoMode(pc::kModeGraphics);
    pc::startConsole();
    modeAfterStart = pc::videoMode();
  });
  EXPECT_EQ(keptRow, "kept");
  EXPECT_EQ(modeAfterStart, pc::kModeText);
}

// --- break -------------------------------------------------------------------

TEST(Break, EndsTheProgramWith255AtTheNextConsoleCall) {
  struct Case {
    const char* call;
    // Lambdas without captures convert to a plain function pointer, which is why the table can
    // hold them as such.
    void (*consoleCall)();
  };
  const Case cases[] = {
      {"consoleWriteLine", [] { pc::consoleWriteLine("x"); }},
      {"consoleKeyPressed", [] { pc::consoleKeyPressed(); }},
      {"consoleReadKey", [] { pc::consoleReadKey(); }},
      {"consoleClear", [] { pc::consoleClear(); }},
  };
  for (const Case& c : cases) {
    ClockHost host;
    bool passed = false;
    const int code = runBody(host, [&] {
      pc::setVideoMode(pc::kModeGraphics);
      // The request is only noted here. The program goes on until a console call finds it and ends
      // the run, so `passed` must stay false.
      pc::requestBreak();
      pc::outByte(pc::kDacWriteIndex, 0);  // not a console call: goes on
      c.consoleCall();
      passed = true;
    });
    EXPECT_EQ(code, 255) << c.call;
    EXPECT_FALSE(passed) << c.call;
    EXPECT_EQ(pc::videoMode(), pc::kModeGraphics) << "the screen stays as it was";
  }
  ClockHost host;
  // The request ended the runs above with code 255; code 0 here shows that it does not carry over
  // into the next run.
  EXPECT_EQ(runBody(host, [] { pc::consoleWriteLine("a new run"); }), 0) << "a new run starts without the break";
}

TEST(Break, FromASignalHandler) {
  ClockHost host;
  const auto previous = std::signal(SIGTERM, [](int) { pc::requestBreak(); });
  const int code = runBody(host, [] {
    // raise returns after the handler has run, so the request is already pending when the key test
    // is made.
    std::raise(SIGTERM);
    pc::consoleKeyPressed();
  });
  // The previous handler is put back, because the signal setting belongs to the whole process and
  // would outlast this test.
  std::signal(SIGTERM, previous);
  EXPECT_EQ(code, 255);
}

// --- scan-out ----------------------------------------------------------------

pc::Picture& pictureBuffer() {
  static pc::Picture picture;
  return picture;
}

// The 9 pixels of line `line` of text cell (column, row) as a bit pattern, leftmost in bit 8.
unsigned cellLine(const pc::Picture& picture, int column, int row, int line) {
  unsigned bits = 0;
  for (int x = 0; x < 9; ++x) {
    const std::uint32_t pixel = picture.pixels[(row * 16 + line) * picture.width + column * 9 + x];
    // A third colour would count as black in the pattern, so it is reported here. AAAAAAh is DAC
    // level 42 expanded to eight bits, 42 * 4 + 42 / 16 = 170.
    EXPECT_TRUE(pixel == 0xAAAAAA || pixel == 0x000000) << std::hex << pixel;
    bits = bits << 1 | (pixel == 0xAAAAAA);
  }
  return bits;
}

TEST(ScanOut, TextCellsAreGlyphsInGreyOnBlack) {
  ClockHost host;
  runBody(host, [] {
    // The cells checked below are, by column: 0 'A', 1 space, 2 'o', 3 o with acute, 4 the
    // horizontal line C4h and 5 the vertical line B3h.
    pc::consoleWriteLine("A o\xA2\xC4\xB3");
    pc::consoleWriteLine("");
  });
  pc::Picture& picture = pictureBuffer();
  pc::scanOut(16, picture);  // the cursor is off in refreshes 16..31
  ASSERT_EQ(picture.width, 720);
  ASSERT_EQ(picture.height, 400);
  bool aHasInk = false;
  bool accentDiffers = false;
  for (int line = 0; line < 16; ++line) {
    const unsigned a = cellLine(picture, 0, 0, line);
    aHasInk |= a != 0;
    // The shift makes room for the ninth pixel in bit 0: a glyph line of FFh would appear as 1FEh.
    EXPECT_EQ(a, unsigned{pc::kFontGlyphs['A'][line]} << 1) << "the 9th column stays blank";
    EXPECT_EQ(cellLine(picture, 1, 0, line), 0u) << "space";
    accentDiffers |= cellLine(picture, 2, 0, line) != cellLine(picture, 3, 0, line);
    // Box drawing C0h..DFh repeats the 8th column into the 9th; B3h (a vertical line) does not.
    const unsigned horizontal = cellLine(picture, 4, 0, line);
    // Bit 0 is the ninth pixel and bit 1 the eighth. They must be equal on each line, or
    // horizontal box lines would show a gap between cells.
    EXPECT_EQ(horizontal & 1, horizontal >> 1 & 1) << "line " << line;
    EXPECT_EQ(cellLine(picture, 5, 0, line) & 1, 0u);
  }
  EXPECT_TRUE(aHasInk);
  EXPECT_TRUE(accentDiffers) << "o with acute (A2h) must differ from o";
}

// The video BIOS's mode 3 sets the cursor start register (CRTC 0Ah) to 0Dh
// and the end register (0Bh) to 0Eh: the cursor fills lines 13 and 14 of the
// 16-line cell, the whole 9-dot width, and line 15 stays blank.
TEST(ScanOut, TheCursorBlinksOnLines13And14OfItsCell) {
  constexpr int kCursorStart = 0x0D;
  constexpr int kCursorEnd = 0x0E;
  ClockHost host;
  runBody(host, [] { pc::consoleWriteLine("ab"); });  // the cursor at row 1, column 0
  pc::Picture& picture = pictureBuffer();
  // The values lie at the edges of the 16-refresh phases: the cursor is on for 0 and 15, off for
  // 16 and 31, and on again at 32.
  for (std::int64_t refresh : {0, 15, 16, 31, 32}) {
    pc::scanOut(refresh, picture);
    const bool shown = refresh / 16 % 2 == 0;
    for (int line = 0; line < 16; ++line) {
      const bool cursorLine = line >= kCursorStart && line <= kCursorEnd;
      // The cell under the cursor is blank, so the pattern is the cursor alone: nine set bits are
      // 1FFh.
      EXPECT_EQ(cellLine(picture, 0, 1, line), shown && cursorLine ? 0x1FFu : 0u)
          << "refresh " << refresh << ", line " << line;
    }
    EXPECT_EQ(cellLine(picture, 1, 1, 13), 0u) << "nowhere else";
  }
}

TEST(ScanOut, GraphicsPixelsGoThroughTheDac) {
  ClockHost host;
  runBody(host, [] {
    pc::setVideoMode(pc::kModeGraphics);
    pc::outByte(pc::kDacWriteIndex, 1);
    // Six bytes set entries 1 and 2, because the index advances after each third byte.
    const std::uint8_t rgb[] = {63, 32, 0, 1, 16, 62};
    pc::outBlock(pc::kDacData, rgb, sizeof rgb);
    // The three pixels are the first and last of the top row and the last of the screen, at 320 *
    // 199 + 319 = 63999. A wrong row width or a picture cut short would misplace one of them.
    pc::frameMemory()[0] = 1;
    pc::frameMemory()[319] = 2;
    pc::frameMemory()[320 * 199 + 319] = 15;
  });
  pc::Picture& picture = pictureBuffer();
  pc::scanOut(0, picture);
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  // A six-bit level v becomes v * 4 + v / 16, so both ends of the range are reached: 32 gives 128
  // + 2 = 130, and 63 gives 252 + 3 = 255.
  EXPECT_EQ(picture.pixels[0], 0xFF8200u);  // 63 -> 255, 32 -> 130, 0 -> 0
  EXPECT_EQ(picture.pixels[319], 0x0441FBu);  // 1 -> 4, 16 -> 65, 62 -> 251
  EXPECT_EQ(picture.pixels[1], 0x000000u);
  // Entry 15 was not written by the test, so the last pixel shows the default white.
  EXPECT_EQ(picture.pixels[320 * 200 - 1], 0xFFFFFFu);
}

TEST(Font, GlyphsAreLookedUpByTheCharacterEachByteShows) {
  // A few glyphs whose shape says which character they are.
  EXPECT_EQ(pc::kFontGlyphs[0x00], pc::Glyph{});
  EXPECT_EQ(pc::kFontGlyphs[0x20], pc::Glyph{});
  const pc::Glyph smiley = {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD,
                                  0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(pc::kFontGlyphs[0x01], smiley);
  EXPECT_EQ(pc::kFontGlyphs[0xDB], (pc::Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
      << "full block";
  EXPECT_EQ(pc::kFontGlyphs[0xC4][7], 0xFF) << "horizontal line across the middle";
  EXPECT_NE(pc::kFontGlyphs[0xA2], pc::kFontGlyphs['o']);
  EXPECT_NE(pc::kFontGlyphs[0xA0], pc::kFontGlyphs['a']);
  // Only the lines from 5 down are compared, since the accent lies above them. A table shifted by
  // one character would fail here.
  EXPECT_EQ(std::vector<std::uint8_t>(pc::kFontGlyphs[0xA2].begin() + 5, pc::kFontGlyphs[0xA2].end()),
            std::vector<std::uint8_t>(pc::kFontGlyphs['o'].begin() + 5, pc::kFontGlyphs['o'].end()))
      << "the same o under the accent";
}

// --- heap --------------------------------------------------------------------

TEST(Heap, BlocksWithinTheCapacityAndGivenBack) {
  ClockHost host;
  std::size_t inUse = 0;
  const int code = runBody(host, [&] {
    void* first = pc::heapAlloc(400 * 1024);
    // The size must be the one that was requested; a different one ends the run with error 204.
    pc::heapFree(first, 400 * 1024);
    void* second = pc::heapAlloc(400 * 1024);  // room again
    void* third = pc::heapAlloc(64000);
    // The figure has to be taken inside the run, because the end of the run returns all blocks and
    // leaves 0.
    inUse = pc::heapBytesInUse();
    std::memset(second, 1, 400 * 1024);
    std::memset(third, 2, 64000);
    // Both left to the end of the run, which gives them back.
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(inUse, 400u * 1024 + 64000);
  EXPECT_EQ(pc::heapBytesInUse(), 0u);
}

TEST(Heap, ARequestBeyondTheCapacityIsRuntimeError203) {
  ClockHost host;
  int pages = 0;
  // The error report goes to standard output, so the capture must begin before the run and be
  // collected after it.
  testing::internal::CaptureStdout();
  const int code = runBody(host, [&] {
    // The loop has no exit of its own: the refused request ends the run from inside heapAlloc. The
    // blocks are dropped on purpose, since the end of the run gives them back.
    for (;;) {
      pc::heapAlloc(64000);
      ++pages;
    }
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 203);
  // The integer division counts whole pages: a remainder smaller than 64000 bytes must not yield
  // another block.
  EXPECT_EQ(pages, static_cast<int>(pc::kHeapCapacity / 64000));
  EXPECT_TRUE(std::regex_match(out, std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"))) << out;
}

TEST(Heap, ExactlyTheFreeBytesAreGivenAndOneByteMoreIsRefused) {
  constexpr std::size_t kPage = 64000;
  constexpr std::size_t kRest = pc::kHeapCapacity - kPage;
  struct Case {
    const char* what;
    std::vector<std::size_t> requests;  // in order; all but a refused last one are given
    int code;
  };
  const Case cases[] = {
      {"the whole heap", {pc::kHeapCapacity}, 0},
      {"one byte beyond the whole heap", {pc::kHeapCapacity + 1}, 203},
      {"a page, then all the rest", {kPage, kRest}, 0},
      {"a page, then one byte beyond the rest", {kPage, kRest + 1}, 203},
      {"a page given back, then the whole heap", {kPage, 0, pc::kHeapCapacity}, 0},
  };
  for (const Case& c : cases) {
    ClockHost host;
    std::vector<std::size_t> inUse;  // after each request given
    testing::internal::CaptureStdout();
    const int code = runBody(host, [&] {
      void* page = nullptr;
      for (std::size_t bytes : c.requests) {
        if (bytes == 0) {
          pc::heapFree(page, kPage);  // 0: the first block given back
        } else {
          void* block = pc::heapAlloc(bytes);
          // Only the first block is remembered, because it is the one that a request of 0 gives
          // back.
          if (page == nullptr) page = block;
        }
        // A refused request does not return, so it adds no entry; the length of the list therefore
        // tells how many steps succeeded.
        inUse.push_back(pc::heapBytesInUse());
      }
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code) << c.what << ": " << out;
    // In a case that ends with an error the last request is the refused one, so one entry fewer is
    // expected.
    const std::size_t given = c.code == 0 ? c.requests.size() : c.requests.size() - 1;
    EXPECT_EQ(inUse.size(), given) << c.what;
    if (c.code == 0 && !inUse.empty()) {
      EXPECT_EQ(inUse.back(), pc::kHeapCapacity) << c.what << ": all of it in use at the end";
    }
  }
}

TEST(Heap, RefusedRequestsAndBadReturns) {
  struct Case {
    const char* what;
    bool refused;
    void (*body)();
    int code;
  };
  const Case cases[] = {
      {"refused heap", true, [] { pc::heapAlloc(64000); }, 203},
      {"a block never handed out", false, [] {
         static std::uint8_t notFromTheHeap[16];
         pc::heapFree(notFromTheHeap, sizeof notFromTheHeap);
       }, 204},
      {"the wrong size", false, [] { pc::heapFree(pc::heapAlloc(100), 99); }, 204},
  };
  for (const Case& c : cases) {
    ClockHost host;
    // The setting is made before the run and still holds inside it, so starting a run does not
    // reset it. It must be taken back below, or later tests would get no memory.
    pc::setHeapRefused(c.refused);
    testing::internal::CaptureStdout();
    const int code = runBody(host, c.body);
    const std::string out = testing::internal::GetCapturedStdout();
    pc::setHeapRefused(false);
    EXPECT_EQ(code, c.code) << c.what;
    // The text compared is exactly 20 characters long: 14 for "Runtime error ", 3 for the code and
    // 3 for " at". The address after it varies.
    EXPECT_EQ(out.substr(0, 20), "Runtime error " + std::to_string(c.code) + " at") << c.what;
  }
}

// --- run-time error report -------------------------------------------------

volatile void* keptBlock = nullptr;
volatile int callsAfter = 0;  // work after each call, so no call below is a jump that leaves its function

// Inlined into its caller, the function would have no code of its own around the call, and the
// reported address could not be compared with its start.
[[gnu::noinline]] void refuseHere() {
  keptBlock = pc::heapAlloc(pc::kHeapCapacity + 1);
  callsAfter = callsAfter + 1;
}
[[gnu::noinline]] void badReturnHere() {
  static std::uint8_t notFromTheHeap[16];
  pc::heapFree(notFromTheHeap, sizeof notFromTheHeap);
  callsAfter = callsAfter + 1;
}
[[gnu::noinline]] void reportHere() {
  pc::runtimeError(200);
}

TEST(RuntimeError, TheAddressIsTheCallersPlaceInTheImageAsSegmentAndOffset) {
  // SSSS:OOOO is the distance of the return address into the calling
  // function from the start of the image, the upper 16 bits as the segment
  // and the lower as the offset: so it lies just past that function's start.
  constexpr std::uintptr_t kMostFunctionBytes = 512;
  struct Case {
    const char* what;
    void (*caller)();
    int code;
  };
  const Case cases[] = {
      {"a refused heap request", refuseHere, 203},
      {"a block never handed out", badReturnHere, 204},
      {"a run-time error reported by the program", reportHere, 200},
  };
  // The system may load the executable at a different address each time. Subtracting the start of
  // its image makes the function's address comparable with the reported one.
  const std::uintptr_t start = testing_support::imageStart();
  ASSERT_NE(start, 0u) << "the system does not tell where the test executable's image starts";
  for (const Case& c : cases) {
    ClockHost host;
    testing::internal::CaptureStdout();
    const int code = runBody(host, c.caller);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code) << c.what;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(out, match, std::regex("Runtime error (\\d{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\\.\n")))
        << c.what << ": " << out;
    EXPECT_EQ(std::stoi(match[1].str()), c.code) << c.what;
    // The shift binds tighter than the or, so the segment forms the upper half: 0001:2345 gives
    // 12345h.
    const std::uintptr_t place = std::stoul(match[2].str(), nullptr, 16) << 16 | std::stoul(match[3].str(), nullptr, 16);
    const std::uintptr_t function = reinterpret_cast<std::uintptr_t>(c.caller) - start;
    // The return address follows a call instruction inside the function, so it lies strictly
    // beyond the function's first byte. The upper limit catches an address taken from some other,
    // distant function.
    EXPECT_GT(place, function) << c.what << ": " << out << " for a caller at " << std::hex << function;
    EXPECT_LE(place, function + kMostFunctionBytes) << c.what << ": " << out << " for a caller at " << std::hex
                                                    << function;
  }
}

// --- run time ----------------------------------------------------------------

TEST(Run, StartUpThenMainRoutineThenExitCode) {
  // The string is static so that the lambdas can use it without a capture. It is cleared first
  // because it would keep its text if the test ran twice in one process.
  static std::string order;
  order.clear();
  ClockHost host;
  const pc::Program program{"order", [] { order += "start;"; }, [] {
                                    order += "main;";
                                    // The call ends the run and does not return, so "never;" must
                                    // not appear in the order.
                                    pc::exitProgram(7);
                                    order += "never;";
                                  }};
  EXPECT_EQ(pc::runProgram(host, program), 7);
  EXPECT_EQ(order, "start;main;");
  // A program may have no start-up routine, and a main routine that simply returns ends with code
  // 0.
  const pc::Program returning{"returning", nullptr, [] { order += "again;"; }};
  EXPECT_EQ(pc::runProgram(host, returning), 0);
  EXPECT_EQ(order, "start;main;again;");
}

TEST(Run, EveryRunStartsOnAFreshMachine) {
  ClockHost first;
  // The first run leaves a trace in each part checked below: the text screen, the keyboard buffer,
  // the mode, the DAC and frame memory.
  runBody(first, [] {
    pc::consoleWriteLine("left behind");
    pc::typeKey(pc::keyForCharacter('a'));
    pc::typeKey(pc::extendedKey(pc::kScanF1));
    pc::setVideoMode(pc::kModeGraphics);
    pc::outByte(pc::kDacWriteIndex, 0);
    pc::outByte(pc::kDacData, 63);
    pc::frameMemory()[5] = 9;
    pc::heapAlloc(1000);
  });
  ClockHost second;
  // The starting values are deliberately not the expected ones, so the checks would fail if the
  // second body did not run.
  bool keyWaiting = true;
  int cursor = -1;
  std::string row0 = "?";
  runBody(second, [&] {
    keyWaiting = pc::consoleKeyPressed();
    // Row and column are joined into one number, which is 0 only if the cursor is at the top left.
    cursor = pc::cursorRow() * 80 + pc::cursorColumn();
    row0 = rowText(0);
    pc::heapAlloc(pc::kHeapCapacity);  // the whole heap is free again
  });
  EXPECT_FALSE(keyWaiting);
  EXPECT_EQ(cursor, 0);
  EXPECT_EQ(row0, "");
  EXPECT_EQ(pc::frameMemoryBytes()[5], 0);
  EXPECT_EQ(dacEntry(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(second.presented.front(), 0) << "the second run's clock starts again at refresh 0";
}

TEST(Run, ExitOutsideARunEndsTheProcess) {
  // Outside a run there is nothing to return to, so the process itself ends. EXPECT_EXIT runs the
  // call in a child process, which lets the test program survive.
  EXPECT_EXIT(pc::exitProgram(3), testing::ExitedWithCode(3), "");
}

}  // namespace
