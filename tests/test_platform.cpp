// The PC stand-in's core: DAC, default palette, mode switches, retrace timing,
// the presenting of refreshes, keyboard buffer, console, scan-out, heap, run
// time, code page 437 and the real clock.
#include <gtest/gtest.h>

#include <unistd.h>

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

#include "platform/adapter.h"
#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/realtime_clock.h"
#include "platform/run.h"
#include "platform/utf8.h"
#include "tests/programs/clock_host.h"

namespace {

using testing_support::ClockHost;
using testing_support::runBody;

// A colour as the DAC stores it, each part 0 to 63. The defaulted comparison lets a whole entry be
// checked in one EXPECT_EQ.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// The DAC is one flat array with red, green and blue side by side, so entry 255 reads bytes 765 to
// 767. It reads the adapter's state directly and works after a run has ended, which is where the
// tests use it most; entry must lie in 0 to 255, as nothing here checks it.
Rgb dacEntry(int entry) {
  const platform::Dac& dac = platform::dac();
  return {dac[entry * 3], dac[entry * 3 + 1], dac[entry * 3 + 2]};
}

// Gives a text row as its raw character bytes without the blanks at its end. On a row of blanks
// find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is the empty string rather
// than an exception.
std::string rowText(int row) {
  std::string text;
  for (int column = 0; column < platform::kTextColumns; ++column) {
    text += static_cast<char>(platform::textScreen()[row * platform::kTextColumns + column].character);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Counts the status reads of the whole test process and is not reset between tests. A test that
// needs the count of one stretch takes the value before it and subtracts.
int statusReads = 0;

// All status reads of the retrace tests come through here, so the count stays true. The result is
// the masked bit, not 0 or 1; callers compare it with 0.
std::uint8_t readStatus() {
  ++statusReads;
  return platform::inByte(platform::kInputStatus1) & platform::kRetraceBit;
}

// Reads of one unchanged retrace bit after which a polling loop gives up: the
// adapter sleeps to each edge, so a working clock needs two or three.
constexpr int kReadsWithoutChange = 100;

// Reads the status until the retrace bit is `set`, calling `between` (another
// platform call, or nothing) after every read. A bit that never comes fails
// the test at once, saying which edge did not arrive.
void readUntil(bool set, void (*between)() = nullptr) {
  // The first read is number 1, and a read that gives the wanted bit leaves the loop before
  // `between` is called. So `between` runs only after reads that still show the old bit, and the
  // exception comes after 100 such reads in a row.
  for (int reads = 1; (readStatus() != 0) != set; ++reads) {
    if (between != nullptr) between();
    if (reads == kReadsWithoutChange) {
      throw std::runtime_error(std::string(set ? "no retrace began" : "the retrace did not end") + " within " +
                               std::to_string(kReadsWithoutChange) + " reads of the status");
    }
  }
}

// The polling loop of the retrace wait, as the graphics module writes it.
void waitRetrace() {
  // A retrace already under way has to end first. Without this step a call made inside a retrace
  // would return at once: started 30,000 ns into refresh 10, the wait must return at the start of
  // refresh 11, not at its own starting moment.
  readUntil(false);
  readUntil(true);
}

// --- DAC ---------------------------------------------------------------------

TEST(Dac, ThreeBytesAnEntryMaskedToSixBitsAndTheIndexAdvances) {
  // The mode set comes first because it loads the default palette and would overwrite these
  // values. The index is written once for six bytes, so the second three land in entry 11 by
  // themselves. Keeping six bits turns 0xFF into 63, 0x40 into 0 and 0x25 into 37.
  ClockHost host;
  runBody(host, [] {
    platform::setVideoMode(platform::kModeGraphics);
    platform::outByte(platform::kDacWriteIndex, 10);
    for (std::uint8_t value : {0xFF, 0x40, 0x25, 0x01, 0x02, 0x03}) platform::outByte(platform::kDacData, value);
  });
  EXPECT_EQ(dacEntry(10), (Rgb{63, 0, 37}));
  EXPECT_EQ(dacEntry(11), (Rgb{1, 2, 3}));
  EXPECT_EQ(dacEntry(12), (Rgb{63, 21, 21})) << "the next entry keeps its default";
}

// Leaves an entry after one of its three bytes. If the adapter kept its place within the entry,
// the byte 4 would land in the green of entry 2 instead of its red.
TEST(Dac, WritingTheIndexStartsAgainAtRed) {
  ClockHost host;
  runBody(host, [] {
    platform::setVideoMode(platform::kModeGraphics);
    platform::outByte(platform::kDacWriteIndex, 1);
    platform::outByte(platform::kDacData, 9);  // red of entry 1 only
    platform::outByte(platform::kDacWriteIndex, 2);
    for (std::uint8_t value : {4, 5, 6}) platform::outByte(platform::kDacData, value);
  });
  EXPECT_EQ(dacEntry(1), (Rgb{9, 0, 42}));  // green and blue keep the default blue
  EXPECT_EQ(dacEntry(2), (Rgb{4, 5, 6}));
}

// One block of six bytes crosses the end of the palette: the first three fill entry 255, and the
// fourth must go to the red of entry 0 rather than past the array.
TEST(Dac, IndexWrapsFrom255To0) {
  ClockHost host;
  runBody(host, [] {
    platform::setVideoMode(platform::kModeGraphics);
    platform::outByte(platform::kDacWriteIndex, 255);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    platform::outBlock(platform::kDacData, bytes, sizeof bytes);
  });
  EXPECT_EQ(dacEntry(255), (Rgb{1, 2, 3}));
  EXPECT_EQ(dacEntry(0), (Rgb{4, 5, 6}));
}

TEST(Dac, BlockOfAllEntriesInStorageOrder) {
  ClockHost host;
  std::vector<std::uint8_t> bytes(768);
  // Multiplying by 7 makes neighbouring bytes differ even after masking to six bits, so a block
  // stored one byte off would show. The cast keeps the low eight bits, which contain the six that
  // count; that is why the last byte can be checked below as (767 * 7 + 3) & 0x3F, which is 60.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  runBody(host, [&] {
    platform::setVideoMode(platform::kModeGraphics);
    platform::outByte(platform::kDacWriteIndex, 0);
    platform::outBlock(platform::kDacData, bytes.data(), bytes.size());
  });
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(platform::dac()[i], bytes[i] & 0x3F) << i;
  EXPECT_EQ(dacEntry(0).red, 3);                      // the first byte: colour 0's red
  EXPECT_EQ(dacEntry(255).blue, (767 * 7 + 3) & 0x3F);  // the 768th: colour 255's blue
}

// A port the adapter does not serve must swallow a write and give 0xFF on a read. The second write
// goes to 0x3CA, just past the DAC's data port. Entry 0 is the one to watch, since it would lose
// its default black if the 7 were taken as palette data.
TEST(Dac, OtherPortsChangeNothingAndReadFF) {
  ClockHost host;
  std::uint8_t otherPort = 0;
  runBody(host, [&] {
    platform::setVideoMode(platform::kModeGraphics);
    platform::outByte(0x3C7, 0);  // the DAC's read index: not part of this adapter
    platform::outByte(0x3C8 + 2, 7);
    otherPort = platform::inByte(0x60);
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
    // Entry 40 is red 63 by default, so the 1 written here must be gone afterwards. This tells a
    // mode set that reloads the palette from one that leaves it as it finds it.
    platform::outByte(platform::kDacWriteIndex, 40);
    platform::outByte(platform::kDacData, 1);  // changed in text mode, restored by the mode set
    platform::setVideoMode(platform::kModeGraphics);
  });
  for (const Case& c : cases) EXPECT_EQ(dacEntry(c.entry), c.rgb) << "entry " << c.entry;
}

// --- modes -------------------------------------------------------------------

TEST(VideoMode, TextModeClearsTheScreenAndHomesTheCursor) {
  ClockHost host;
  runBody(host, [] {
    platform::consoleWriteLine("abc");
    platform::consoleWriteLine("def");
    platform::setVideoMode(platform::kModeText);
  });
  EXPECT_EQ(platform::videoMode(), platform::kModeText);
  for (const platform::TextCell& cell : platform::textScreen()) {
    ASSERT_EQ(cell.character, ' ');
    ASSERT_EQ(cell.attribute, 0x07);
  }
  EXPECT_EQ(platform::cursorColumn(), 0);
  EXPECT_EQ(platform::cursorRow(), 0);
}

// The fill with 0x5A makes the later zeros meaningful, as memory that had never been written might
// be zero anyway. The unknown mode is set between the fill and the second mode set, and the mode
// read back must still be the graphics one.
TEST(VideoMode, GraphicsModeClearsFrameMemoryAndOtherModesAreIgnored) {
  ClockHost host;
  std::uint8_t modeAfterUnknown = 0;
  runBody(host, [&] {
    platform::setVideoMode(platform::kModeGraphics);
    std::memset(platform::frameMemory(), 0x5A, platform::kFrameMemoryBytes);
    platform::setVideoMode(0x12);  // not one of this adapter's modes
    modeAfterUnknown = platform::videoMode();
    platform::setVideoMode(platform::kModeGraphics);
  });
  EXPECT_EQ(modeAfterUnknown, platform::kModeGraphics);
  // The pointer a program writes through and the one the tests read through must be the same
  // memory; other tests here check frame contents by way of the second.
  EXPECT_EQ(platform::frameMemory(), platform::frameMemoryBytes());
  const std::vector<std::uint8_t> zeros(platform::kFrameMemoryBytes, 0);
  EXPECT_EQ(std::memcmp(platform::frameMemoryBytes(), zeros.data(), zeros.size()), 0);
}

// --- retrace timing ----------------------------------------------------------

// The moments at which a polling loop sees the retrace bit change, for its
// first six changes, with `between` called after every read; and its reads.
struct EdgesSeen {
  // Times in host nanoseconds. A run starts at time 0, inside the retrace of refresh 0, so the
  // even places hold ends of retraces and the odd places hold starts.
  std::vector<std::int64_t> changes;
  int reads = 0;
};

EdgesSeen edgesSeen(ClockHost& host, void (*between)()) {
  EdgesSeen seen;
  runBody(host, [&] {
    // This first read only finds out which state the run begins in. It is made before readsBefore
    // is taken, so it is missing from seen.reads, which covers just the reads spent on the six
    // changes.
    bool previous = readStatus() != 0;
    for (int edge = 0; edge < 6; ++edge) {
      const int readsBefore = statusReads;
      readUntil(!previous, between);
      seen.reads += statusReads - readsBefore;
      previous = !previous;
      // The time is taken straight after the read that showed the new bit, with no other platform
      // call in between that could move the clock on.
      seen.changes.push_back(host.time);
    }
  });
  return seen;
}

// Each change must be seen at the edge's own moment, the adapter sleeping
// once per edge instead of spinning.
void expectEveryEdgeWhenItHappens(const EdgesSeen& seen, const ClockHost& host, const char* what) {
  // The assertion leaves this helper early when there are too few changes, which keeps the
  // indexing below inside the vector. It does not stop the calling test.
  ASSERT_EQ(seen.changes.size(), 6u) << what;
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(seen.changes[2 * n + 1], platform::refreshStart(n + 1)) << what << ", refresh " << n + 1;
    // The sync lasts two lines of 1 / 31469 s, 63554.6 ns, both its ends rounded down.
    const std::int64_t pulse = seen.changes[2 * n] - platform::refreshStart(n);
    // Rounding gives either value. Refresh 0 starts at 0 and its sync ends at 63554.6, cut to
    // 63554. Refresh 1 starts at 14268009.79 and its sync ends at 14331564.40, cut to 14268009 and
    // 14331564, which are 63555 apart.
    EXPECT_GE(pulse, 63554) << what << ", refresh " << n;
    EXPECT_LE(pulse, 63555) << what << ", refresh " << n;
  }
  // Six changes with one sleep each. More would mean a sleep that ended short of its edge.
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
  // Captureless lambdas, since readUntil takes a plain function pointer. The heap case gives its
  // block back in the same call, so repeating it does not fill the heap.
  const Case cases[] = {
      {"a port write", [] { platform::outByte(0x80, 0); }},
      {"a read of another port", [] { platform::inByte(0x60); }},
      {"a key test", [] { platform::consoleKeyPressed(); }},
      {"a heap block", [] { platform::heapFree(platform::heapAlloc(16), 16); }},
  };
  for (const Case& c : cases) {
    ClockHost host;
    expectEveryEdgeWhenItHappens(edgesSeen(host, c.between), host, c.call);
  }
}

