// The SDL backend's keyboard events as the PC keyboard's presses, and what
// the program then reads, checked against the published table of the BIOS's
// standard read. No window is needed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hosts/sdl/sdl_keys.h"
#include "pc/keyboard_bios.h"

namespace {

using pc::Key;
using sdl::PcPress;
using sdl::WindowKey;

// Builds a key press by hand, so these tests run with no SDL window or event queue behind them. A
// caller names the key twice, by scancode (its place on the board) and by symbol (what the layout
// puts there), because the two may differ: the AZERTY rows pair SDL_SCANCODE_Q with SDLK_a.
SDL_KeyboardEvent keyDown(SDL_Scancode scancode, SDL_Keycode symbol, unsigned modifiers = KMOD_NONE,
                          bool repeat = false) {
  // Value-initialised, so the fields not set below, such as the timestamp and window ID, are zero
  // rather than leftover stack contents.
  SDL_KeyboardEvent event{};
  event.type = SDL_KEYDOWN;
  event.state = SDL_PRESSED;
  // SDL marks the presses it generates while a key is held with a non-zero repeat; the "held down"
  // rows depend on this field.
  event.repeat = repeat ? 1 : 0;
  event.keysym.scancode = scancode;
  event.keysym.sym = symbol;
  // SDL keeps the modifiers in 16 bits. Callers pass an unsigned so that flags can be combined
  // with | before they are narrowed here.
  event.keysym.mod = static_cast<Uint16>(modifiers);
  return event;
}

// Starts from a key press and overwrites the two fields that tell a release apart, type and state.
// The modifiers are those left once the key is up: releasing left Alt with KMOD_RALT means that
// right Alt is still down.
SDL_KeyboardEvent keyUp(SDL_Scancode scancode, SDL_Keycode symbol, unsigned modifiersAfter) {
  SDL_KeyboardEvent event = keyDown(scancode, symbol, modifiersAfter);
  event.type = SDL_KEYUP;
  event.state = SDL_RELEASED;
  return event;
}

// What the program reads for a press: a character, or 0 and then the scan code.
std::vector<int> readsOf(const PcPress& press) {
  std::vector<Key> keys;
  // A press of neither kind, such as kNothing, passes both branches and yields an empty list.
  if (press.kind == PcPress::Kind::kKey) {
    // biosKey gives no value for a combination that the BIOS drops. That also leaves the list
    // empty, so an expected {} does not tell which of the two layers discarded the press.
    if (const std::optional<Key> key = pc::biosKey(press.key, press.state)) keys.push_back(*key);
  } else if (press.kind == PcPress::Kind::kCharacters) {
    // One key for each character, in order, so a press whose text holds several characters gives
    // as many reads.
    for (const std::uint8_t character : press.characters) keys.push_back(pc::keyForCharacter(character));
  }
  std::vector<int> reads;
  for (const Key key : keys) {
    reads.push_back(key.character);
    // A zero character announces that a scan code follows, as F1 gives 0 and then 59. For an
    // ordinary character the scan code is left out, so these tests do not check it.
    if (key.character == 0) reads.push_back(key.scanCode);
  }
  return reads;
}

// One keyboard event together with the text that arrived with it, and the numbers the program
// should then read. An empty list of reads means that the press gives the program nothing.
struct PressCase {
  const char* name;
  SDL_KeyboardEvent event;
  const char* text;  // the SDL_TEXTINPUT that came with it
  std::vector<int> reads;
};

TEST(SdlKeys, EachPressReadsAsThePcsBiosGaveIt) {
  const unsigned kNum = KMOD_NUM;
  // Some rows matter as pairs. Right Alt+Q is the same event twice, and its text decides: "@" is
  // typed as a character, while a plain "q" makes it Alt+Q, 0 and 16. The euro row holds Right Alt
  // too, yet expects nothing rather than Alt+E. Rows with both a key and a text, such as Space,
  // guard against one press being read twice.
  const PressCase cases[] = {
      {"Return", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN), "", {13}},
      {"Ctrl+Return: a line feed", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL), "", {10}},
      {"keypad Enter", keyDown(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), "", {13}},
      {"Esc", keyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), "", {27}},
      {"Alt+Esc: dropped", keyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT), "", {}},
      {"Backspace", keyDown(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), "", {8}},
      {"Ctrl+Backspace", keyDown(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_RCTRL), "", {127}},
      {"Tab", keyDown(SDL_SCANCODE_TAB, SDLK_TAB), "", {9}},
      {"Shift+Tab", keyDown(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT), "", {0, 15}},
      {"Space and its text, once", keyDown(SDL_SCANCODE_SPACE, SDLK_SPACE), " ", {32}},
      {"Space held down", keyDown(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, true), " ", {32}},
      {"F1", keyDown(SDL_SCANCODE_F1, SDLK_F1), "", {0, 59}},
      {"F10", keyDown(SDL_SCANCODE_F10, SDLK_F10), "", {0, 68}},
      {"Shift+F7", keyDown(SDL_SCANCODE_F7, SDLK_F7, KMOD_LSHIFT), "", {0, 90}},
      {"Ctrl+F7", keyDown(SDL_SCANCODE_F7, SDLK_F7, KMOD_LCTRL), "", {0, 100}},
      {"Alt+F7", keyDown(SDL_SCANCODE_F7, SDLK_F7, KMOD_LALT), "", {0, 110}},
      {"Ctrl+F4", keyDown(SDL_SCANCODE_F4, SDLK_F4, KMOD_LCTRL), "", {0, 97}},
      {"Alt+F10", keyDown(SDL_SCANCODE_F10, SDLK_F10, KMOD_LALT), "", {0, 113}},
      {"F11: dropped", keyDown(SDL_SCANCODE_F11, SDLK_F11), "", {}},
      {"Home", keyDown(SDL_SCANCODE_HOME, SDLK_HOME), "", {0, 71}},
      {"Up", keyDown(SDL_SCANCODE_UP, SDLK_UP), "", {0, 72}},
      {"Ctrl+Up: dropped", keyDown(SDL_SCANCODE_UP, SDLK_UP, KMOD_LCTRL), "", {}},
      {"PgUp", keyDown(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), "", {0, 73}},
      {"Ctrl+PgUp", keyDown(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL), "", {0, 132}},
      {"Left", keyDown(SDL_SCANCODE_LEFT, SDLK_LEFT), "", {0, 75}},
      {"Right held down", keyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, true), "", {0, 77}},
      {"End", keyDown(SDL_SCANCODE_END, SDLK_END), "", {0, 79}},
      {"Down", keyDown(SDL_SCANCODE_DOWN, SDLK_DOWN), "", {0, 80}},
      {"PgDn", keyDown(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), "", {0, 81}},
      {"Ins", keyDown(SDL_SCANCODE_INSERT, SDLK_INSERT), "", {0, 82}},
      {"Del", keyDown(SDL_SCANCODE_DELETE, SDLK_DELETE), "", {0, 83}},
      {"keypad 8, Num Lock off", keyDown(SDL_SCANCODE_KP_8, SDLK_KP_8), "", {0, 72}},
      {"keypad 8, Num Lock on, and its text, once", keyDown(SDL_SCANCODE_KP_8, SDLK_KP_8, kNum), "8", {'8'}},
      {"Shift+keypad 8, Num Lock on", keyDown(SDL_SCANCODE_KP_8, SDLK_UP, KMOD_LSHIFT | kNum), "", {0, 72}},
      {"keypad 5, Num Lock off", keyDown(SDL_SCANCODE_KP_5, SDLK_KP_5), "", {}},
      {"keypad point, Num Lock off", keyDown(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), "", {0, 83}},
      {"keypad star", keyDown(SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY), "*", {'*'}},
      {"a letter: its text", keyDown(SDL_SCANCODE_Q, SDLK_q), "q", {'q'}},
      {"Shift and a letter: its text", keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_LSHIFT), "Q", {'Q'}},
      {"Caps Lock and a letter: its text", keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_CAPS), "Q", {'Q'}},
      {"a dead key: no text, nothing", keyDown(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE), "", {}},
      {"n with tilde of a Spanish layout", keyDown(SDL_SCANCODE_SEMICOLON, 0xF1), "\xC3\xB1", {0xA4}},
      {"a character the PC lacks (euro)", keyDown(SDL_SCANCODE_E, SDLK_e, KMOD_RALT), "\xE2\x82\xAC", {}},
      {"AltGr+Q of a German layout: @", keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), "@", {'@'}},
      {"Right Alt+Q of a US layout: Alt+Q", keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), "q", {0, 16}},
      {"Alt+Q, and its text not typed", keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_LALT), "q", {0, 16}},
      {"Alt+A", keyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LALT), "", {0, 30}},
      {"Alt+R", keyDown(SDL_SCANCODE_R, SDLK_r, KMOD_LALT), "", {0, 19}},
      {"Alt+D", keyDown(SDL_SCANCODE_D, SDLK_d, KMOD_LALT), "", {0, 32}},
      {"Alt+1", keyDown(SDL_SCANCODE_1, SDLK_1, KMOD_LALT), "", {0, 120}},
      {"Ctrl+[", keyDown(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL), "", {27}},
      {"Ctrl+C", keyDown(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), "", {3}},
      {"Ctrl+6", keyDown(SDL_SCANCODE_6, SDLK_6, KMOD_LCTRL), "", {30}},
      // An AZERTY layout puts the letter a where a US keyboard has q.
      {"Ctrl+A on AZERTY", keyDown(SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL), "", {1}},
      {"Alt+A on AZERTY", keyDown(SDL_SCANCODE_Q, SDLK_a, KMOD_LALT), "a", {0, 30}},
      {"Ctrl+Alt+C: Alt first", keyDown(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LALT), "", {0, 46}},
      {"Ctrl+Print Screen", keyDown(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_LCTRL), "", {0, 114}},
      {"Pause: no key", keyDown(SDL_SCANCODE_PAUSE, SDLK_PAUSE), "", {}},
      {"Shift alone", keyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), "", {}},
      {"a key the PC lacks", keyDown(SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_LGUI), "", {}},
  };
  for (const PressCase& test : cases) {
    SCOPED_TRACE(test.name);
    // The window must have no claim on any of these events, so a key it keeps for itself, such as
    // Alt+Enter or plain Print Screen, cannot be a row here.
    EXPECT_FALSE(sdl::windowKey(test.event).has_value());
    // Whole lists are compared, so an extra read fails as well: Space taken both as key and as
    // text would give {32, 32} instead of {32}.
    EXPECT_EQ(readsOf(sdl::translatePress(test.event, test.text)), test.reads);
  }
}

