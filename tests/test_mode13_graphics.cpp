// mode13's frame side: row table, modes, pages, fill and copy, retrace wait, palette.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "guarded_page.h"
#include "mode13/mode13.h"
#include "platform/adapter.h"
#include "platform/heap.h"
#include "platform/platform.h"
#include "tests/programs/clock_host.h"

namespace {

using testing_support::ClockHost;
using testing_support::runBody;

using testing_support::GuardedPage;

constexpr std::uint8_t kGuardByte = 0xEE;

TEST(RowOffsets, StartUpFillsTheTableAndClearsTheFlag) {
  mode13::graphicsActive = 1;
  mode13::rowOffset.fill(7);
  mode13::buildRowOffsets();
  EXPECT_EQ(mode13::graphicsActive, 0);
  for (int y = 0; y < mode13::kPageHeight; ++y) ASSERT_EQ(mode13::rowOffset[y], 320 * y) << y;
  EXPECT_EQ(mode13::rowOffset[199], 63680);
}

TEST(Modes, EnterAndLeaveFollowTheAdapter) {
  ClockHost host;
  std::uint8_t inGraphics[2] = {};
  runBody(host, [&] {
    platform::consoleWriteLine("text before");
    mode13::enterGraphics();
    inGraphics[0] = platform::videoMode();
    inGraphics[1] = mode13::graphicsActive;
    mode13::leaveGraphics();
  });
  EXPECT_EQ(inGraphics[0], platform::kModeGraphics);
  EXPECT_EQ(inGraphics[1], 1);
  EXPECT_EQ(platform::videoMode(), platform::kModeText);
  EXPECT_EQ(mode13::graphicsActive, 0);
  EXPECT_EQ(platform::textScreen()[0].character, ' ') << "text mode comes back cleared";
}

TEST(Pages, ClearSetsExactlyTheSixtyFourThousandBytes) {
  for (std::uint8_t colour : {0x00, 0x5A, 0xFF}) {
    GuardedPage page;
    mode13::clearPage(colour, page.base());
    for (int i = 0; i < mode13::kPageBytes; ++i) ASSERT_EQ(page.base()[i], colour) << i;
    EXPECT_TRUE(page.guardsIntact());
  }
}

TEST(Pages, ClearAndCopyNeedNoAlignment) {
  std::vector<std::uint8_t> bytes(mode13::kPageBytes + 3, kGuardByte);
  mode13::PageBase odd = bytes.data() + 1;
  mode13::clearPage(0x21, odd);
  EXPECT_EQ(bytes[0], kGuardByte);
  EXPECT_EQ(odd[0], 0x21);
  EXPECT_EQ(odd[mode13::kPageBytes - 1], 0x21);
  EXPECT_EQ(bytes[mode13::kPageBytes + 1], kGuardByte);
  GuardedPage destination;
  mode13::copyPage(odd, destination.base());
  EXPECT_EQ(destination.base()[mode13::kPageBytes - 1], 0x21);
}

TEST(Pages, CopyWritesExactlyOffsetsZeroTo63999) {
  GuardedPage source;
  GuardedPage destination;
  for (int i = 0; i < mode13::kPageBytes; ++i) source.base()[i] = static_cast<std::uint8_t>(i * 31 + i / 320);
  mode13::copyPage(source.base(), destination.base());
  EXPECT_EQ(std::memcmp(source.base(), destination.base(), mode13::kPageBytes), 0);
  EXPECT_TRUE(destination.guardsIntact());
}

TEST(Pages, CopyToTheScreenIsShown) {
  ClockHost host;
  std::uint8_t shownPixel = 0;
  host.onPresent = [&](std::int64_t, const platform::Picture&) {
    if (platform::videoMode() == platform::kModeGraphics) shownPixel = platform::frameMemoryBytes()[320 * 100 + 160];
  };
  runBody(host, [] {
    static GuardedPage page;
    mode13::enterGraphics();
    mode13::clearPage(0x33, page.base());
    mode13::waitRetrace();
    mode13::copyPage(page.base(), mode13::screenBase());
    platform::consoleKeyPressed();
  });
  EXPECT_EQ(mode13::screenBase(), platform::frameMemory());
  EXPECT_EQ(shownPixel, 0x33);
}

TEST(Pages, AllocAndFreeThroughTheHeap) {
  ClockHost host;
  mode13::PageHandle handleAfterAlloc = nullptr;
  mode13::PageHandle handleAfterFree = &handleAfterAlloc;
  mode13::PageBase baseAfterFree = nullptr;
  std::size_t inUse[2] = {};
  const int code = runBody(host, [&] {
    mode13::PageHandle handle = nullptr;
    mode13::PageBase base = nullptr;
    mode13::allocPage(handle, base);
    handleAfterAlloc = handle;
    inUse[0] = platform::heapBytesInUse();
    mode13::clearPage(1, base);  // all 64000 bytes are the caller's
    EXPECT_EQ(static_cast<void*>(base), handle) << "the base is the block's first byte";
    mode13::freePage(handle);
    inUse[1] = platform::heapBytesInUse();
    handleAfterFree = handle;
    baseAfterFree = base;
  });
  EXPECT_EQ(code, 0);
  EXPECT_NE(handleAfterAlloc, nullptr);
  EXPECT_EQ(inUse[0], 64000u);
  EXPECT_EQ(inUse[1], 0u);
  EXPECT_EQ(handleAfterFree, nullptr);
  EXPECT_EQ(static_cast<void*>(baseAfterFree), handleAfterAlloc) << "the base keeps the old address";
}

TEST(Pages, ARefusedPageEndsTheRunWith203StillInTextMode) {
  ClockHost host;
  bool passedAlloc = false;
  platform::setHeapRefused(true);
  testing::internal::CaptureStdout();
  const int code = runBody(host, [&] {
    mode13::PageHandle handle = nullptr;
    mode13::PageBase base = nullptr;
    mode13::allocPage(handle, base);
    passedAlloc = true;
    mode13::enterGraphics();
  });
  const std::string out = testing::internal::GetCapturedStdout();
  platform::setHeapRefused(false);
  EXPECT_EQ(code, 203);
  EXPECT_FALSE(passedAlloc);
  EXPECT_EQ(platform::videoMode(), platform::kModeText);
  EXPECT_EQ(out.substr(0, 21), "Runtime error 203 at ");
}

TEST(Palette, SetPaletteLoadsAllEntriesInStorageOrder) {
  ClockHost host;
  mode13::Palette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>((i * 5 + i / 3) % 64);
  palette[0] = 17;    // colour 0's red
  palette[767] = 42;  // colour 255's blue
  runBody(host, [&] {
    mode13::enterGraphics();
    platform::outByte(platform::kDacWriteIndex, 77);  // left mid-entry by someone else
    platform::outByte(platform::kDacData, 1);
    mode13::setPalette(palette);
  });
  EXPECT_EQ(platform::dac(), palette);
  EXPECT_EQ(platform::dac()[0], 17);
  EXPECT_EQ(platform::dac()[767], 42);
}

TEST(Retrace, AWaitCalledMidRetraceReturnsAtTheFollowingOne) {
  ClockHost host;
  host.time = platform::refreshStart(20) + 20'000;
  std::int64_t returned = 0;
  runBody(host, [&] {
    mode13::enterGraphics();
    mode13::waitRetrace();
    returned = host.time;
  });
  EXPECT_EQ(returned, platform::refreshStart(21));
}

TEST(Retrace, SuccessiveWaitsReturnAtEachRefreshStart) {
  ClockHost host;
  host.time = platform::refreshStart(3) + 7'000'000;  // between retraces
  std::vector<std::int64_t> returns;
  runBody(host, [&] {
    for (int i = 0; i < 10; ++i) {
      const int sleepsBefore = host.sleeps;
      mode13::waitRetrace();
      returns.push_back(host.time);
      EXPECT_LE(host.sleeps - sleepsBefore, 2) << "a wait sleeps instead of spinning";
      host.time += 1'000'000;  // drawing the next frame
    }
  });
  for (int i = 0; i < 10; ++i) EXPECT_EQ(returns[i], platform::refreshStart(4 + i)) << i;
}

}  // namespace
