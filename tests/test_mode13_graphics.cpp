// mode13's frame side: row table, modes, pages, fill and copy, retrace wait, palette.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "distance_demo/distance_demo.h"
#include "guarded_page.h"
#include "mode13/mode13.h"
#include "pc/adapter.h"
#include "pc/heap.h"
#include "pc/pc.h"
#include "solids/polygon_fill.h"
#include "solids/solids.h"
#include "tests/programs/clock_host.h"

namespace {

using testing_support::ClockHost;
using testing_support::runBody;

using testing_support::GuardedPage;

// Surrounds the page in a plain vector, so a write one byte outside it changes a value the test
// can check.
constexpr std::uint8_t kGuardByte = 0xEE;

// The flag and the table are first set to wrong values, because the table may already have been
// built by an earlier test and a start-up that did nothing would then pass. The last offset, 320 *
// 199 = 63680, is past 32767, so the entries have to hold more than a signed 16-bit word can.
TEST(RowOffsets, StartUpFillsTheTableAndClearsTheFlag) {
  mode13::graphicsActive = 1;
  mode13::rowOffset.fill(7);
  mode13::buildRowOffsets();
  EXPECT_EQ(mode13::graphicsActive, 0);
  for (int y = 0; y < mode13::kPageHeight; ++y) ASSERT_EQ(mode13::rowOffset[y], 320 * y) << y;
  EXPECT_EQ(mode13::rowOffset[199], 63680);
}

// The mode and the flag are sampled inside the body, between entering and leaving, since
// afterwards only the text-mode values can be seen. The line written first puts characters on the
// text screen, without which the final check for a blank would prove nothing.
TEST(Modes, EnterAndLeaveFollowTheAdapter) {
  ClockHost host;
  std::uint8_t inGraphics[2] = {};
  runBody(host, [&] {
    pc::consoleWriteLine("text before");
    mode13::enterGraphics();
    inGraphics[0] = pc::videoMode();
    inGraphics[1] = mode13::graphicsActive;
    mode13::leaveGraphics();
  });
  EXPECT_EQ(inGraphics[0], pc::kModeGraphics);
  EXPECT_EQ(inGraphics[1], 1);
  EXPECT_EQ(pc::videoMode(), pc::kModeText);
  EXPECT_EQ(mode13::graphicsActive, 0);
  EXPECT_EQ(pc::textScreen()[0].character, ' ') << "text mode comes back cleared";
}

// Three colours are used so that bytes left over from before cannot pass for cleared ones: a page
// that already held 0 would satisfy the first colour but not 0x5A or 0xFF.
TEST(Pages, ClearSetsExactlyTheSixtyFourThousandBytes) {
  for (std::uint8_t colour : {0x00, 0x5A, 0xFF}) {
    GuardedPage page;
    mode13::clearPage(colour, page.base());
    for (int i = 0; i < mode13::kPageBytes; ++i) ASSERT_EQ(page.base()[i], colour) << i;
    EXPECT_TRUE(page.guardsIntact());
  }
}

TEST(Pages, ClearAndCopyNeedNoAlignment) {
  // Index 0 is the guard in front, 1 to 64000 are the page, and 64001 and 64002 lie behind it.
  // Starting at data() + 1 puts the page one byte off the vector's own alignment.
  std::vector<std::uint8_t> bytes(mode13::kPageBytes + 3, kGuardByte);
  mode13::PageBase odd = bytes.data() + 1;
  mode13::clearPage(0x21, odd);
  EXPECT_EQ(bytes[0], kGuardByte);
  EXPECT_EQ(odd[0], 0x21);
  EXPECT_EQ(odd[mode13::kPageBytes - 1], 0x21);
  // This is odd[64000], the first byte past the page; a clear that worked in wide units and ran
  // over the end would change it.
  EXPECT_EQ(bytes[mode13::kPageBytes + 1], kGuardByte);
  GuardedPage destination;
  mode13::copyPage(odd, destination.base());
  EXPECT_EQ(destination.base()[mode13::kPageBytes - 1], 0x21);
}

TEST(Pages, CopyWritesExactlyOffsetsZeroTo63999) {
  GuardedPage source;
  GuardedPage destination;
  // Neighbouring bytes differ by 31, or by 32 across a row's end, and a byte one row down differs
  // by 320 * 31 + 1 = 9921, which is 193 modulo 256. A copy displaced by one byte or by one row
  // therefore fails the comparison.
  for (int i = 0; i < mode13::kPageBytes; ++i) source.base()[i] = static_cast<std::uint8_t>(i * 31 + i / 320);
  mode13::copyPage(source.base(), destination.base());
  EXPECT_EQ(std::memcmp(source.base(), destination.base(), mode13::kPageBytes), 0);
  EXPECT_TRUE(destination.guardsIntact());
}

TEST(Pages, CopyToTheScreenIsShown) {
  ClockHost host;
  std::uint8_t shownPixel = 0;
  // The pixel is read when the host is given a picture, and only in graphics mode, so pictures in
  // text mode leave the value alone. Offset 320 * 100 + 160 is the point (160, 100), in the middle
  // of the screen.
  host.onPresent = [&](std::int64_t, const pc::Picture&) {
    if (pc::videoMode() == pc::kModeGraphics) shownPixel = pc::frameMemoryBytes()[320 * 100 + 160];
  };
  runBody(host, [] {
    // Static storage keeps the page, more than 64000 bytes with its guards, off the stack the body
    // runs on.
    static GuardedPage page;
    mode13::enterGraphics();
    mode13::clearPage(0x33, page.base());
    mode13::waitRetrace();
    mode13::copyPage(page.base(), mode13::screenBase());
    pc::consoleKeyPressed();
  });
  EXPECT_EQ(mode13::screenBase(), pc::frameMemory());
  EXPECT_EQ(shownPixel, 0x33);
}

TEST(Pages, AllocAndFreeThroughTheHeap) {
  ClockHost host;
  mode13::PageHandle handleAfterAlloc = nullptr;
  // Starts as some address that is not null, so that the null found at the end must have come from
  // the handle freePage cleared and not from this variable's first value.
  mode13::PageHandle handleAfterFree = &handleAfterAlloc;
  mode13::PageBase baseAfterFree = nullptr;
  std::size_t inUse[2] = {};
  const int code = runBody(host, [&] {
    mode13::PageHandle handle = nullptr;
    mode13::PageBase base = nullptr;
    mode13::allocPage(handle, base);
    handleAfterAlloc = handle;
    inUse[0] = pc::heapBytesInUse();
    mode13::clearPage(1, base);  // all 64000 bytes are the caller's
    EXPECT_EQ(static_cast<void*>(base), handle) << "the base is the block's first byte";
    mode13::freePage(handle);
    inUse[1] = pc::heapBytesInUse();
    handleAfterFree = handle;
    baseAfterFree = base;
  });
  EXPECT_EQ(code, 0);
  EXPECT_NE(handleAfterAlloc, nullptr);
  EXPECT_EQ(inUse[0], 64000u);
  EXPECT_EQ(inUse[1], 0u);
  EXPECT_EQ(handleAfterFree, nullptr);
  // Only the two addresses are compared; the block has been given back, so nothing may be read
  // through the base any more.
  EXPECT_EQ(static_cast<void*>(baseAfterFree), handleAfterAlloc) << "the base keeps the old address";
}

TEST(Pages, ARefusedPageEndsTheRunWith203StillInTextMode) {
  ClockHost host;
  bool passedAlloc = false;
  // The refusal is set outside the host and outlives the run, so it has to be switched off again
  // below or allocations in later tests would be refused too. The body must not get past
  // allocPage: passedAlloc stays false and graphics mode is never entered.
  pc::setHeapRefused(true);
  testing::internal::CaptureStdout();
  const int code = runBody(host, [&] {
    mode13::PageHandle handle = nullptr;
    mode13::PageBase base = nullptr;
    mode13::allocPage(handle, base);
    passedAlloc = true;
    mode13::enterGraphics();
  });
  const std::string out = testing::internal::GetCapturedStdout();
  pc::setHeapRefused(false);
  EXPECT_EQ(code, 203);
  EXPECT_FALSE(passedAlloc);
  EXPECT_EQ(pc::videoMode(), pc::kModeText);
  // "Runtime error 203 at " is exactly 21 characters; whatever follows it on the line is left
  // unchecked.
  EXPECT_EQ(out.substr(0, 21), "Runtime error 203 at ");
}

// ---- clear and copy after drawing ------------------------------------------

// Two pages of allocPage and the screen, as the frames use them, and beside
// them the same three as plain bytes that every clear fills whole (memset)
// and every copy copies whole (memcpy): after each step the two agree.
enum Target { kPage, kOtherPage, kScreen };

// One action of a sequence, with a single layout for every kind. The helpers below fill it by
// position, in the order kind, target, to, colour, at, corners, so moving a field means changing
// them too. Fields a kind does not use keep their defaults.
struct Step {
  enum Kind { clear, copy, span, line, pixel, face, star, modeSet, textAndBack } kind;
  Target target = kPage;  // what is drawn on or cleared; for a copy, the source
  Target to = kScreen;    // a copy's destination
  std::uint8_t colour = 0;
  // A span's x2 is the first column not set. The star also uses the third entry: 1 if the whole
  // star is expected on the page, 0 if it is cut.
  std::array<int, 8> at{};  // span: x1, x2, y; line: x1, y1, x2, y2; pixel: x, y; face: 4 corners; star: light x, y
  // Read for faces only: how many of the corner pairs in at are passed on. With 3, the last pair
  // is ignored.
  int corners = 0;
};

Step clearTo(std::uint8_t colour, Target target = kPage) { return {Step::clear, target, kScreen, colour}; }
// For a copy, target is the page read and to is the page written. The two must differ, because the
// expected bytes are copied with memcpy, which does not allow overlap.
Step copyTo(Target from = kPage, Target to = kScreen) { return {Step::copy, from, to}; }
Step spanOf(int x1, int x2, int y, std::uint8_t colour, Target target = kPage) {
  return {Step::span, target, kScreen, colour, {x1, x2, y}};
}
Step lineOf(int x1, int y1, int x2, int y2, std::uint8_t colour, Target target = kPage) {
  return {Step::line, target, kScreen, colour, {x1, y1, x2, y2}};
}
Step pixelOf(int x, int y, std::uint8_t colour) { return {Step::pixel, kPage, kScreen, colour, {x, y}}; }
Step faceOf(std::array<int, 8> corners, std::uint8_t colour, int count = 4) {
  return {Step::face, kPage, kScreen, colour, corners, count};
}
// The star of a light at (x, y, 0), its centre a quarter of the way out
// (the scale's half, then the perspective's), its long rays 4 pixels: whether
// all of it lies on the page, or it is cut.
Step starOf(int x, int y, bool whole) { return {Step::star, kPage, kScreen, 0, {x, y, whole ? 1 : 0}}; }
Step modeSet() { return {Step::modeSet}; }
Step textAndBack() { return {Step::textAndBack}; }

// Whether the star of the light as it is now lies wholly on the page.
bool starOnPage() {
  // The rays come from the same light and the same scale that draw uses, so the answer holds for
  // the star about to be drawn. Testing the ends is enough: the page is a rectangle, so a ray with
  // both ends inside it has no point outside.
  for (const demo_common::MarkerRay& ray : demo_common::lightMarkerRays(distance_demo::kMarkerScale)) {
    for (const auto& [x, y] : {std::pair{ray.x1, ray.y1}, {ray.x2, ray.y2}}) {
      if (x < 0 || x >= 320 || y < 0 || y >= 200) return false;
    }
  }
  return true;
}

// Carries out a drawing step on whatever base it is given. The test calls it twice per step, on
// the real page and on the plain bytes, with the same routines, so a difference between the two
// points to clearing or copying and not to the shape drawn. Clears, copies and mode changes are
// handled by the caller and do nothing here.
void draw(const Step& step, mode13::PageBase base) {
  const auto w = [&step](int i) { return static_cast<std::int16_t>(step.at[static_cast<std::size_t>(i)]); };
  switch (step.kind) {
    case Step::span:
      mode13::drawSpan(w(0), w(1), w(2), step.colour, base);
      break;
    case Step::line:
      mode13::drawLine(w(0), w(1), w(2), w(3), step.colour, base);
      break;
    case Step::pixel:
      mode13::putPixel(w(0), w(1), step.colour, base);
      break;
    case Step::face: {
      // The corners are stored as x, y pairs, while fillPolygon takes the x and the y values in
      // separate arrays: even entries go to sx, odd ones to sy.
      const std::int16_t sx[] = {w(0), w(2), w(4), w(6)};
      const std::int16_t sy[] = {w(1), w(3), w(5), w(7)};
      solids::fillPolygon(sx, sy, step.corners, step.colour, base);
      break;
    }
    case Step::star:
      // Takes nothing from the step: the star follows solids::light, which the caller must have
      // set before this call.
      demo_common::drawLightMarker(base, distance_demo::kMarkerScale);
      break;
    default:
      break;
  }
}

// Steps run in order within one run of the machine; the name appears in the failure messages.
struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

TEST(Pages, ClearAndCopyAfterDrawingGiveTheWholePagesBytes) {
  mode13::buildRowOffsets();
  math3d::buildTrigTables();
  demo_common::buildShadePalette();
  // Most sequences end with a clear and a copy with nothing drawn between, which shows up marks
  // left on the screen. In the first one, frame one marks rows 20 and 199 and frame two only row
  // 100. The second copy must therefore bring over more than row 100: rows 20 and 199 have to go
  // back to 0 on the screen as well.
  const std::vector<Sequence> sequences = {
      {"spans, frame after frame",
       {clearTo(0), spanOf(10, 50, 20, 5), spanOf(0, 320, 199, 6), copyTo(), clearTo(0), spanOf(100, 120, 100, 7),
        copyTo(), clearTo(0), copyTo()}},
      {"the first and last rows",
       {clearTo(0), spanOf(0, 320, 0, 1), copyTo(), clearTo(0), spanOf(0, 320, 199, 2), copyTo(), clearTo(0),
        copyTo()}},
      {"lines and pixels, on the page and cut",
       {clearTo(0), lineOf(0, 0, 319, 199, 9), copyTo(), clearTo(0), lineOf(-50, 100, 400, 120, 10),
        lineOf(160, -30, 170, 230, 11), pixelOf(5, 5, 12), pixelOf(-1, 3, 13), pixelOf(319, 199, 14), copyTo(),
        clearTo(0), lineOf(20, 60, 20, 60, 15), copyTo(), clearTo(0), pixelOf(5, 5, 12), pixelOf(319, 199, 14),
        copyTo(), clearTo(0), copyTo()}},
      {"faces at the page's edges",
       {clearTo(0), faceOf({0, 0, 100, 0, 120, 30, 0, 30}, 20), faceOf({200, 170, 319, 170, 319, 199, 180, 199}, 21),
        copyTo(), clearTo(0), faceOf({0, 50, 319, 50, 319, 60, 0, 60}, 22), copyTo(), clearTo(0), copyTo()}},
      {"faces cut by the page",
       {clearTo(0), faceOf({-40, -30, 100, -10, 120, 60, -20, 80}, 30),
        faceOf({250, 150, 400, 170, 380, 260, 260, 240}, 31), copyTo(), clearTo(0),
        faceOf({-500, -400, 900, -300, 0, 900, 0, 0}, 32, 3), copyTo(), clearTo(0), copyTo()}},
      {"nothing drawn",
       {clearTo(0), copyTo(), clearTo(0), spanOf(30, 30, 40, 5), spanOf(50, 40, 41, 5), spanOf(0, 320, 200, 5),
        faceOf({10, 50, 100, 50, 60, 50, 0, 0}, 6, 3), faceOf({10, -20, 100, -20, 60, -5, 0, 0}, 6, 3),
        lineOf(-10, -10, -5, -20, 7), copyTo(), clearTo(0), copyTo()}},
      {"the colours change between frames, the rows stay",
       {clearTo(0), spanOf(40, 80, 90, 3), copyTo(), clearTo(0), spanOf(40, 80, 90, 67), copyTo(), clearTo(0),
        spanOf(40, 80, 90, 131), copyTo()}},
      {"a clear in another colour",
       {clearTo(0), spanOf(0, 10, 10, 1), copyTo(), clearTo(7), spanOf(0, 10, 100, 2), copyTo(), clearTo(7),
        copyTo(), clearTo(0), copyTo(), clearTo(0), copyTo()}},
      {"a copy onto a screen another page filled",
       {clearTo(0), spanOf(5, 60, 10, 1), clearTo(3, kOtherPage), spanOf(5, 60, 150, 2, kOtherPage),
        copyTo(kOtherPage), copyTo(), clearTo(0), copyTo(), clearTo(0, kOtherPage), spanOf(0, 320, 80, 4, kOtherPage),
        copyTo(kOtherPage), clearTo(0), spanOf(0, 20, 30, 5), copyTo()}},
      {"a copy from a page nothing is known of", {clearTo(5), copyTo(), copyTo(kOtherPage), clearTo(5), copyTo()}},
      {"a page copied onto a page",
       {clearTo(0), spanOf(0, 100, 50, 1), clearTo(0, kOtherPage), spanOf(0, 100, 120, 2, kOtherPage),
        copyTo(kPage, kOtherPage), copyTo(kOtherPage, kScreen), clearTo(0), copyTo(kPage, kOtherPage),
        copyTo(kOtherPage, kScreen)}},
      {"a mode set between frames",
       {clearTo(5), spanOf(0, 10, 10, 1), copyTo(), modeSet(), clearTo(5), spanOf(0, 10, 12, 1), copyTo(),
        clearTo(5), copyTo()}},
      {"text mode and back between frames",
       {clearTo(5), spanOf(0, 10, 10, 1), copyTo(), textAndBack(), clearTo(5), copyTo(), clearTo(5), copyTo()}},
      {"the star, whole and cut",
       {clearTo(0), starOf(500, 0, true), copyTo(), clearTo(0), starOf(0, 380, true), copyTo(), clearTo(0),
        starOf(0, -380, true), copyTo(), clearTo(0), starOf(630, 0, false), copyTo(), clearTo(0),
        starOf(0, 400, false), copyTo(), clearTo(0), copyTo()}},
  };
  for (const Sequence& sequence : sequences) {
    ClockHost host;
    runBody(host, [&] {
      std::array<mode13::PageHandle, 2> handles{};
      std::array<mode13::PageBase, 3> pages{};
      mode13::allocPage(handles[0], pages[kPage]);
      mode13::allocPage(handles[1], pages[kOtherPage]);
      mode13::enterGraphics();
      pages[kScreen] = mode13::screenBase();
      std::array<std::vector<std::uint8_t>, 3> expected;
      // The expected bytes start as a copy of what each page holds, so no assumption is made about
      // the contents of fresh heap memory. The sequence that copies the second page without ever
      // clearing it depends on this.
      for (std::size_t i = 0; i < 3; ++i) expected[i].assign(pages[i], pages[i] + mode13::kPageBytes);
      for (std::size_t number = 0; number < sequence.steps.size(); ++number) {
        const Step& step = sequence.steps[number];
        // For a copy this is the source. The vectors are not resized after the assignment above,
        // so the pointer stays good for the whole step.
        std::uint8_t* const target = expected[step.target].data();
        switch (step.kind) {
          case Step::clear:
            mode13::clearPage(step.colour, pages[step.target]);
            std::memset(target, step.colour, mode13::kPageBytes);
            break;
          case Step::copy:
            mode13::copyPage(pages[step.target], pages[step.to]);
            std::memcpy(expected[step.to].data(), target, mode13::kPageBytes);
            break;
          // A mode set changes the screen alone; the expected bytes of the two heap pages stay as
          // they are, and the comparison below checks that the real ones do too.
          case Step::modeSet:
            mode13::enterGraphics();
            std::memset(expected[kScreen].data(), 0, mode13::kPageBytes);  // mode 13h clears the frame memory
            break;
          case Step::textAndBack:
            mode13::leaveGraphics();
            mode13::enterGraphics();
            std::memset(expected[kScreen].data(), 0, mode13::kPageBytes);
            break;
          case Step::star: {
            solids::light.position = {static_cast<double>(step.at[0]), static_cast<double>(step.at[1]), 0.0};
            // Checks that the light position really gives the case the sequence claims, whole or
            // cut. If the scale or the projection changed, a star meant to be cut could otherwise
            // lie wholly on the page and the case would go untested without notice.
            ASSERT_EQ(starOnPage(), step.at[2] == 1) << sequence.name << ", step " << number << ": the star's way";
            draw(step, pages[step.target]);
            draw(step, target);
            break;
          }
          default:
            draw(step, pages[step.target]);
            draw(step, target);
            break;
        }
        // All three pages are compared after every step, not just the one written, so a failure
        // names the step that caused it. ASSERT returns from the lambda only: the rest of this
        // sequence is dropped and the next sequence still runs.
        for (std::size_t i = 0; i < 3; ++i) {
          ASSERT_EQ(std::memcmp(pages[i], expected[i].data(), mode13::kPageBytes), 0)
              << sequence.name << ", after step " << number << ": page " << i << " differs";
        }
      }
      mode13::freePage(handles[1]);
      mode13::freePage(handles[0]);
    });
  }
}

// The screen is known from one run to the next no more than the page: the
// new run's machine starts with its frame memory cleared, and the module's
// start-up, every run's first step, forgets what the run before left.
TEST(Pages, ANewRunCopiesTheWholePageAgain) {
  // Must not be 0, the value of cleared frame memory. In the second run the page is cleared to the
  // same colour with nothing drawn; if the screen were still believed to hold that colour from the
  // first run, a copy that skipped matching rows would leave zeros behind, and the comparison
  // would find them.
  constexpr std::uint8_t kColour = 9;
  for (int run = 0; run < 2; ++run) {
    ClockHost host;
    runBody(host, [&] {
      mode13::buildRowOffsets();
      mode13::PageHandle handle = nullptr;
      mode13::PageBase base = nullptr;
      mode13::allocPage(handle, base);
      if (run == 0) mode13::enterGraphics();  // the second run stays in text mode: no mode set between
      mode13::clearPage(kColour, base);
      mode13::copyPage(base, mode13::screenBase());
      // No freePage: the run ends with its page taken.
    });
    const std::vector<std::uint8_t> all(mode13::kPageBytes, kColour);
    EXPECT_EQ(std::memcmp(pc::frameMemoryBytes(), all.data(), all.size()), 0) << "run " << run;
  }
}

// What mode13 knows of a page follows the drawing, step by step.
TEST(Pages, TheRowsKnownFollowTheDrawing) {
  mode13::buildRowOffsets();
  ClockHost host;
  std::vector<std::string> seen;
  // Writes a state as colour:top..bottom, or as "unknown", where the other fields are left out
  // because they mean nothing then.
  auto note = [&seen](const mode13::PageState& state) {
    seen.push_back(state.known ? std::to_string(state.colour) + ":" + std::to_string(state.top) + ".." +
                                     std::to_string(state.bottom)
                               : "unknown");
  };
  runBody(host, [&] {
    mode13::PageHandle handle = nullptr;
    mode13::PageBase base = nullptr;
    mode13::allocPage(handle, base);
    mode13::enterGraphics();
    note(mode13::pageState(base));  // fresh from the heap
    // A cleared page has no drawn rows, noted as 200..-1: every row on the page is above one limit
    // and below the other, so the first row drawn becomes both ends of the range.
    mode13::clearPage(4, base);
    note(mode13::pageState(base));
    mode13::drawSpan(0, 5, 7, 1, base);
    // The line covers rows 10 to 20 although its first end is the lower one on the page. Joined
    // with the span's row 7 it gives 7..20: one range is kept, so rows 8 and 9 count as touched
    // though nothing was drawn there.
    mode13::drawLine(3, 20, 9, 10, 1, base);
    note(mode13::pageState(base));
    mode13::putPixel(0, 199, 1, base);
    mode13::putPixel(0, 200, 1, base);  // off the page: no row
    note(mode13::pageState(base));
    note(mode13::pageState(mode13::screenBase()));  // after the mode set, before any copy
    // The screen takes over the page's state with its bytes, so it goes from unknown to 4:7..199.
    mode13::copyPage(base, mode13::screenBase());
    note(mode13::pageState(mode13::screenBase()));
    // Rows -5 to 3 are cut to 0 to 3 and joined with 7..199, giving 0..199.
    mode13::touchRows(base, -5, 3);
    note(mode13::pageState(base));
    mode13::enterGraphics();
    note(mode13::pageState(mode13::screenBase()));
    testing_support::GuardedPage other;
    mode13::clearPage(4, other.base());
    note(mode13::pageState(other.base()));  // not a page of allocPage
    mode13::freePage(handle);
    // The base still holds the old address, but it serves only to ask for the state; the freed
    // memory is not read here.
    note(mode13::pageState(base));
  });
  // One entry for each call of note above, in the same order, so a call added or moved there needs
  // its entry here.
  const std::vector<std::string> expected = {"unknown", "4:200..-1", "4:7..20", "4:7..199", "unknown",
                                             "4:7..199", "4:0..199", "unknown", "unknown", "unknown"};
  EXPECT_EQ(seen, expected);
}

TEST(Palette, SetPaletteLoadsAllEntriesInStorageOrder) {
  ClockHost host;
  mode13::Palette palette{};
  // The remainder keeps each value in 0 to 63, the range of the DAC's 6-bit components. Entries
  // next to each other differ by 5 or 6 modulo 64, so a load shifted by one component would not
  // match.
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>((i * 5 + i / 3) % 64);
  palette[0] = 17;    // colour 0's red
  palette[767] = 42;  // colour 255's blue
  runBody(host, [&] {
    mode13::enterGraphics();
    // Choosing colour 77 and sending a single component leaves the DAC waiting for that colour's
    // second one. setPalette has to set the write index itself, or its 768 bytes would start in
    // the middle of entry 77.
    pc::outByte(pc::kDacWriteIndex, 77);  // left mid-entry by someone else
    pc::outByte(pc::kDacData, 1);
    mode13::setPalette(palette);
  });
  EXPECT_EQ(pc::dac(), palette);
  EXPECT_EQ(pc::dac()[0], 17);
  EXPECT_EQ(pc::dac()[767], 42);
}

TEST(Retrace, AWaitCalledMidRetraceReturnsAtTheFollowingOne) {
  ClockHost host;
  // The clock starts shortly after refresh 20 began, with its retrace still on. A wait that
  // returned as soon as it saw a retrace would come back within refresh 20; the expected time is
  // the start of 21.
  host.time = pc::refreshStart(20) + 20'000;
  std::int64_t returned = 0;
  runBody(host, [&] {
    mode13::enterGraphics();
    mode13::waitRetrace();
    returned = host.time;
  });
  EXPECT_EQ(returned, pc::refreshStart(21));
}

TEST(Retrace, SuccessiveWaitsReturnAtEachRefreshStart) {
  ClockHost host;
  host.time = pc::refreshStart(3) + 7'000'000;  // between retraces
  std::vector<std::int64_t> returns;
  runBody(host, [&] {
    for (int i = 0; i < 10; ++i) {
      const int sleepsBefore = host.sleeps;
      mode13::waitRetrace();
      returns.push_back(host.time);
      EXPECT_LE(host.sleeps - sleepsBefore, 2) << "a wait sleeps instead of spinning";
      // Moves the clock past the refresh start just returned, by less than the 7'000'000 that
      // still fell between retraces above, so no refresh is skipped. The first wait began after
      // refresh 3 and returns at 4, hence wait i returns at 4 + i.
      host.time += 1'000'000;  // drawing the next frame
    }
  });
  for (int i = 0; i < 10; ++i) EXPECT_EQ(returns[i], pc::refreshStart(4 + i)) << i;
}

}  // namespace