// In the table above Pause reads as nothing, which would look the same if the press had been lost
// on the way. This test looks at the press itself, to see that it still arrives as a key the
// keyboard code can act on.
TEST(SdlKeys, PauseAndBreakReachTheKeyboardAsTheirKeys) {
  const PcPress pause = sdl::translatePress(keyDown(SDL_SCANCODE_PAUSE, SDLK_PAUSE), "");
  // Ends the test if the press is of another kind, since the checks below take its key and state
  // as meaningful.
  ASSERT_EQ(pause.kind, PcPress::Kind::kKey);
  EXPECT_EQ(pause.key, pc::PhysicalKey::kPause);
  EXPECT_FALSE(pc::breakKey(pause.key, pause.state));
  // The Pause key never repeats.
  EXPECT_EQ(sdl::translatePress(keyDown(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, true), "").kind,
            PcPress::Kind::kNothing);
  // The same scancode as plain Pause; the Ctrl flag alone turns it into Break. Left Ctrl is tried
  // here and right Ctrl with Scroll Lock below, so either side has to count.
  const PcPress ctrlBreak = sdl::translatePress(keyDown(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL), "");
  EXPECT_TRUE(pc::breakKey(ctrlBreak.key, ctrlBreak.state));
  const PcPress ctrlScrollLock =
      sdl::translatePress(keyDown(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_RCTRL), "");
  EXPECT_TRUE(pc::breakKey(ctrlScrollLock.key, ctrlScrollLock.state));
}