TEST(Retrace, RefreshStartsFollowTheLineRate) {
  EXPECT_EQ(platform::refreshStart(0), 0);
  EXPECT_EQ(platform::refreshStart(1), 14'268'009);            // 449 / 31469 s
  EXPECT_EQ(platform::refreshStart(31469), 449'000'000'000);   // 449 s hold exactly 31469 refreshes
  // Far beyond any run (10^9 refreshes, 162 days), still without overflow:
  // 10^9 * 449 / 31469 s = 14268009787.4098 s.
  EXPECT_EQ(platform::refreshStart(1'000'000'000), 14'268'009'787'409'831);
}

TEST(Retrace, WaitReturnsAtTheNextFreshRetraceStart) {
  struct Case {
    const char* where;
    std::int64_t start;
    std::int64_t expected;
  };
  // The starting points surround the edges of the pulse of about 63,555 ns: 63,550 is still inside
  // it and 63,600 is just past. All six must end at the start of refresh 11, including the first,
  // where the retrace beginning at that very moment does not count as a fresh one.
  const Case cases[] = {
      {"exactly at a retrace start", platform::refreshStart(10), platform::refreshStart(11)},
      {"in the middle of a retrace", platform::refreshStart(10) + 30'000, platform::refreshStart(11)},
      {"at the end of a retrace", platform::refreshStart(10) + 63'550, platform::refreshStart(11)},
      {"just after a retrace", platform::refreshStart(10) + 63'600, platform::refreshStart(11)},
      {"between retraces", platform::refreshStart(10) + 5'000'000, platform::refreshStart(11)},
      {"just before a retrace", platform::refreshStart(11) - 1, platform::refreshStart(11)},
  };
  for (const Case& c : cases) {
    for (bool readBefore : {false, true}) {
      ClockHost host;
      host.time = c.start;
      runBody(host, [&] {
        if (readBefore) {
          // A read a few milliseconds before, with a retrace in between,
          // leaves a previous answer that must not be taken for this one.
          host.time = c.start - 3'000'000;
          readStatus();
          // Sets the clock outright, whatever the earlier read did to it, so both passes begin the
          // wait at the same moment and differ only in what the adapter remembers.
          host.time = c.start;
        }
        // Counts are taken as differences because the earlier read, when there is one, has already
        // added to both.
        const int readsBefore = statusReads;
        const int sleepsBefore = host.sleeps;
        waitRetrace();
        // At most two edges lie ahead, the end of the current retrace and the start of the next,
        // so two sleeps suffice. Five reads cover the longest path: in retrace, asleep to its end,
        // clear, asleep to the next start, in retrace.
        EXPECT_LE(statusReads - readsBefore, 5) << c.where;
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
  // A refresh lasts about 14.27 ms. Work of 3 ms fits into it, so no refresh is lost. With 20 ms
  // the program comes back at 14.27 + 20 = 34.27 ms, after refresh 2 began at 28.54 ms, and so
  // waits for refresh 3: every second refresh.
  const Case cases[] = {{"none", 0, 1}, {"3 ms", 3'000'000, 1}, {"20 ms", 20'000'000, 2}};
  for (const Case& c : cases) {
    ClockHost host;
    std::vector<std::int64_t> returns;
    runBody(host, [&] {
      for (int i = 0; i < 8; ++i) {
        waitRetrace();
        returns.push_back(host.time);
        // Moving the host's clock by hand stands for computation, as no platform call is made
        // while it passes.
        host.time += c.workTime;
      }
    });
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(returns[i], platform::refreshStart(1 + i * c.refreshesPerWait)) << c.work << ", wait " << i;
    }
  }
}

TEST(Retrace, AHostThatWakesLateStillSeesEveryRetrace) {
  // Woken 100 us late, past the end of the 64 us pulse: the read still
  // answers as at the edge, so no refresh is missed and none is doubled.
  ClockHost host;
  host.oversleep = 100'000;
  std::vector<std::int64_t> returns;
  runBody(host, [&] {
    for (int i = 0; i < 6; ++i) {
      waitRetrace();
      returns.push_back(host.time);
    }
  });
  for (int i = 0; i < 6; ++i) {
    // The lateness moves each return past the edge, so a range is checked instead of an exact
    // time. The ranges of neighbouring waits do not overlap, which makes a doubled or skipped
    // refresh fall into the wrong one.
    EXPECT_GE(returns[i], platform::refreshStart(i + 1)) << i;
    EXPECT_LT(returns[i], platform::refreshStart(i + 2)) << i;
  }
}

// --- presenting refreshes ----------------------------------------------------

TEST(Present, TheFrameLoopShowsCopyNAtFrameN) {
  // waitRetrace; copy; key test: the refresh the wait reached is shown at the
  // key test, with the copy just made.
  ClockHost host;
  std::vector<std::pair<std::int64_t, std::uint8_t>> shown;  // refresh, first pixel
  host.onPresent = [&](std::int64_t refresh, const platform::Picture&) {
    // The pixel is read at the moment of presenting, so it tells which copy was in frame memory
    // just then. Refreshes presented while the adapter is still in text mode are left out, and the
    // list has to start with refresh 1.
    if (platform::videoMode() == platform::kModeGraphics) shown.emplace_back(refresh, platform::frameMemoryBytes()[0]);
  };
  runBody(host, [] {
    platform::setVideoMode(platform::kModeGraphics);
    // Each copy fills the frame with its own number, so the refresh number and the first pixel
    // must agree. A refresh presented before the copy would carry the number of the copy before
    // it.
    for (std::uint8_t copy = 1; copy <= 5; ++copy) {
      waitRetrace();
      std::memset(platform::frameMemory(), copy, platform::kFrameMemoryBytes);
      platform::consoleKeyPressed();
    }
  });
  ASSERT_EQ(shown.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(shown[i].first, i + 1);
    EXPECT_EQ(shown[i].second, i + 1);
  }
}

// The clock is moved by hand, so what is shown depends only on the host time at the next platform
// call. Jumping to just after the start of refresh 7 drops 1 to 6 for good. One nanosecond before
// refresh 8 nothing is due, and exactly at its start it is.
TEST(Present, OnlyTheNewestOfSeveralPassedRefreshesIsShownAndEachOnce) {
  ClockHost host;
  runBody(host, [&] {
    platform::consoleKeyPressed();                     // refresh 0
    platform::consoleKeyPressed();                     // nothing new
    host.time = platform::refreshStart(7) + 1'000;     // refreshes 1..7 have begun
    platform::consoleKeyPressed();                     // 7 alone
    host.time = platform::refreshStart(8) - 1;
    platform::outByte(0x80, 0);                        // nothing new
    host.time = platform::refreshStart(8);
    platform::heapFree(platform::heapAlloc(16), 16);   // 8, at the heap call
  });
  EXPECT_EQ(host.presented, (std::vector<std::int64_t>{0, 7, 8}));
}

// --- keyboard ----------------------------------------------------------------

TEST(Keyboard, KeysAreReadInTheOrderTyped) {
  ClockHost host;
  std::string read;
  runBody(host, [&] {
    // The characters go through uint8_t so that a byte above 0x7F would not turn negative where
    // char is signed. The keys are typed before any read, so it is the buffer that has to keep the
    // order.
    for (char c : std::string("ab\r")) platform::typeKey(platform::keyForCharacter(static_cast<std::uint8_t>(c)));
    while (platform::consoleKeyPressed()) read += static_cast<char>(platform::consoleReadKey());
  });
  EXPECT_EQ(read, "ab\r");
}

TEST(Keyboard, AKeyWithoutCharacterGivesZeroThenItsScanCode) {
  ClockHost host;
  std::vector<int> events;  // key test as 100 + result, reads as their code
  runBody(host, [&] {
    platform::typeKey(platform::extendedKey(platform::kScanUp));
    platform::typeKey(platform::keyForCharacter('x'));
    // Two keys need three reads, as the arrow key takes two. The key test between its halves must
    // still say yes, or a program that tests before each read would leave the scan code behind and
    // take it for the next key's character.
    for (int i = 0; i < 3; ++i) {
      events.push_back(100 + platform::consoleKeyPressed());
      events.push_back(platform::consoleReadKey());
    }
    events.push_back(100 + platform::consoleKeyPressed());
  });
  EXPECT_EQ(events, (std::vector<int>{101, 0, 101, platform::kScanUp, 101, 'x', 100}));
}

TEST(Keyboard, TheBufferHoldsFifteenAndDropsTheSixteenth) {
  ClockHost host;
  std::vector<bool> accepted;
  std::string read;
  runBody(host, [&] {
    // Types 'a' to 'p' with no read in between. The sixteenth, 'p', is refused by a false result
    // and the fifteen older keys stay as they are, so the text read back ends with 'o'.
    for (int i = 0; i < 16; ++i) accepted.push_back(platform::typeKey(platform::keyForCharacter('a' + i)));
    while (platform::consoleKeyPressed()) read += static_cast<char>(platform::consoleReadKey());
    accepted.push_back(platform::typeKey(platform::keyForCharacter('z')));  // room again
  });
  EXPECT_EQ(std::count(accepted.begin(), accepted.begin() + 15, true), 15);
  EXPECT_FALSE(accepted[15]);
  EXPECT_TRUE(accepted[16]);
  EXPECT_EQ(read, "abcdefghijklmno");
}

TEST(Keyboard, UsScanCodes) {
  // Characters made by the same key share its scan code: '1' and '!' give 0x02, and character 1,
  // which is Ctrl+A, gives the 0x1E of 'a'. Characters that no key of this layout types, such as
  // 0xA4, keep their character and get scan code 0.
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {'\r', 0x1C}, {' ', 0x39}, {27, 0x01}, {'\b', 0x0E}, {'\t', 0x0F}, {'1', 0x02}, {'!', 0x02}, {'0', 0x0B},
      {'q', 0x10},  {'Q', 0x10}, {'a', 0x1E}, {'A', 0x1E}, {'r', 0x13}, {'l', 0x26}, {'z', 0x2C}, {'m', 0x32},
      {'/', 0x35},  {'?', 0x35}, {'`', 0x29}, {'\\', 0x2B}, {1, 0x1E},  {0xA4, 0},   {0x7F, 0},   {0, 0},
  };
  for (const auto& [character, scanCode] : cases) {
    const platform::Key key = platform::keyForCharacter(character);
    EXPECT_EQ(key.character, character);
    EXPECT_EQ(key.scanCode, scanCode) << "character " << int{character};
  }
}

TEST(Keyboard, ReadKeyWaitsShowingEachRefresh) {
  ClockHost host;
  int waits = 0;
  // Plays the part of time passing and of the user. Each wait moves the clock to the deadline it
  // was given, which must already be in the list when this is called, and the third wait also
  // types the key.
  host.onKeyWait = [&] {
    host.time = host.keyWaitDeadlines.back();
    if (++waits == 3) platform::typeKey(platform::keyForCharacter('k'));
  };
  std::uint8_t read = 0;
  runBody(host, [&] { read = platform::consoleReadKey(); });
  EXPECT_EQ(read, 'k');
  EXPECT_EQ(host.keyWaitDeadlines,
            (std::vector<std::int64_t>{platform::refreshStart(1), platform::refreshStart(2), platform::refreshStart(3)}));
  // Refresh 0 is shown before the first wait, and one more after each wait. Refresh 3 is among
  // them because the clock had reached it when the key arrived.
  EXPECT_EQ(host.presented, (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_GE(host.polls, 4);
}

// --- console -----------------------------------------------------------------

TEST(Console, LinesGoDownTheScreenAsBytes) {
  ClockHost host;
  runBody(host, [] {
    platform::consoleClear();
    platform::consoleWriteLine("");
    // The byte A2h is stored in the cell unchanged, with no conversion to or from another
    // character set. In the literal the hex escape ends at the 'n', which is not a hex digit.
    platform::consoleWriteLine("Demostraci\xA2n");
  });
  EXPECT_EQ(rowText(0), "");
  EXPECT_EQ(rowText(1), "Demostraci\xA2n");
  // Row 1, column 10: the cell of the A2h byte, after the ten characters of "Demostraci".
  EXPECT_EQ(platform::textScreen()[80 + 10].attribute, 0x07);
  EXPECT_EQ(platform::cursorRow(), 2);
  EXPECT_EQ(platform::cursorColumn(), 0);
}

TEST(Console, LongLinesWrapAtColumn80) {
  struct Case {
    int length;
    std::vector<int> rowLengths;
    int cursorRow;
  };
  // Writing column 80 moves the cursor to the next row at once, and the end of the line then moves
  // it down again. So 80 characters leave row 1 empty and the cursor on row 2, while 79 leave it
  // on row 1. With 85, the five left over stand on row 1 and the cursor ends on row 2.
  const Case cases[] = {{79, {79, 0}, 1}, {80, {80, 0, 0}, 2}, {85, {80, 5, 0}, 2}, {160, {80, 80, 0, 0}, 3}};
  for (const Case& c : cases) {
    ClockHost host;
    runBody(host, [&] { platform::consoleWriteLine(std::string(c.length, 'x')); });
    for (std::size_t row = 0; row < c.rowLengths.size(); ++row) {
      EXPECT_EQ(rowText(static_cast<int>(row)).size(), static_cast<std::size_t>(c.rowLengths[row]))
          << c.length << " characters, row " << row;
    }
    EXPECT_EQ(platform::cursorRow(), c.cursorRow) << c.length;
    EXPECT_EQ(platform::cursorColumn(), 0);
  }
}

TEST(Console, TheScreenScrollsAtTheBottom) {
  ClockHost host;
  runBody(host, [] {
    for (int line = 1; line <= 30; ++line) platform::consoleWriteLine("line " + std::to_string(line));
  });
  EXPECT_EQ(rowText(0), "line 7");
  EXPECT_EQ(rowText(23), "line 30");
  EXPECT_EQ(rowText(24), "");
  EXPECT_EQ(platform::cursorRow(), 24);
}

TEST(Console, ClearBlanksTheScreenAndHomesTheCursor) {
  ClockHost host;
  runBody(host, [] {
    for (int line = 0; line < 5; ++line) platform::consoleWriteLine("text");
    platform::consoleClear();
  });
  for (int row = 0; row < platform::kTextRows; ++row) EXPECT_EQ(rowText(row), "");
  EXPECT_EQ(platform::cursorRow(), 0);
  EXPECT_EQ(platform::cursorColumn(), 0);
}

TEST(Console, StartConsoleTurnsAGraphicsScreenIntoTextAndKeepsAText) {
  ClockHost host;
  std::uint8_t modeAfterStart = 0;
  std::string keptRow;
  runBody(host, [&] {
    platform::consoleWriteLine("kept");
    platform::startConsole();
    // The row is copied during the run, because the mode sets that follow clear the text screen.
    keptRow = rowText(0);
    platform::setVideoMode(platform::kModeGraphics);
    platform::startConsole();
    modeAfterStart = platform::videoMode();
  });
  EXPECT_EQ(keptRow, "kept");
  EXPECT_EQ(modeAfterStart, platform::kModeText);
}

// --- break -------------------------------------------------------------------

TEST(Break, EndsTheProgramWith255AtTheNextConsoleCall) {
  struct Case {
    const char* call;
    void (*consoleCall)();
  };
  const Case cases[] = {
      {"consoleWriteLine", [] { platform::consoleWriteLine("x"); }},
      {"consoleKeyPressed", [] { platform::consoleKeyPressed(); }},
      {"consoleReadKey", [] { platform::consoleReadKey(); }},
      {"consoleClear", [] { platform::consoleClear(); }},
  };
  // Each console call gets a run of its own, since the break ends the run. For consoleReadKey the
  // buffer is empty, so the break must also get it out of waiting for a key.
  for (const Case& c : cases) {
    ClockHost host;
    bool passed = false;
    const int code = runBody(host, [&] {
      platform::setVideoMode(platform::kModeGraphics);
      platform::requestBreak();
      // The run must come through this port write with the break already pending. The break is
      // acted on only at a console call, so programs stop at those points and not in the middle of
      // drawing.
      platform::outByte(platform::kDacWriteIndex, 0);  // not a console call: goes on
      c.consoleCall();
      // Reached only if the console call returns, which would mean the break was not taken.
      passed = true;
    });
    EXPECT_EQ(code, 255) << c.call;
    EXPECT_FALSE(passed) << c.call;
    EXPECT_EQ(platform::videoMode(), platform::kModeGraphics) << "the screen stays as it was";
  }
  ClockHost host;
  EXPECT_EQ(runBody(host, [] { platform::consoleWriteLine("a new run"); }), 0) << "a new run starts without the break";
}

TEST(Break, FromASignalHandler) {
  ClockHost host;
  // requestBreak runs inside a signal handler here, so it may do only what is allowed there, such
  // as setting a flag: no allocation, no locks, no output and no exception. The ending of the run
  // is left to the next console call.
  const auto previous = std::signal(SIGUSR1, [](int) { platform::requestBreak(); });
  const int code = runBody(host, [] {
    // raise returns only after the handler has run, so the break is pending before the console
    // call below.
    std::raise(SIGUSR1);
    platform::consoleKeyPressed();
  });
  // Puts the old handling back, so a later SIGUSR1 in this process does not request a break in
  // some other test.
  std::signal(SIGUSR1, previous);
  EXPECT_EQ(code, 255);
}

// --- scan-out ----------------------------------------------------------------

platform::Picture& pictureBuffer() {
  static platform::Picture picture;
  return picture;
}

// The 9 pixels of line `line` of text cell (column, row) as a bit pattern, leftmost in bit 8.
unsigned cellLine(const platform::Picture& picture, int column, int row, int line) {
  // Cells are 9 pixels wide and 16 lines high, which makes 80 columns 720 pixels and 25 rows 400
  // lines. Each step shifts the earlier pixels left, so the first ends in bit 8 and the ninth in
  // bit 0. The grey is the DAC level 42 of 63 widened to eight bits, 170 or AAh.
  unsigned bits = 0;
  for (int x = 0; x < 9; ++x) {
    const std::uint32_t pixel = picture.pixels[(row * 16 + line) * picture.width + column * 9 + x];
    EXPECT_TRUE(pixel == 0xAAAAAA || pixel == 0x000000) << std::hex << pixel;
    bits = bits << 1 | (pixel == 0xAAAAAA);
  }
  return bits;
}

TEST(ScanOut, TextCellsAreGlyphsInGreyOnBlack) {
  ClockHost host;
  // Fills row 0 with one case per column: 'A', a space, 'o', o with acute, a horizontal line and a
  // vertical line. The loop below addresses them as columns 0 to 5.
  runBody(host, [] {
    platform::consoleWriteLine("A o\xA2\xC4\xB3");
    platform::consoleWriteLine("");
  });
  platform::Picture& picture = pictureBuffer();
  platform::scanOut(16, picture);  // the cursor is off in refreshes 16..31
  ASSERT_EQ(picture.width, 720);
  ASSERT_EQ(picture.height, 400);
  bool aHasInk = false;
  bool accentDiffers = false;
  for (int line = 0; line < 16; ++line) {
    const unsigned a = cellLine(picture, 0, 0, line);
    // Without a line that has ink, a font and a picture that are both blank would pass the
    // comparison with the glyph table.
    aHasInk |= a != 0;
    // A glyph line has eight bits and a cell line nine. The shift by one puts the glyph into the
    // left eight pixels and leaves bit 0, the ninth, as 0.
    EXPECT_EQ(a, unsigned{platform::kFontGlyphs['A'][line]} << 1) << "the 9th column stays blank";
    EXPECT_EQ(cellLine(picture, 1, 0, line), 0u) << "space";
    accentDiffers |= cellLine(picture, 2, 0, line) != cellLine(picture, 3, 0, line);
    // Box drawing C0h..DFh repeats the 8th column into the 9th; B3h (a vertical line) does not.
    const unsigned horizontal = cellLine(picture, 4, 0, line);
    // Bit 0 is the ninth pixel and bit 1 the eighth. Repeating it is what lets horizontal lines of
    // neighbouring cells join without a gap.
    EXPECT_EQ(horizontal & 1, horizontal >> 1 & 1) << "line " << line;
    EXPECT_EQ(cellLine(picture, 5, 0, line) & 1, 0u);
  }
  EXPECT_TRUE(aHasInk);
  EXPECT_TRUE(accentDiffers) << "o with acute (A2h) must differ from o";
}

TEST(ScanOut, TheCursorBlinksOnTheLastTwoLinesOfItsCell) {
  ClockHost host;
  runBody(host, [] { platform::consoleWriteLine("ab"); });  // the cursor at row 1, column 0
  platform::Picture& picture = pictureBuffer();
  // Refreshes on both sides of each change: 0 and 15 lie in the first sixteen, with the cursor on,
  // 16 and 31 in the next, with it off, and 32 begins the cycle again.
  for (std::int64_t refresh : {0, 15, 16, 31, 32}) {
    platform::scanOut(refresh, picture);
    const bool shown = refresh / 16 % 2 == 0;
    for (int line = 0; line < 14; ++line) EXPECT_EQ(cellLine(picture, 0, 1, line), 0u);
    for (int line = 14; line < 16; ++line) {
      // 0x1FF is nine set bits: the cursor also covers the ninth pixel, which most characters
      // leave blank.
      EXPECT_EQ(cellLine(picture, 0, 1, line), shown ? 0x1FFu : 0u) << "refresh " << refresh;
    }
    EXPECT_EQ(cellLine(picture, 1, 1, 15), 0u) << "nowhere else";
  }
}

TEST(ScanOut, GraphicsPixelsGoThroughTheDac) {
  ClockHost host;
  runBody(host, [] {
    platform::setVideoMode(platform::kModeGraphics);
    platform::outByte(platform::kDacWriteIndex, 1);
    // Six bytes written from index 1 on set colours 1 and 2. The levels include both ends, 0 and
    // 63, and values next to them, where a widening that merely shifts by two would give 252
    // instead of 255.
    const std::uint8_t rgb[] = {63, 32, 0, 1, 16, 62};
    platform::outBlock(platform::kDacData, rgb, sizeof rgb);
    platform::frameMemory()[0] = 1;
    platform::frameMemory()[319] = 2;
    // 320 * 199 + 319 is 63999, the last pixel of the picture. Colour 15 was not touched, so it
    // shows the white of the default palette.
    platform::frameMemory()[320 * 199 + 319] = 15;
  });
  platform::Picture& picture = pictureBuffer();
  platform::scanOut(0, picture);
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  EXPECT_EQ(picture.pixels[0], 0xFF8200u);  // 63 -> 255, 32 -> 130, 0 -> 0
  EXPECT_EQ(picture.pixels[319], 0x0441FBu);  // 1 -> 4, 16 -> 65, 62 -> 251
  EXPECT_EQ(picture.pixels[1], 0x000000u);
  EXPECT_EQ(picture.pixels[320 * 200 - 1], 0xFFFFFFu);
}

TEST(Font, GlyphsAreLookedUpByTheCharacterEachByteShows) {
  // A few glyphs whose shape says which character they are.
  EXPECT_EQ(platform::kFontGlyphs[0x00], platform::Glyph{});
  EXPECT_EQ(platform::kFontGlyphs[0x20], platform::Glyph{});
  // Sixteen bytes, one per line from the top, with the leftmost pixel in the highest bit.
  const platform::Glyph smiley = {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD,
                                  0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(platform::kFontGlyphs[0x01], smiley);
  EXPECT_EQ(platform::kFontGlyphs[0xDB], (platform::Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
      << "full block";
  EXPECT_EQ(platform::kFontGlyphs[0xC4][7], 0xFF) << "horizontal line across the middle";
  EXPECT_NE(platform::kFontGlyphs[0xA2], platform::kFontGlyphs['o']);
  EXPECT_NE(platform::kFontGlyphs[0xA0], platform::kFontGlyphs['a']);
  // Skips the top five lines, where the accent stands. From there down the two glyphs must be
  // equal, which an accented letter other than o would not be.
  EXPECT_EQ(std::vector<std::uint8_t>(platform::kFontGlyphs[0xA2].begin() + 5, platform::kFontGlyphs[0xA2].end()),
            std::vector<std::uint8_t>(platform::kFontGlyphs['o'].begin() + 5, platform::kFontGlyphs['o'].end()))
      << "the same o under the accent";
}

// --- heap --------------------------------------------------------------------

TEST(Heap, BlocksWithinTheCapacityAndGivenBack) {
  ClockHost host;
  std::size_t inUse = 0;
  const int code = runBody(host, [&] {
    // The first block is given back before the second is asked for, so just one of the two large
    // blocks counts at any time and the total at the end is 409600 + 64000 = 473600 bytes.
    void* first = platform::heapAlloc(400 * 1024);
    platform::heapFree(first, 400 * 1024);
    void* second = platform::heapAlloc(400 * 1024);  // room again
    void* third = platform::heapAlloc(64000);
    // Taken while the run still holds the blocks, because the end of the run brings the count back
    // to 0.
    inUse = platform::heapBytesInUse();
    // Writes the full length of both blocks, so a block shorter than was asked for has a chance to
    // fail here.
    std::memset(second, 1, 400 * 1024);
    std::memset(third, 2, 64000);
    // Both left to the end of the run, which gives them back.
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(inUse, 400u * 1024 + 64000);
  EXPECT_EQ(platform::heapBytesInUse(), 0u);
}

TEST(Heap, ARequestBeyondTheCapacityIsRuntimeError203) {
  ClockHost host;
  int pages = 0;
  testing::internal::CaptureStdout();
  const int code = runBody(host, [&] {
    // The loop has no end of its own: only the run-time error of a refused request stops it. A
    // page is counted after its request has returned, so the refused one is not counted and the
    // result is the capacity divided by 64000, rounded down.
    for (;;) {
      platform::heapAlloc(64000);
      ++pages;
    }
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 203);
  EXPECT_EQ(pages, static_cast<int>(platform::kHeapCapacity / 64000));
  // regex_match needs the whole output to fit the pattern, so any text before or after the one
  // line fails too.
  EXPECT_TRUE(std::regex_match(out, std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"))) << out;
}

TEST(Heap, ExactlyTheFreeBytesAreGivenAndOneByteMoreIsRefused) {
  constexpr std::size_t kPage = 64000;
  constexpr std::size_t kRest = platform::kHeapCapacity - kPage;
  struct Case {
    const char* what;
    // A 0 is no request but a mark in the list: it gives the first block back.
    std::vector<std::size_t> requests;  // in order; all but a refused last one are given
    int code;
  };
  const Case cases[] = {
      {"the whole heap", {platform::kHeapCapacity}, 0},
      {"one byte beyond the whole heap", {platform::kHeapCapacity + 1}, 203},
      {"a page, then all the rest", {kPage, kRest}, 0},
      {"a page, then one byte beyond the rest", {kPage, kRest + 1}, 203},
      {"a page given back, then the whole heap", {kPage, 0, platform::kHeapCapacity}, 0},
  };
  for (const Case& c : cases) {
    ClockHost host;
    std::vector<std::size_t> inUse;  // after each request given
    testing::internal::CaptureStdout();
    const int code = runBody(host, [&] {
      void* page = nullptr;
      for (std::size_t bytes : c.requests) {
        if (bytes == 0) {
          platform::heapFree(page, kPage);  // 0: the first block given back
        } else {
          void* block = platform::heapAlloc(bytes);
          // Keeps the first block only, as that is the one a 0 in the list returns with the size
          // kPage.
          if (page == nullptr) page = block;
        }
        // A refused request ends the run before this line, so the vector is one shorter than the
        // list when code 203 is expected. For {page, 0, whole heap} it becomes 64000, 0 and the
        // capacity.
        inUse.push_back(platform::heapBytesInUse());
      }
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code) << c.what << ": " << out;
    const std::size_t given = c.code == 0 ? c.requests.size() : c.requests.size() - 1;
    EXPECT_EQ(inUse.size(), given) << c.what;
    // The size check above does not stop the test when it fails, so back() needs its own guard
    // against an empty vector.
    if (c.code == 0 && !inUse.empty()) {
      EXPECT_EQ(inUse.back(), platform::kHeapCapacity) << c.what << ": all of it in use at the end";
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
      {"refused heap", true, [] { platform::heapAlloc(64000); }, 203},
      {"a block never handed out", false, [] {
         static std::uint8_t notFromTheHeap[16];
         platform::heapFree(notFromTheHeap, sizeof notFromTheHeap);
       }, 204},
      {"the wrong size", false, [] { platform::heapFree(platform::heapAlloc(100), 99); }, 204},
  };
  for (const Case& c : cases) {
    ClockHost host;
    // Set outside the run, so the start of a run must leave it alone. It is cleared again below,
    // or the heap tests that follow would be refused as well.
    platform::setHeapRefused(c.refused);
    testing::internal::CaptureStdout();
    const int code = runBody(host, c.body);
    const std::string out = testing::internal::GetCapturedStdout();
    platform::setHeapRefused(false);
    EXPECT_EQ(code, c.code) << c.what;
    // "Runtime error " has 14 characters, the code 3 and " at" 3: together the 20 compared. The
    // address after them is left to the test of the address itself.
    EXPECT_EQ(out.substr(0, 20), "Runtime error " + std::to_string(c.code) + " at") << c.what;
  }
}

// --- run-time error report -------------------------------------------------

// Where the executable's image starts, from the kernel's map of this process:
// its lowest mapping of the executable's own file.
std::uintptr_t imageStart() {
  char exe[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return 0;
  const std::string path(exe, static_cast<std::size_t>(length));
  std::ifstream maps("/proc/self/maps");
  std::uintptr_t lowest = UINTPTR_MAX;
  std::string line;
  while (std::getline(maps, line)) {
    // The path stands at the end of a map line, so only the end is compared. The length test comes
    // first because the subtraction would wrap round for a line shorter than the path.
    if (line.size() < path.size() || line.compare(line.size() - path.size(), path.size(), path) != 0) continue;
    // A line begins with its range as start-end in hex, so the text before the first '-' is the
    // start. The file has several mappings, for code, constants and data, and the lowest marks the
    // start of the image.
    lowest = std::min<std::uintptr_t>(lowest, std::stoull(line.substr(0, line.find('-')), nullptr, 16));
  }
  return lowest == UINTPTR_MAX ? 0 : lowest;
}

volatile void* keptBlock = nullptr;
volatile int callsAfter = 0;  // work after each call, so no call below is a jump that leaves its function

// Kept out of line so that the return address of heapAlloc lies in this function and not in
// whatever calls it. One byte more than the capacity is refused in any state of the heap.
[[gnu::noinline]] void refuseHere() {
  keptBlock = platform::heapAlloc(platform::kHeapCapacity + 1);
  callsAfter = callsAfter + 1;
}
// The static array has a real address that no heapAlloc call has returned, so giving it back must
// be reported, with this function as the place.
[[gnu::noinline]] void badReturnHere() {
  static std::uint8_t notFromTheHeap[16];
  platform::heapFree(notFromTheHeap, sizeof notFromTheHeap);
  callsAfter = callsAfter + 1;
}
[[gnu::noinline]] void reportHere() {
  platform::runtimeError(200);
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
  const std::uintptr_t start = imageStart();
  ASSERT_NE(start, 0u) << "no mapping of the test executable in /proc/self/maps";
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
    // Puts the two halves together again: 0001:2345 becomes 0x12345. The shift binds more tightly
    // than the |.
    const std::uintptr_t place = std::stoul(match[2].str(), nullptr, 16) << 16 | std::stoul(match[3].str(), nullptr, 16);
    // Taking the image's start off the function's address puts it on the same scale as the printed
    // place, wherever the process was loaded.
    const std::uintptr_t function = reinterpret_cast<std::uintptr_t>(c.caller) - start;
    // Strictly greater, since a return address follows the call instruction and so cannot be the
    // function's first byte. The upper limit catches an address taken in some other, distant
    // function, such as one inside the platform.
    EXPECT_GT(place, function) << c.what << ": " << out << " for a caller at " << std::hex << function;
    EXPECT_LE(place, function + kMostFunctionBytes) << c.what << ": " << out << " for a caller at " << std::hex
                                                    << function;
  }
}

// --- run time ----------------------------------------------------------------

TEST(Run, StartUpThenMainRoutineThenExitCode) {
  // Static, because lambdas without captures can use it only that way. It is cleared at once, as
  // it keeps its text when the test is repeated in the same process.
  static std::string order;
  order.clear();
  ClockHost host;
  // exitProgram does not come back to its caller, so "never;" must not appear, and its argument
  // becomes the result of runProgram.
  const platform::Program program{"order", [] { order += "start;"; }, [] {
                                    order += "main;";
                                    platform::exitProgram(7);
                                    order += "never;";
                                  }};
  EXPECT_EQ(platform::runProgram(host, program), 7);
  EXPECT_EQ(order, "start;main;");
  // A program may have no start-up routine, given as nullptr, and one whose main routine returns
  // normally ends with code 0.
  const platform::Program returning{"returning", nullptr, [] { order += "again;"; }};
  EXPECT_EQ(platform::runProgram(host, returning), 0);
  EXPECT_EQ(order, "start;main;again;");
}

TEST(Run, EveryRunStartsOnAFreshMachine) {
  ClockHost first;
  // Leaves something behind in each part that keeps state: text and cursor, two waiting keys, the
  // mode, a palette entry, frame memory and a heap block that is not returned.
  runBody(first, [] {
    platform::consoleWriteLine("left behind");
    platform::typeKey(platform::keyForCharacter('a'));
    platform::typeKey(platform::extendedKey(platform::kScanF1));
    platform::setVideoMode(platform::kModeGraphics);
    platform::outByte(platform::kDacWriteIndex, 0);
    platform::outByte(platform::kDacData, 63);
    platform::frameMemory()[5] = 9;
    platform::heapAlloc(1000);
  });
  ClockHost second;
  // The starting values here are ones the checks would reject, so a second run that never reached
  // its body would fail the test.
  bool keyWaiting = true;
  int cursor = -1;
  std::string row0 = "?";
  runBody(second, [&] {
    keyWaiting = platform::consoleKeyPressed();
    cursor = platform::cursorRow() * 80 + platform::cursorColumn();
    row0 = rowText(0);
    // Asks for the full capacity, which can be given only if the 1000 bytes of the first run no
    // longer count.
    platform::heapAlloc(platform::kHeapCapacity);  // the whole heap is free again
  });
  EXPECT_FALSE(keyWaiting);
  EXPECT_EQ(cursor, 0);
  EXPECT_EQ(row0, "");
  EXPECT_EQ(platform::frameMemoryBytes()[5], 0);
  EXPECT_EQ(dacEntry(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(second.presented.front(), 0) << "the second run's clock starts again at refresh 0";
}

TEST(Run, ExitOutsideARunEndsTheProcess) {
  // The call runs in a child process, as it would otherwise end the test program. The empty
  // pattern accepts whatever is written to the error output.
  EXPECT_EXIT(platform::exitProgram(3), testing::ExitedWithCode(3), "");
}

// --- code page 437 -----------------------------------------------------------

TEST(Cp437, KnownCharactersBothWays) {
  const std::pair<std::uint8_t, char32_t> cases[] = {
      {0x01, U'☺'}, {0x03, U'♥'}, {0x0D, U'♪'}, {0x1F, U'▼'}, {0x41, U'A'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0xA0, U'á'}, {0xA2, U'ó'}, {0xA4, U'ñ'}, {0xB0, U'░'}, {0xC4, U'─'}, {0xDB, U'█'}, {0xE1, U'ß'},
      {0xE3, U'π'}, {0xFB, U'√'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [code, character] : cases) {
    EXPECT_EQ(platform::cp437ToUnicode(code), character) << int{code};
    EXPECT_EQ(platform::unicodeToCp437(character), code) << int{code};
  }
  EXPECT_EQ(platform::unicodeToCp437(U'€'), -1);
  EXPECT_EQ(platform::unicodeToCp437(U'ő'), -1);
  // Two characters lead to byte 0x0D: the note it shows and the carriage return. The way back from
  // a byte gives the note, so turning a control character into its byte and back does not return
  // the same character.
  EXPECT_EQ(platform::unicodeToCp437(U'\r'), 0x0D) << "a control character keeps its byte";
  EXPECT_EQ(platform::unicodeToCp437(U'\x1B'), 0x1B);
}

// Going to Unicode and back must give the same byte. If two bytes showed the same character, only
// one of them could come back, so this also proves that no two are alike. Byte 0 is left out.
TEST(Cp437, EveryByteHasItsOwnCharacter) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(platform::unicodeToCp437(platform::cp437ToUnicode(static_cast<std::uint8_t>(code))), code) << code;
  }
}

// --- real clock --------------------------------------------------------------

// Byte sequences from the definition of UTF-8: 7, 11, 16 and 21 bits of the
// character in one to four bytes, the lead's high bits giving the length.
TEST(Utf8, EveryLengthBothWaysAtItsLimits) {
  // Pairs on both sides of each change of length: 7Fh and 80h, 7FFh and 800h, FFFFh and 10000h,
  // then the last code point 10FFFFh. The zero character is built with a length, since a plain
  // literal would end at it and give an empty string.
  const std::pair<char32_t, std::string> cases[] = {
      {U'\0', std::string(1, '\0')},   {U'A', "A"},
      {0x7F, "\x7F"},                  {0x80, "\xC2\x80"},
      {U'ó', "\xC3\xB3"},             {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},         {U'═', "\xE2\x95\x90"},
      {0xFFFF, "\xEF\xBF\xBF"},        {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [character, bytes] : cases) {
    // The text already there shows that appendUtf8 adds to the string and does not replace it.
    std::string written = "<";
    platform::appendUtf8(written, character);
    EXPECT_EQ(written, "<" + bytes) << static_cast<unsigned>(character);
    // nextUtf8 reads at this position and moves it past the bytes it used, so it must end at the
    // length of the sequence.
    std::size_t at = 0;
    EXPECT_EQ(platform::nextUtf8(bytes, at), std::optional<char32_t>(character)) << static_cast<unsigned>(character);
    EXPECT_EQ(at, bytes.size());
  }
}

TEST(Utf8, AMalformedSequenceIsSkippedByItsFirstByte) {
  // C0 AF carries the bits of 2Fh, a slash that belongs in one byte, and F4 90 80 80 would be
  // 110000h, one past the last code point. Only one byte is skipped even when more seem to belong
  // to the sequence, so after C3h the '(' is still there to be read as a character of its own.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"stray continuation", "\x80"},     {"invalid lead", "\xFF"},
      {"cut off", "\xE2\x95"},            {"lead without continuation", "\xC3("},
      {"overlong slash", "\xC0\xAF"},     {"overlong three bytes", "\xE0\x80\xAF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
  };
  for (const auto& test : cases) {
    std::size_t at = 0;
    EXPECT_EQ(platform::nextUtf8(test.bytes, at), std::nullopt) << test.name;
    EXPECT_EQ(at, 1u) << test.name;
  }
}

std::int64_t monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The seconds are widened before they are multiplied, so the product is worked out in 64 bits.
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Read between two reads of CLOCK_MONOTONIC itself: the wall clock, another
// unit or a dropped tv_nsec lands outside them.
TEST(RealtimeClock, ReadsTheMonotonicClockInNanoseconds) {
  for (int read = 0; read < 3; ++read) {
    const std::int64_t before = monotonicNow();
    const std::int64_t value = platform::monotonicNanoseconds();
    const std::int64_t after = monotonicNow();
    // Equal values are allowed, as two reads may fall within one tick of the clock.
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
  }
}

// Whether sleepUntilMonotonic(deadline) returns within `bound`: the sleep
// runs on a thread of its own, so that one which never ends fails the test
// here, saying so, instead of hanging it.
bool sleepReturnsWithin(std::int64_t deadline, std::chrono::seconds bound) {
  // Shared with the thread because this function can return on a timeout while the thread is still
  // asleep. A promise on this stack would be gone by the time the thread set it; the copy of the
  // pointer keeps it alive until then.
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> done = returned->get_future();
  // Detached, since joining would bring back the endless wait this function avoids. The deadline
  // is captured by value for the same reason as the promise is shared.
  std::thread([deadline, returned] {
    platform::sleepUntilMonotonic(deadline);
    returned->set_value();
  }).detach();
  // A false result means the time ran out. The destructor of a future taken from a promise does
  // not block, so leaving here does not wait for the thread.
  return done.wait_for(bound) == std::future_status::ready;
}

TEST(RealtimeClock, SleepsToAnAbsoluteDeadline) {
  const std::int64_t deadline = platform::monotonicNanoseconds() + 2'000'000;
  ASSERT_TRUE(sleepReturnsWithin(deadline, std::chrono::seconds(10))) << "a 2 ms sleep still sleeps after 10 s";
  // A sleep may end late but not early, so only the lower limit is checked.
  EXPECT_GE(platform::monotonicNanoseconds(), deadline);
}

// A deadline already passed returns at once. A sleep that took it for an
// interval would last as long as the clock has run (the machine's uptime);
// one that retried a deadline it cannot represent would never end.
TEST(RealtimeClock, ADeadlinePassedReturnsAtOnce) {
  const std::int64_t now = platform::monotonicNanoseconds();
  // From one nanosecond ago down to the smallest value there is. Split into seconds and
  // nanoseconds by truncating division, -1 becomes 0 s and -1 ns, which is not a valid timespec,
  // so deadlines below zero need more care than those merely past.
  const std::int64_t passed[] = {now - 1, now / 2, 1, 0, -1, INT64_MIN};
  for (const std::int64_t deadline : passed) {
    ASSERT_TRUE(sleepReturnsWithin(deadline, std::chrono::seconds(10)))
        << "sleepUntilMonotonic(" << deadline << ") still sleeps after 10 s, the clock at " << now;
  }
}

}  // namespace
