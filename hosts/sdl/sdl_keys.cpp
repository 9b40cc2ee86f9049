// SDL keyboard events to BIOS keys (see sdl_keys.h).
#include "hosts/sdl/sdl_keys.h"

#include <cstdint>
#include <optional>

#include "support/cp437.h"
#include "support/utf8.h"

namespace sdl {

using pc::kScanF1;
using pc::kScanF11;
using pc::kScanF12;

using pc::Key;
using pc::extendedKey;
using pc::kScanDelete;
using pc::kScanDown;
using pc::kScanEnd;
using pc::kScanHome;
using pc::kScanInsert;
using pc::kScanLeft;
using pc::kScanPageDown;
using pc::kScanPageUp;
using pc::kScanRight;
using pc::kScanUp;
using pc::keyForCharacter;
using support::nextUtf8;
using support::unicodeToCp437;

namespace {

KeyDown typed(Key key) { return KeyDown{KeyDown::Action::kType, key}; }
KeyDown characterKey(std::uint8_t character) { return typed(keyForCharacter(character)); }
KeyDown extended(std::uint8_t scanCode) { return typed(extendedKey(scanCode)); }
constexpr KeyDown kNothing{KeyDown::Action::kNone, Key{0, 0}};

// The keypad's digits and point when Num Lock is off: the cursor block's keys.
std::optional<std::uint8_t> keypadCursorKey(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_7: return kScanHome;
    case SDL_SCANCODE_KP_8: return kScanUp;
    case SDL_SCANCODE_KP_9: return kScanPageUp;
    case SDL_SCANCODE_KP_4: return kScanLeft;
    case SDL_SCANCODE_KP_6: return kScanRight;
    case SDL_SCANCODE_KP_1: return kScanEnd;
    case SDL_SCANCODE_KP_2: return kScanDown;
    case SDL_SCANCODE_KP_3: return kScanPageDown;
    case SDL_SCANCODE_KP_0: return kScanInsert;
    case SDL_SCANCODE_KP_PERIOD: return kScanDelete;
    default: return std::nullopt;
  }
}

}  // namespace

KeyDown translateKeyDown(const SDL_KeyboardEvent& event) {
  const SDL_Scancode scancode = event.keysym.scancode;
  const auto modifiers = static_cast<unsigned>(event.keysym.mod);
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;

  // Held down, Alt+Enter would flip the screen back and forth at the repeat rate.
  if (enter && alt) return event.repeat != 0 ? kNothing : KeyDown{KeyDown::Action::kToggleFullScreen, Key{0, 0}};
  if (scancode == SDL_SCANCODE_PAUSE && ctrl) return KeyDown{KeyDown::Action::kBreak, Key{0, 0}};
  // The PC's BIOS printed the screen on this key and never passed it on.
  if (scancode == SDL_SCANCODE_PRINTSCREEN) {
    return event.repeat != 0 ? kNothing : KeyDown{KeyDown::Action::kScreenshot, Key{0, 0}};
  }

  if (enter) return characterKey(pc::kEnter);
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE: return characterKey(pc::kEsc);
    case SDL_SCANCODE_BACKSPACE: return characterKey(8);
    case SDL_SCANCODE_TAB: return characterKey(9);
    case SDL_SCANCODE_SPACE: return characterKey(32);
    case SDL_SCANCODE_F11: return extended(kScanF11);
    case SDL_SCANCODE_F12: return extended(kScanF12);
    case SDL_SCANCODE_HOME: return extended(kScanHome);
    case SDL_SCANCODE_UP: return extended(kScanUp);
    case SDL_SCANCODE_PAGEUP: return extended(kScanPageUp);
    case SDL_SCANCODE_LEFT: return extended(kScanLeft);
    case SDL_SCANCODE_RIGHT: return extended(kScanRight);
    case SDL_SCANCODE_END: return extended(kScanEnd);
    case SDL_SCANCODE_DOWN: return extended(kScanDown);
    case SDL_SCANCODE_PAGEDOWN: return extended(kScanPageDown);
    case SDL_SCANCODE_INSERT: return extended(kScanInsert);
    case SDL_SCANCODE_DELETE: return extended(kScanDelete);
    default: break;
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    return extended(static_cast<std::uint8_t>(kScanF1 + (scancode - SDL_SCANCODE_F1)));
  }
  if ((modifiers & KMOD_NUM) == 0) {
    if (const auto scanCode = keypadCursorKey(scancode)) return extended(*scanCode);
  }
  // The letter as the layout has it (the key code, not the key's position).
  const SDL_Keycode symbol = event.keysym.sym;
  if (ctrl && !alt && symbol >= SDLK_a && symbol <= SDLK_z) {
    return characterKey(static_cast<std::uint8_t>(symbol - SDLK_a + 1));
  }
  return kNothing;  // a character key: its SDL_TEXTINPUT types it
}

std::vector<Key> translateText(std::string_view utf8) {
  std::vector<Key> keys;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::optional<char32_t> decoded = nextUtf8(utf8, at);
    if (!decoded) continue;  // malformed: skipped
    const char32_t character = *decoded;
    // Control codes and Space arrive as their SDL_KEYDOWN (see the header).
    if (character <= 0x20 || character == 0x7F) continue;
    const int code = unicodeToCp437(character);
    if (code < 0) continue;
    keys.push_back(keyForCharacter(static_cast<std::uint8_t>(code)));
  }
  return keys;
}

}  // namespace sdl
