// SDL keyboard events as presses of the PC's keyboard (see sdl_keys.h).
#include "hosts/sdl/sdl_keys.h"

#include <string>

#include "support/cp437.h"
#include "support/utf8.h"

namespace sdl {

using pc::PhysicalKey;
using support::nextUtf8;
using support::unicodeToCp437;

namespace {

using K = PhysicalKey;

bool enter(SDL_Scancode scancode) { return scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER; }

// The main block's character keys: their character is the layout's.
bool typesText(PhysicalKey key) {
  return (key >= K::k1 && key <= K::kEquals) || (key >= K::kQ && key <= K::kRightBracket) ||
         (key >= K::kA && key <= K::kGrave) || (key >= K::kBackslash && key <= K::kSlash) ||
         key == K::kIntlBackslash;
}

// The US keyboard's letter keys, a to z.
constexpr PhysicalKey kLetters[26] = {
    K::kA, K::kB, K::kC, K::kD, K::kE, K::kF, K::kG, K::kH, K::kI, K::kJ, K::kK, K::kL, K::kM,
    K::kN, K::kO, K::kP, K::kQ, K::kR, K::kS, K::kT, K::kU, K::kV, K::kW, K::kX, K::kY, K::kZ,
};

// The text's characters as Unicode, control codes left out.
std::u32string decode(std::string_view utf8) {
  std::u32string decoded;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::optional<char32_t> character = nextUtf8(utf8, at);
    if (!character) continue;  // malformed: skipped
    // Control codes come from the keys that type them (Enter, Tab, ...).
    if (*character >= 0x20 && *character != 0x7F) decoded.push_back(*character);
  }
  return decoded;
}

// Right Alt that is the layout's AltGr: its text is another character than
// the key's own (SDL's key code for it, the layout's first level).
bool altGraphText(const SDL_KeyboardEvent& event, const std::u32string& text) {
  const auto modifiers = static_cast<unsigned>(event.keysym.mod);
  if ((modifiers & KMOD_MODE) != 0) return true;
  if ((modifiers & KMOD_RALT) == 0 || (modifiers & KMOD_LALT) != 0 || text.size() != 1) return false;
  char32_t own = static_cast<char32_t>(event.keysym.sym);
  if (own >= U'a' && own <= U'z' && text[0] >= U'A' && text[0] <= U'Z') own -= U'a' - U'A';
  return own != text[0];
}

std::vector<std::uint8_t> inCodePage437(const std::u32string& text) {
  std::vector<std::uint8_t> characters;
  for (const char32_t character : text) {
    const int code = unicodeToCp437(character);
    if (code >= 0) characters.push_back(static_cast<std::uint8_t>(code));
  }
  return characters;
}

}  // namespace

std::optional<WindowKey> windowKey(const SDL_KeyboardEvent& event) {
  const SDL_Scancode scancode = event.keysym.scancode;
  const auto modifiers = static_cast<unsigned>(event.keysym.mod);
  const bool repeat = event.repeat != 0;
  // Held down, Alt+Enter would flip the screen back and forth at the repeat rate.
  if (enter(scancode) && (modifiers & KMOD_ALT) != 0) return repeat ? WindowKey::kNone : WindowKey::kToggleFullScreen;
  // Ctrl+Print Screen reached the program (0 then 114); without Ctrl the BIOS
  // printed the screen, or with Alt took it for System Request. Most desktops
  // take Print Screen for themselves; none takes F12, which the programs read
  // only as "any key", so F12 saves the screen too (Ctrl+F12 stays the PC's).
  const bool screenshot = scancode == SDL_SCANCODE_PRINTSCREEN || scancode == SDL_SCANCODE_F12;
  if (screenshot && (modifiers & KMOD_CTRL) == 0) {
    return repeat ? WindowKey::kNone : WindowKey::kScreenshot;
  }
  return std::nullopt;
}

