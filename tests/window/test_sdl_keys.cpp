// The SDL backend's keyboard events as BIOS keys. No window is needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/sdl/sdl_keys.h"

namespace {

using pc::Key;
using sdl::KeyDown;
using Action = KeyDown::Action;

SDL_KeyboardEvent keyDown(SDL_Scancode scancode, SDL_Keycode symbol, unsigned modifiers = KMOD_NONE,
                          bool repeat = false) {
  SDL_KeyboardEvent event{};
  event.type = SDL_KEYDOWN;
  event.state = SDL_PRESSED;
  event.repeat = repeat ? 1 : 0;
  event.keysym.scancode = scancode;
  event.keysym.sym = symbol;
  event.keysym.mod = static_cast<Uint16>(modifiers);
  return event;
}

struct KeyDownCase {
  const char* name;
  SDL_KeyboardEvent event;
  Action action;
  Key key;  // when typed
};

TEST(SdlKeyDown, GivesTheBiosKeyOrTheWindowsAction) {
  const KeyDownCase cases[] = {
      {"Return", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN), Action::kType, {13, 0x1C}},
      {"keypad Enter", keyDown(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), Action::kType, {13, 0x1C}},
      {"Esc", keyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), Action::kType, {27, 0x01}},
      {"Backspace", keyDown(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), Action::kType, {8, 0x0E}},
      {"Tab", keyDown(SDL_SCANCODE_TAB, SDLK_TAB), Action::kType, {9, 0x0F}},
      {"Space", keyDown(SDL_SCANCODE_SPACE, SDLK_SPACE), Action::kType, {32, 0x39}},
      {"Space held down", keyDown(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, true), Action::kType, {32, 0x39}},
      {"F1", keyDown(SDL_SCANCODE_F1, SDLK_F1), Action::kType, {0, 59}},
      {"F10", keyDown(SDL_SCANCODE_F10, SDLK_F10), Action::kType, {0, 68}},
      {"F11", keyDown(SDL_SCANCODE_F11, SDLK_F11), Action::kType, {0, 133}},
      {"Home", keyDown(SDL_SCANCODE_HOME, SDLK_HOME), Action::kType, {0, 71}},
      {"Up", keyDown(SDL_SCANCODE_UP, SDLK_UP), Action::kType, {0, 72}},
      {"PgUp", keyDown(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), Action::kType, {0, 73}},
      {"Left", keyDown(SDL_SCANCODE_LEFT, SDLK_LEFT), Action::kType, {0, 75}},
      {"Right held down", keyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, true), Action::kType, {0, 77}},
      {"End", keyDown(SDL_SCANCODE_END, SDLK_END), Action::kType, {0, 79}},
      {"Down", keyDown(SDL_SCANCODE_DOWN, SDLK_DOWN), Action::kType, {0, 80}},
      {"PgDn", keyDown(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), Action::kType, {0, 81}},
      {"Ins", keyDown(SDL_SCANCODE_INSERT, SDLK_INSERT), Action::kType, {0, 82}},
      {"Del", keyDown(SDL_SCANCODE_DELETE, SDLK_DELETE), Action::kType, {0, 83}},
      {"keypad 8, Num Lock off", keyDown(SDL_SCANCODE_KP_8, SDLK_KP_8), Action::kType, {0, 72}},
      {"keypad point, Num Lock off", keyDown(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), Action::kType, {0, 83}},
      {"keypad 8, Num Lock on: its text types it", keyDown(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), Action::kNone, {}},
      {"keypad 5, Num Lock off", keyDown(SDL_SCANCODE_KP_5, SDLK_KP_5), Action::kNone, {}},
      {"a letter: its text types it", keyDown(SDL_SCANCODE_Q, SDLK_q), Action::kNone, {}},
      {"Shift and a letter", keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_LSHIFT), Action::kNone, {}},
      {"Ctrl+C", keyDown(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), Action::kType, {3, 0x2E}},
      // An AZERTY layout puts the letter a where a US keyboard has q.
      {"Ctrl+A on AZERTY", keyDown(SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL), Action::kType, {1, 0x1E}},
      {"Ctrl+Alt+C", keyDown(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LALT), Action::kNone, {}},
      {"Alt+Enter", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), Action::kToggleFullScreen, {}},
      {"Alt+keypad Enter", keyDown(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT), Action::kToggleFullScreen, {}},
      {"Alt+Enter held down", keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, true), Action::kNone, {}},
      {"Print Screen", keyDown(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN), Action::kScreenshot, {}},
      {"Shift+Print Screen", keyDown(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_LSHIFT), Action::kScreenshot, {}},
      {"Print Screen held down", keyDown(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_NONE, true), Action::kNone, {}},
      {"F12, the screenshot key desktops leave alone", keyDown(SDL_SCANCODE_F12, SDLK_F12), Action::kScreenshot, {}},
      {"Ctrl+F12", keyDown(SDL_SCANCODE_F12, SDLK_F12, KMOD_LCTRL), Action::kScreenshot, {}},
      {"F12 held down", keyDown(SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, true), Action::kNone, {}},
      {"Ctrl+Break", keyDown(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL), Action::kBreak, {}},
      {"Pause alone", keyDown(SDL_SCANCODE_PAUSE, SDLK_PAUSE), Action::kNone, {}},
      {"Shift alone", keyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), Action::kNone, {}},
  };
  for (const KeyDownCase& test : cases) {
    SCOPED_TRACE(test.name);
    const KeyDown down = sdl::translateKeyDown(test.event);
    EXPECT_EQ(down.action, test.action);
    if (test.action == Action::kType) {
      EXPECT_EQ(down.key.character, test.key.character);
      EXPECT_EQ(down.key.scanCode, test.key.scanCode);
    }
  }
}

struct TextCase {
  const char* name;
  std::string utf8;
  std::vector<Key> keys;
};

TEST(SdlText, GivesCodePage437KeysAndDropsTheRest) {
  const TextCase cases[] = {
      {"lower-case letter", "q", {{113, 0x10}}},
      {"upper-case letter", "Q", {{81, 0x10}}},
      {"digits and punctuation", "7?", {{'7', 0x08}, {'?', 0x35}}},
      {"n with tilde", "\xC3\xB1", {{0xA4, 0}}},
      {"a acute", "\xC3\xA1", {{0xA0, 0}}},
      {"box drawing, three bytes", "\xE2\x95\x90", {{0xCD, 0}}},
      {"a character the PC lacks (euro) between two it has", "a\xE2\x82\xAC" "b", {{'a', 0x1E}, {'b', 0x30}}},
      {"outside the basic plane", "\xF0\x9F\x98\x80", {}},
      {"Space, Return, Tab, Esc, DEL come as key presses", " \r\t\x1B\x7F", {}},
      {"cut-off sequence", "\xC3", {}},
      {"lead byte without its continuation", "\xC3(", {{'(', 0x0A}}},
      {"stray continuation byte", "\xA1z", {{'z', 0x2C}}},
      {"overlong form of a slash", "\xC0\xAF", {}},
  };
  for (const TextCase& test : cases) {
    SCOPED_TRACE(test.name);
    const std::vector<Key> keys = sdl::translateText(test.utf8);
    ASSERT_EQ(keys.size(), test.keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].character, test.keys[i].character) << "key " << i;
      EXPECT_EQ(keys[i].scanCode, test.keys[i].scanCode) << "key " << i;
    }
  }
}

}  // namespace