// Three outcomes are possible: an action for the window, kNone for a key the window swallows
// without acting, and no value for a key that is left to the program.
struct WindowCase {
  const char* name;
  SDL_KeyboardEvent event;
  std::optional<WindowKey> own;
};

TEST(SdlKeys, TheWindowKeepsAltEnterPrintScreenAndF12) {
  // A repeat expects kNone, not an empty optional: holding Alt+Enter must neither toggle the
  // screen back and forth nor let the Enter through to the program. Ctrl hands both Print Screen
  // and F12 to the program, whereas Shift leaves them with the window.
  const WindowCase cases[] = {
      {"Alt+Enter", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), WindowKey::kToggleFullScreen},
      {"Alt+keypad Enter", keyDown(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT), WindowKey::kToggleFullScreen},
      {"Alt+Enter held down: once", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, true), WindowKey::kNone},
      {"Print Screen", keyDown(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN), WindowKey::kScreenshot},
      {"Shift+Print Screen", keyDown(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_LSHIFT), WindowKey::kScreenshot},
      {"Alt+Print Screen", keyDown(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_LALT), WindowKey::kScreenshot},
      {"Print Screen held down: once", keyDown(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_NONE, true),
       WindowKey::kNone},
      {"Ctrl+Print Screen: the program's", keyDown(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_LCTRL),
       std::nullopt},
      {"F12, the screenshot key desktops leave alone", keyDown(SDL_SCANCODE_F12, SDLK_F12), WindowKey::kScreenshot},
      {"Shift+F12", keyDown(SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT), WindowKey::kScreenshot},
      {"F12 held down: once", keyDown(SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, true), WindowKey::kNone},
      {"Ctrl+F12: the program's", keyDown(SDL_SCANCODE_F12, SDLK_F12, KMOD_LCTRL), std::nullopt},
      {"F11: the program's", keyDown(SDL_SCANCODE_F11, SDLK_F11), std::nullopt},
      {"Enter: the program's", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN), std::nullopt},
      {"Ctrl+Enter: the program's", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL), std::nullopt},
  };
  for (const WindowCase& test : cases) {
    // Comparing the optionals keeps kNone apart from no value at all, a difference that a test for
    // a screenshot or toggle alone would miss.
    EXPECT_EQ(sdl::windowKey(test.event), test.own) << test.name;
  }
}