std::optional<PhysicalKey> physicalKey(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return kLetters[scancode - SDL_SCANCODE_A];
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    return static_cast<PhysicalKey>(static_cast<std::uint16_t>(K::k1) + (scancode - SDL_SCANCODE_1));
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    return static_cast<PhysicalKey>(static_cast<std::uint16_t>(K::kF1) + (scancode - SDL_SCANCODE_F1));
  }
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE: return K::kEsc;
    case SDL_SCANCODE_MINUS: return K::kMinus;
    case SDL_SCANCODE_EQUALS: return K::kEquals;
    case SDL_SCANCODE_BACKSPACE: return K::kBackspace;
    case SDL_SCANCODE_TAB: return K::kTab;
    case SDL_SCANCODE_LEFTBRACKET: return K::kLeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return K::kRightBracket;
    case SDL_SCANCODE_RETURN: return K::kEnter;
    case SDL_SCANCODE_LCTRL: return K::kLeftCtrl;
    case SDL_SCANCODE_SEMICOLON: return K::kSemicolon;
    case SDL_SCANCODE_APOSTROPHE: return K::kApostrophe;
    case SDL_SCANCODE_GRAVE: return K::kGrave;
    case SDL_SCANCODE_LSHIFT: return K::kLeftShift;
    case SDL_SCANCODE_BACKSLASH: return K::kBackslash;
    case SDL_SCANCODE_NONUSHASH: return K::kBackslash;  // the same place on the PC's 102-key keyboard
    case SDL_SCANCODE_COMMA: return K::kComma;
    case SDL_SCANCODE_PERIOD: return K::kPeriod;
    case SDL_SCANCODE_SLASH: return K::kSlash;
    case SDL_SCANCODE_RSHIFT: return K::kRightShift;
    case SDL_SCANCODE_KP_MULTIPLY: return K::kKeypadMultiply;
    case SDL_SCANCODE_LALT: return K::kLeftAlt;
    case SDL_SCANCODE_SPACE: return K::kSpace;
    case SDL_SCANCODE_CAPSLOCK: return K::kCapsLock;
    case SDL_SCANCODE_NUMLOCKCLEAR: return K::kNumLock;
    case SDL_SCANCODE_SCROLLLOCK: return K::kScrollLock;
    case SDL_SCANCODE_KP_7: return K::kKeypad7;
    case SDL_SCANCODE_KP_8: return K::kKeypad8;
    case SDL_SCANCODE_KP_9: return K::kKeypad9;
    case SDL_SCANCODE_KP_MINUS: return K::kKeypadMinus;
    case SDL_SCANCODE_KP_4: return K::kKeypad4;
    case SDL_SCANCODE_KP_5: return K::kKeypad5;
    case SDL_SCANCODE_KP_6: return K::kKeypad6;
    case SDL_SCANCODE_KP_PLUS: return K::kKeypadPlus;
    case SDL_SCANCODE_KP_1: return K::kKeypad1;
    case SDL_SCANCODE_KP_2: return K::kKeypad2;
    case SDL_SCANCODE_KP_3: return K::kKeypad3;
    case SDL_SCANCODE_KP_0: return K::kKeypad0;
    case SDL_SCANCODE_KP_PERIOD: return K::kKeypadPeriod;
    case SDL_SCANCODE_NONUSBACKSLASH: return K::kIntlBackslash;
    case SDL_SCANCODE_F11: return K::kF11;
    case SDL_SCANCODE_F12: return K::kF12;
    case SDL_SCANCODE_KP_ENTER: return K::kKeypadEnter;
    case SDL_SCANCODE_RCTRL: return K::kRightCtrl;
    case SDL_SCANCODE_KP_DIVIDE: return K::kKeypadDivide;
    case SDL_SCANCODE_PRINTSCREEN: return K::kPrintScreen;
    case SDL_SCANCODE_SYSREQ: return K::kPrintScreen;  // Alt+Print Screen on some keyboards
    case SDL_SCANCODE_RALT: return K::kRightAlt;
    case SDL_SCANCODE_HOME: return K::kHome;
    case SDL_SCANCODE_UP: return K::kUp;
    case SDL_SCANCODE_PAGEUP: return K::kPageUp;
    case SDL_SCANCODE_LEFT: return K::kLeft;
    case SDL_SCANCODE_RIGHT: return K::kRight;
    case SDL_SCANCODE_END: return K::kEnd;
    case SDL_SCANCODE_DOWN: return K::kDown;
    case SDL_SCANCODE_PAGEDOWN: return K::kPageDown;
    case SDL_SCANCODE_INSERT: return K::kInsert;
    case SDL_SCANCODE_DELETE: return K::kDelete;
    case SDL_SCANCODE_PAUSE: return K::kPause;
    default: return std::nullopt;
  }
}

pc::ShiftState shiftState(unsigned modifiers) {
  pc::ShiftState state;
  state.shift = (modifiers & KMOD_SHIFT) != 0;
  state.ctrl = (modifiers & KMOD_CTRL) != 0;
  state.alt = (modifiers & KMOD_ALT) != 0;
  state.capsLock = (modifiers & KMOD_CAPS) != 0;
  state.numLock = (modifiers & KMOD_NUM) != 0;
  return state;
}

std::vector<std::uint8_t> textCharacters(std::string_view utf8) { return inCodePage437(decode(utf8)); }

PcPress translatePress(const SDL_KeyboardEvent& event, std::string_view text) {
  PcPress press;
  const std::optional<PhysicalKey> place = physicalKey(event.keysym.scancode);
  const pc::ShiftState state = shiftState(event.keysym.mod);
  const std::u32string typed = decode(text);
  const bool textKey = !place || typesText(*place);
  if (!typed.empty() && textKey && ((!state.ctrl && !state.alt) || altGraphText(event, typed))) {
    press.kind = PcPress::Kind::kCharacters;
    press.characters = inCodePage437(typed);  // a character the PC lacks types nothing
    return press;
  }
  // A character key that typed no text (the first half of a dead key) gives
  // nothing; so does a key the PC lacks, and Pause held down (it never repeats).
  if (!place || (textKey && !state.ctrl && !state.alt) || (*place == K::kPause && event.repeat != 0)) return press;
  press.kind = PcPress::Kind::kKey;
  press.key = *place;
  press.state = state;
  // With Ctrl or Alt a letter is the layout's: the key that has it on the US keyboard.
  const SDL_Keycode symbol = event.keysym.sym;
  if ((state.ctrl || state.alt) && typesText(*place) && symbol >= SDLK_a && symbol <= SDLK_z) {
    press.key = kLetters[symbol - SDLK_a];
  }
  return press;
}

bool altReleased(const SDL_KeyboardEvent& event) {
  const SDL_Scancode scancode = event.keysym.scancode;
  return event.type == SDL_KEYUP && (scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT) &&
         (event.keysym.mod & KMOD_ALT) == 0;
}

}  // namespace sdl
