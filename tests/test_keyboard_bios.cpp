// The keyboard BIOS: every key of the 101/102-key keyboard alone and with
// Shift, Ctrl and Alt against the published table of what the standard read
// (interrupt 16h, function 00h) returns; Caps Lock, Num Lock and the shift
// keys' order from the technical reference's prose; Alt with the keypad; the
// Pause key's hold; Ctrl+Break.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/frames.h"
#include "pc/keyboard.h"
#include "pc/keyboard_bios.h"
#include "pc/pc.h"
#include "pc/run.h"
#include "tests/programs/clock_host.h"

namespace {

using pc::Key;
using pc::PhysicalKey;
using pc::Press;
using pc::ShiftState;
using testing_support::ClockHost;
using testing_support::runBody;
using K = PhysicalKey;

// An entry of the published table: "SS/CC" is scan code SS and character CC
// in hex, as the read returns them in AH and AL; "-" a keystroke the read
// ignores; "*" a key the BIOS processes itself; "#" Alt with a keypad digit,
// which gives its character when Alt is let go; "BRK" Ctrl+Break.
std::optional<Key> entry(const std::string& text) {
  if (text.size() != 5 || text[2] != '/') return std::nullopt;
  const auto scan = static_cast<std::uint8_t>(std::stoi(text.substr(0, 2), nullptr, 16));
  const auto character = static_cast<std::uint8_t>(std::stoi(text.substr(3, 2), nullptr, 16));
  return Key{character, scan};
}

struct Row {
  const char* name;
  PhysicalKey key;
  const char* normal;
  const char* shift;
  const char* ctrl;
  const char* alt;
};

// The table "Keyboard scan code/character code combinations returned in AH/AL
// by INT 16h functions 00h/01h (standard) and 10h/11h (extended)", its
// standard columns, row for row (Num Lock and Caps Lock off).
const Row kPublishedTable[] = {
    {"Esc", K::kEsc, "01/1B", "01/1B", "01/1B", "-"},
    {"1 !", K::k1, "02/31", "02/21", "-", "78/00"},
    {"2 @", K::k2, "03/32", "03/40", "03/00", "79/00"},
    {"3 #", K::k3, "04/33", "04/23", "-", "7A/00"},
    {"4 $", K::k4, "05/34", "05/24", "-", "7B/00"},
    {"5 %", K::k5, "06/35", "06/25", "-", "7C/00"},
    {"6 ^", K::k6, "07/36", "07/5E", "07/1E", "7D/00"},
    {"7 &", K::k7, "08/37", "08/26", "-", "7E/00"},
    {"8 *", K::k8, "09/38", "09/2A", "-", "7F/00"},
    {"9 (", K::k9, "0A/39", "0A/28", "-", "80/00"},
    {"0 )", K::k0, "0B/30", "0B/29", "-", "81/00"},
    {"- _", K::kMinus, "0C/2D", "0C/5F", "0C/1F", "82/00"},
    {"= +", K::kEquals, "0D/3D", "0D/2B", "-", "83/00"},
    {"Backspace", K::kBackspace, "0E/08", "0E/08", "0E/7F", "-"},
    {"Tab", K::kTab, "0F/09", "0F/00", "-", "-"},
    {"q Q", K::kQ, "10/71", "10/51", "10/11", "10/00"},
    {"w W", K::kW, "11/77", "11/57", "11/17", "11/00"},
    {"e E", K::kE, "12/65", "12/45", "12/05", "12/00"},
    {"r R", K::kR, "13/72", "13/52", "13/12", "13/00"},
    {"t T", K::kT, "14/74", "14/54", "14/14", "14/00"},
    {"y Y", K::kY, "15/79", "15/59", "15/19", "15/00"},
    {"u U", K::kU, "16/75", "16/55", "16/15", "16/00"},
    {"i I", K::kI, "17/69", "17/49", "17/09", "17/00"},
    {"o O", K::kO, "18/6F", "18/4F", "18/0F", "18/00"},
    {"p P", K::kP, "19/70", "19/50", "19/10", "19/00"},
    {"[ {", K::kLeftBracket, "1A/5B", "1A/7B", "1A/1B", "-"},
    {"] }", K::kRightBracket, "1B/5D", "1B/7D", "1B/1D", "-"},
    {"Enter", K::kEnter, "1C/0D", "1C/0D", "1C/0A", "-"},
    {"Ctrl", K::kLeftCtrl, "*", "*", "*", "*"},
    {"a A", K::kA, "1E/61", "1E/41", "1E/01", "1E/00"},
    {"s S", K::kS, "1F/73", "1F/53", "1F/13", "1F/00"},
    {"d D", K::kD, "20/64", "20/44", "20/04", "20/00"},
    {"f F", K::kF, "21/66", "21/46", "21/06", "21/00"},
    {"g G", K::kG, "22/67", "22/47", "22/07", "22/00"},
    {"h H", K::kH, "23/68", "23/48", "23/08", "23/00"},
    {"j J", K::kJ, "24/6A", "24/4A", "24/0A", "24/00"},
    {"k K", K::kK, "25/6B", "25/4B", "25/0B", "25/00"},
    {"l L", K::kL, "26/6C", "26/4C", "26/0C", "26/00"},
    {"; :", K::kSemicolon, "27/3B", "27/3A", "-", "-"},
    {"' \"", K::kApostrophe, "28/27", "28/22", "-", "-"},
    {"` ~", K::kGrave, "29/60", "29/7E", "-", "-"},
    {"Left Shift", K::kLeftShift, "*", "*", "*", "*"},
    {"\\ |", K::kBackslash, "2B/5C", "2B/7C", "2B/1C", "-"},
    {"z Z", K::kZ, "2C/7A", "2C/5A", "2C/1A", "2C/00"},
    {"x X", K::kX, "2D/78", "2D/58", "2D/18", "2D/00"},
    {"c C", K::kC, "2E/63", "2E/43", "2E/03", "2E/00"},
    {"v V", K::kV, "2F/76", "2F/56", "2F/16", "2F/00"},
    {"b B", K::kB, "30/62", "30/42", "30/02", "30/00"},
    {"n N", K::kN, "31/6E", "31/4E", "31/0E", "31/00"},
    {"m M", K::kM, "32/6D", "32/4D", "32/0D", "32/00"},
    {", <", K::kComma, "33/2C", "33/3C", "-", "-"},
    {". >", K::kPeriod, "34/2E", "34/3E", "-", "-"},
    {"/ ?", K::kSlash, "35/2F", "35/3F", "-", "-"},
    {"Right Shift", K::kRightShift, "*", "*", "*", "*"},
    {"* (keypad)", K::kKeypadMultiply, "37/2A", "37/2A", "-", "-"},
    {"Alt", K::kLeftAlt, "*", "*", "*", "*"},
    {"Space", K::kSpace, "39/20", "39/20", "39/20", "39/20"},
    {"Caps Lock", K::kCapsLock, "*", "*", "*", "*"},
    {"F1", K::kF1, "3B/00", "54/00", "5E/00", "68/00"},
    {"F2", K::kF2, "3C/00", "55/00", "5F/00", "69/00"},
    {"F3", K::kF3, "3D/00", "56/00", "60/00", "6A/00"},
    {"F4", K::kF4, "3E/00", "57/00", "61/00", "6B/00"},
    {"F5", K::kF5, "3F/00", "58/00", "62/00", "6C/00"},
    {"F6", K::kF6, "40/00", "59/00", "63/00", "6D/00"},
    {"F7", K::kF7, "41/00", "5A/00", "64/00", "6E/00"},
    {"F8", K::kF8, "42/00", "5B/00", "65/00", "6F/00"},
    {"F9", K::kF9, "43/00", "5C/00", "66/00", "70/00"},
    {"F10", K::kF10, "44/00", "5D/00", "67/00", "71/00"},
    {"Num Lock", K::kNumLock, "*", "*", "*", "*"},
    {"Scroll Lock", K::kScrollLock, "*", "*", "BRK", "*"},
    {"Home 7", K::kKeypad7, "47/00", "47/37", "77/00", "#"},
    {"Up Arrow 8", K::kKeypad8, "48/00", "48/38", "-", "#"},
    {"PgUp 9", K::kKeypad9, "49/00", "49/39", "84/00", "#"},
    {"- (keypad)", K::kKeypadMinus, "4A/2D", "4A/2D", "-", "-"},
    {"Left Arrow 4", K::kKeypad4, "4B/00", "4B/34", "73/00", "#"},
    {"Center Key 5", K::kKeypad5, "-", "4C/35", "-", "#"},
    {"Right Arrow 6", K::kKeypad6, "4D/00", "4D/36", "74/00", "#"},
    {"+ (keypad)", K::kKeypadPlus, "4E/2B", "4E/2B", "-", "-"},
    {"End 1", K::kKeypad1, "4F/00", "4F/31", "75/00", "#"},
    {"Down Arrow 2", K::kKeypad2, "50/00", "50/32", "-", "#"},
    {"PgDn 3", K::kKeypad3, "51/00", "51/33", "76/00", "#"},
    {"Ins 0", K::kKeypad0, "52/00", "52/30", "-", "#"},
    {"Del .", K::kKeypadPeriod, "53/00", "53/2E", "-", "-"},
    {"PrtSc/SysReq (101-key)", K::kPrintScreen, "*", "*", "72/00", "*"},
    {"Pause/Break (101-key)", K::kPause, "*", "*", "BRK", "*"},
    {"F11 (101-key)", K::kF11, "-", "-", "-", "-"},
    {"F12 (101-key)", K::kF12, "-", "-", "-", "-"},
    {"Home (101-key)", K::kHome, "47/00", "47/00", "77/00", "-"},
    {"Up Arrow (101-key)", K::kUp, "48/00", "48/00", "-", "-"},
    {"Page Up (101-key)", K::kPageUp, "49/00", "49/00", "84/00", "-"},
    {"Left Arrow (101-key)", K::kLeft, "4B/00", "4B/00", "73/00", "-"},
    {"Right Arrow (101-key)", K::kRight, "4D/00", "4D/00", "74/00", "-"},
    {"End (101-key)", K::kEnd, "4F/00", "4F/00", "75/00", "-"},
    {"Down Arrow (101-key)", K::kDown, "50/00", "50/00", "-", "-"},
    {"Page Down (101-key)", K::kPageDown, "51/00", "51/00", "76/00", "-"},
    {"Insert (101-key)", K::kInsert, "52/00", "52/00", "-", "-"},
    {"Delete (101-key)", K::kDelete, "53/00", "53/00", "-", "-"},
    {"/ (101-key)", K::kKeypadDivide, "35/2F", "35/2F", "-", "-"},
    {"Enter (101-key)", K::kKeypadEnter, "1C/0D", "1C/0D", "1C/0A", "-"},
    {"Right Alt (101-key)", K::kRightAlt, "*", "*", "*", "*"},
    {"Right Ctrl (101-key)", K::kRightCtrl, "*", "*", "*", "*"},
    {"\\ | (102-key)", K::kIntlBackslash, "56/5C", "56/7C", "-", "-"},
};

std::string describe(std::optional<Key> key) {
  if (!key) return "nothing";
  char text[16];
  std::snprintf(text, sizeof text, "%02X/%02X", key->scanCode, key->character);
  return text;
}

TEST(KeyboardBios, EveryKeyAloneAndWithShiftCtrlAltGivesThePublishedCodes) {
  const ShiftState columns[] = {{}, {.shift = true}, {.ctrl = true}, {.alt = true}};
  const char* const names[] = {"normal", "Shift", "Ctrl", "Alt"};
  int keys = 0;
  for (const Row& row : kPublishedTable) {
    const char* const published[] = {row.normal, row.shift, row.ctrl, row.alt};
    for (int column = 0; column < 4; ++column) {
      const std::optional<Key> expected = entry(published[column]);
      const std::optional<Key> got = pc::biosKey(row.key, columns[column]);
      EXPECT_EQ(describe(got), describe(expected)) << row.name << ", " << names[column];
    }
    ++keys;
  }
  EXPECT_EQ(keys, 102);  // the 101/102-key keyboard's keys, every one
}

// The rows the programs meet: what the BIOS buffered, read as the program
// reads it (a character, or 0 and then the scan code).
struct ReadCase {
  const char* name;
  PhysicalKey key;
  ShiftState state;
  std::vector<int> reads;
};

std::vector<int> readsOf(PhysicalKey key, ShiftState state) {
  ClockHost host;
  std::vector<int> reads;
  runBody(host, [&] {
    pc::pressKey(key, state);
    while (pc::consoleKeyPressed()) reads.push_back(pc::consoleReadKey());
  });
  return reads;
}

TEST(KeyboardBios, TheProgramsReadWhatTheBiosBuffered) {
  const ReadCase cases[] = {
      {"Ctrl+Enter: line feed, no action", K::kEnter, {.ctrl = true}, {10}},
      {"Shift+F7", K::kF7, {.shift = true}, {0, 90}},
      {"Ctrl+F7", K::kF7, {.ctrl = true}, {0, 100}},
      {"Alt+F7", K::kF7, {.alt = true}, {0, 110}},
      {"Ctrl+F4: 97 acts as A", K::kF4, {.ctrl = true}, {0, 97}},
      {"Alt+F10: 113 acts as Q", K::kF10, {.alt = true}, {0, 113}},
      {"Alt+Q", K::kQ, {.alt = true}, {0, 16}},
      {"Alt+A", K::kA, {.alt = true}, {0, 30}},
      {"Alt+R", K::kR, {.alt = true}, {0, 19}},
      {"Alt+D: 32 acts as SPACE", K::kD, {.alt = true}, {0, 32}},
      {"Ctrl+[: ESC", K::kLeftBracket, {.ctrl = true}, {27}},
      {"Alt+Esc: the standard read throws it away", K::kEsc, {.alt = true}, {}},
      {"Ctrl+PrtSc: 114 acts as R", K::kPrintScreen, {.ctrl = true}, {0, 114}},
      {"PgDn: 81 acts as Q", K::kPageDown, {}, {0, 81}},
      {"grey Insert: 0, not E0h", K::kInsert, {}, {0, 82}},
      {"F11: not in the standard read", K::kF11, {}, {}},
      {"Ctrl+2: 0 and then 3", K::k2, {.ctrl = true}, {0, 3}},
      {"Shift+Tab", K::kTab, {.shift = true}, {0, 15}},
  };
  for (const ReadCase& test : cases) {
    EXPECT_EQ(readsOf(test.key, test.state), test.reads) << test.name;
  }
}

// The technical reference's prose: "Caps Lock ... shifts [the letter keys]
// to uppercase", "Num Lock ... shifts [the keypad's] keys to uppercase"
// (their digits), Shift reversing either for a while, and "the Alt key is
// first, the Ctrl key is second, and the Shift key is third".
TEST(KeyboardBios, LocksAndTheShiftKeysOrder) {
  struct Case {
    const char* name;
    PhysicalKey key;
    ShiftState state;
    const char* expected;
  } const cases[] = {
      {"Caps Lock: q", K::kQ, {.capsLock = true}, "10/51"},
      {"Caps Lock, Shift: q", K::kQ, {.shift = true, .capsLock = true}, "10/71"},
      {"Caps Lock: 1, not a letter", K::k1, {.capsLock = true}, "02/31"},
      {"Caps Lock, Shift: 1", K::k1, {.shift = true, .capsLock = true}, "02/21"},
      {"Caps Lock: [", K::kLeftBracket, {.capsLock = true}, "1A/5B"},
      {"Caps Lock, Ctrl: q", K::kQ, {.ctrl = true, .capsLock = true}, "10/11"},
      {"Caps Lock, Alt: q", K::kQ, {.alt = true, .capsLock = true}, "10/00"},
      {"Num Lock: keypad 7", K::kKeypad7, {.numLock = true}, "47/37"},
      {"Num Lock, Shift: keypad 7", K::kKeypad7, {.shift = true, .numLock = true}, "47/00"},
      {"Num Lock: keypad 5", K::kKeypad5, {.numLock = true}, "4C/35"},
      {"Num Lock, Shift: keypad 5", K::kKeypad5, {.shift = true, .numLock = true}, "-"},
      {"Num Lock: keypad point", K::kKeypadPeriod, {.numLock = true}, "53/2E"},
      {"Num Lock, Shift: keypad point", K::kKeypadPeriod, {.shift = true, .numLock = true}, "53/00"},
      {"Num Lock: keypad 0", K::kKeypad0, {.numLock = true}, "52/30"},
      {"Num Lock, Ctrl: keypad 7", K::kKeypad7, {.ctrl = true, .numLock = true}, "77/00"},
      {"Num Lock: keypad minus", K::kKeypadMinus, {.numLock = true}, "4A/2D"},
      {"Num Lock: grey Home", K::kHome, {.numLock = true}, "47/00"},
      {"Num Lock, Shift: grey Up", K::kUp, {.shift = true, .numLock = true}, "48/00"},
      {"Caps Lock: keypad 7", K::kKeypad7, {.capsLock = true}, "47/00"},
      {"Ctrl+Alt+q: Alt first", K::kQ, {.ctrl = true, .alt = true}, "10/00"},
      {"Ctrl+Alt+F1", K::kF1, {.ctrl = true, .alt = true}, "68/00"},
      {"Shift+Alt+F1", K::kF1, {.shift = true, .alt = true}, "68/00"},
      {"Shift+Ctrl+q: Ctrl second", K::kQ, {.shift = true, .ctrl = true}, "10/11"},
      {"Shift+Ctrl+F1", K::kF1, {.shift = true, .ctrl = true}, "5E/00"},
      {"Ctrl+Alt+Del: the BIOS restarted the machine", K::kDelete, {.ctrl = true, .alt = true}, "*"},
      {"Ctrl+Alt+keypad Del", K::kKeypadPeriod, {.ctrl = true, .alt = true}, "*"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(describe(pc::biosKey(test.key, test.state)), describe(entry(test.expected))) << test.name;
  }
}

// Alt held, digits on the keypad, Alt let go: "If the number is greater than
// 255, a modulo-256 value is used", "any character code from 1 to 255".
TEST(KeyboardBios, AltWithKeypadDigitsTypesThatCharacterWhenAltIsLetGo) {
  struct Case {
    const char* name;
    std::vector<PhysicalKey> digits;
    bool numLock;
    std::vector<int> reads;
  } const cases[] = {
      {"164: n with tilde", {K::kKeypad1, K::kKeypad6, K::kKeypad4}, false, {0xA4}},
      {"065 with Num Lock on", {K::kKeypad0, K::kKeypad6, K::kKeypad5}, true, {'A'}},
      {"5 on its own, the centre key", {K::kKeypad5}, false, {5}},
      {"300: modulo 256 is 44", {K::kKeypad3, K::kKeypad0, K::kKeypad0}, false, {44}},
      {"256: 0 types nothing", {K::kKeypad2, K::kKeypad5, K::kKeypad6}, false, {}},
      {"1000: 232", {K::kKeypad1, K::kKeypad0, K::kKeypad0, K::kKeypad0}, false, {232}},
      {"the grey keys are no digits", {K::kHome, K::kUp}, false, {}},
  };
  for (const auto& test : cases) {
    ClockHost host;
    std::vector<int> reads;
    std::vector<Press> presses;
    runBody(host, [&] {
      for (const PhysicalKey digit : test.digits) {
        presses.push_back(pc::pressKey(digit, {.alt = true, .numLock = test.numLock}));
      }
      // Nothing until Alt is let go.
      EXPECT_FALSE(pc::consoleKeyPressed()) << test.name;
      pc::releaseAlt();
      while (pc::consoleKeyPressed()) reads.push_back(pc::consoleReadKey());
    });
    EXPECT_EQ(reads, test.reads) << test.name;
    for (const Press press : presses) EXPECT_EQ(press, Press::kNothing) << test.name;
  }
}

TEST(KeyboardBios, ACharacterOfTheLayoutTypesItsKey) {
  ClockHost host;
  std::vector<int> reads;
  runBody(host, [&] {
    EXPECT_EQ(pc::pressCharacter(0xA4), Press::kTyped);  // n with tilde
    EXPECT_EQ(pc::pressCharacter('Q'), Press::kTyped);
    while (pc::consoleKeyPressed()) reads.push_back(pc::consoleReadKey());
  });
  EXPECT_EQ(reads, (std::vector<int>{0xA4, 'Q'}));
}

TEST(KeyboardBios, AFullBufferDropsThePress) {
  ClockHost host;
  std::vector<Press> presses;
  runBody(host, [&] {
    for (int i = 0; i < 16; ++i) presses.push_back(pc::pressKey(K::kA, {}));
  });
  EXPECT_EQ(presses[14], Press::kTyped);
  EXPECT_EQ(presses[15], Press::kDropped);
}

// --- the Pause key -----------------------------------------------------------

// "The Pause key causes the keyboard interrupt routine to loop, waiting for
// any character or function key to be pressed ... The key stroke used to
// resume operation is discarded."
TEST(Pause, HoldsAtTheNextConsoleCallUntilAKeyWhichIsThrownAway) {
  ClockHost host;
  int waits = 0;
  std::vector<Press> during;
  host.onKeyWait = [&] {
    host.time = host.keyWaitDeadlines.back();  // a refresh passes
    ++waits;
    // Shift, Ctrl, Alt and the locks do not end the hold; Pause again neither.
    if (waits == 3) during.push_back(pc::pressKey(K::kLeftShift, {.shift = true}));
    if (waits == 4) during.push_back(pc::pressKey(K::kNumLock, {}));
    if (waits == 5) during.push_back(pc::pressKey(K::kPause, {}));
    if (waits == 6) during.push_back(pc::pressCharacter('x'));  // ends it, thrown away
  };
  std::vector<int> reads;
  bool heldInside = false;
  Press pause{};
  runBody(host, [&] {
    pause = pc::pressKey(K::kPause, {});
    host.onPresent = [&](std::int64_t, const pc::Picture&) { heldInside = heldInside || pc::pauseHeld(); };
    pc::typeKey(pc::keyForCharacter('y'));  // typed before: still waiting afterwards
    while (pc::consoleKeyPressed()) reads.push_back(pc::consoleReadKey());
  });
  EXPECT_EQ(pause, Press::kHeld);
  EXPECT_EQ(waits, 6);
  EXPECT_EQ(during, (std::vector<Press>{Press::kNothing, Press::kNothing, Press::kHeld, Press::kResumed}));
  EXPECT_EQ(reads, (std::vector<int>{'y'}));
  EXPECT_TRUE(heldInside);
  EXPECT_FALSE(pc::pauseHeld());
  // The screen went on being shown while the program stood still: a refresh each wait.
  EXPECT_EQ(host.presented, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(Pause, CtrlBreakEndsTheHoldAndTheProgram) {
  ClockHost host;
  host.onKeyWait = [&] {
    host.time = host.keyWaitDeadlines.back();
    if (host.keyWaitDeadlines.size() == 2) {
      EXPECT_EQ(pc::pressKey(K::kPause, {.ctrl = true}), Press::kBreak);
    }
  };
  bool after = false;
  const int code = runBody(host, [&] {
    pc::pressKey(K::kPause, {});
    pc::consoleWriteLine("held here");
    after = true;
  });
  EXPECT_EQ(code, 255);
  EXPECT_FALSE(after);
  EXPECT_EQ(host.keyWaitDeadlines.size(), 2u);
}

TEST(Pause, ABreakRequestedElsewhereEndsTheHoldToo) {
  ClockHost host;
  host.onKeyWait = [&] {
    host.time = host.keyWaitDeadlines.back();
    if (host.keyWaitDeadlines.size() == 3) pc::requestBreak();  // the window closed
  };
  const int code = runBody(host, [&] {
    pc::pressKey(K::kPause, {});
    pc::consoleKeyPressed();
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(host.keyWaitDeadlines.size(), 3u);
}

// The key listener hears of a hold at a frame's key check, with its length.
struct PauseListener final : pc::KeyListener {
  void keyTaken(Key, int, bool) override {}
  void pauseMade(int frame, std::int64_t refreshes) override { pauses.push_back({frame, refreshes}); }
  std::vector<std::pair<int, std::int64_t>> pauses;
};

// A replay's hold in mode 13h: at the frame's key check, exactly its refreshes.
TEST(Pause, AReplaysHoldLastsItsRefreshesAtTheKeyCheck) {
  for (const std::int64_t length : {0, 1, 70, 250}) {
    ClockHost host;
    PauseListener listener;
    pc::listenToKeys(&listener);
    std::int64_t before = 0, after = 0;
    runBody(host, [&] {
      pc::setVideoMode(pc::kModeGraphics);
      host.time = pc::refreshStart(5) + 1000;
      pc::consoleKeyPressed();  // frame 0's key check
      before = host.time;
      pc::typePause(length);
      pc::consoleKeyPressed();  // frame 1's: held
      after = host.time;
    });
    pc::listenToKeys(nullptr);
    EXPECT_EQ(before, pc::refreshStart(5) + 1000);
    EXPECT_EQ(after, length == 0 ? before : pc::refreshStart(5 + length)) << length;
    EXPECT_EQ(listener.pauses, (std::vector<std::pair<int, std::int64_t>>{{1, length}})) << length;
  }
}

// In mode 13h the machine stops at the next key check, not at any other
// console call, so a hold is always at a frame's key check.
TEST(Pause, InModeThirteenTheHoldWaitsForTheKeyCheck) {
  ClockHost host;
  PauseListener listener;
  pc::listenToKeys(&listener);
  int waits = 0;
  host.onKeyWait = [&] {
    host.time = host.keyWaitDeadlines.back();
    if (++waits == 10) pc::pressKey(K::kSpace, {});
  };
  std::vector<int> reads;
  runBody(host, [&] {
    pc::setVideoMode(pc::kModeGraphics);
    pc::consoleKeyPressed();  // frame 0's key check
    pc::typeKey(pc::keyForCharacter('a'));
    pc::pressKey(K::kPause, {});
    reads.push_back(pc::consoleReadKey());  // not held here
    EXPECT_EQ(waits, 0);
    pc::consoleKeyPressed();  // frame 1's: held for ten refreshes
  });
  pc::listenToKeys(nullptr);
  EXPECT_EQ(reads, (std::vector<int>{'a'}));
  EXPECT_EQ(waits, 10);
  EXPECT_EQ(listener.pauses, (std::vector<std::pair<int, std::int64_t>>{{1, 10}}));
}

}  // namespace