TEST(SdlKeys, LettingGoOfTheLastAltEndsAKeypadNumber) {
  EXPECT_TRUE(sdl::altReleased(keyUp(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE)));
  // Num Lock remains in the modifiers after the release, so the check has to look at the Alt bits
  // and not expect the whole field to be zero.
  EXPECT_TRUE(sdl::altReleased(keyUp(SDL_SCANCODE_RALT, SDLK_RALT, KMOD_NUM)));
  EXPECT_FALSE(sdl::altReleased(keyUp(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_RALT)));  // the other still held
  // No Alt is held here either, but the key that went up is not an Alt, so the modifiers alone
  // cannot decide.
  EXPECT_FALSE(sdl::altReleased(keyUp(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE)));
  // A press of Alt begins the hold; it must not be taken for its end.
  EXPECT_FALSE(sdl::altReleased(keyDown(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT)));
}

// Text as SDL delivers it, in UTF-8, beside the code page 437 bytes expected from it, one byte for
// each character that survives.
struct TextCase {
  const char* name;
  std::string utf8;
  std::vector<std::uint8_t> characters;
};

TEST(SdlText, GivesCodePage437CharactersAndDropsTheRest) {
  // Malformed input loses just the bad bytes: after a lead byte without its continuation, "(" is
  // still kept. The overlong C0 AF would decode to 2F, a slash, if its length went unchecked, so
  // it must give nothing. Carriage return, Tab and Esc are dropped because their key presses
  // already supply them. The euro row is split into two literals because a hex escape would
  // otherwise take the "b" as another digit.
  const TextCase cases[] = {
      {"lower-case letter", "q", {'q'}},
      {"upper-case letter", "Q", {'Q'}},
      {"digits and punctuation", "7?", {'7', '?'}},
      {"n with tilde", "\xC3\xB1", {0xA4}},
      {"a acute", "\xC3\xA1", {0xA0}},
      {"box drawing, three bytes", "\xE2\x95\x90", {0xCD}},
      {"a character the PC lacks (euro) between two it has", "a\xE2\x82\xAC" "b", {'a', 'b'}},
      {"outside the basic plane", "\xF0\x9F\x98\x80", {}},
      {"control codes come as key presses, Space as itself", " \r\t\x1B\x7F", {' '}},
      {"cut-off sequence", "\xC3", {}},
      {"lead byte without its continuation", "\xC3(", {'('}},
      {"stray continuation byte", "\xA1z", {'z'}},
      {"overlong form of a slash", "\xC0\xAF", {}},
  };
  for (const TextCase& test : cases) {
    EXPECT_EQ(sdl::textCharacters(test.utf8), test.characters) << test.name;
  }
}

}  // namespace
