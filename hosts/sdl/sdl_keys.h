// sdl_keys.h - SDL's keyboard events as presses of the PC's keyboard.
//
// The window's own keys are decided first, in windowKey, the one place for
// them: Alt+Enter toggles full screen and Print Screen or F12 (alone, with
// Shift or with Alt) saves a screenshot, each acting once however long it is
// held. On the PC those gave the program nothing (the standard read threw
// Alt+Enter away, the BIOS printed the screen); Ctrl+Print Screen is the
// program's. F12 is the screenshot key for desktops that take Print Screen
// (most do); the programs took it only as "any key"; Ctrl+F12 stays theirs.
//
// Every other press is the PC's (pc/keyboard_bios.h), one SDL_KEYDOWN with
// the SDL_TEXTINPUT that came right after it, if any:
//   - a character key of the main block (letters, digits, punctuation)
//     without Ctrl or Alt types what the user's layout made of it, its text,
//     through code page 437 (a character the PC lacks types nothing);
//   - every other key, and any key with Ctrl or Alt, is the key at that place
//     on the 101/102-key keyboard, pressed in the shift state SDL reports,
//     Caps Lock and Num Lock included; with Ctrl or Alt a letter is the
//     layout's letter (Ctrl+A gives 1 wherever the layout puts the A);
//   - the text that came with such a press is not typed: no key is typed twice;
//   - Right Alt (AltGr) whose text is not the key's own character types the
//     text: the layout's third level (@ on AltGr+Q in a German layout).
// Text without a key press before it (an input method's) types its characters.
// Alt let go ends an Alt+keypad number (altReleased).
//
//   if (const std::optional<WindowKey> own = windowKey(event.key)) ...   // the window's
//   const PcPress press = translatePress(event.key, textThatCameWithIt);
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/keyboard_bios.h"

namespace sdl {

enum class WindowKey { kNone, kToggleFullScreen, kScreenshot };

// What the window does with a key of its own, kNone while one is held down
// (it acts once); nothing for a key that is the PC's.
std::optional<WindowKey> windowKey(const SDL_KeyboardEvent& event);

// A press for the PC's keyboard.
struct PcPress {
  enum class Kind { kNothing, kKey, kCharacters };
  Kind kind = Kind::kNothing;
  pc::PhysicalKey key{};                 // kKey: pressed in `state`
  pc::ShiftState state{};
  std::vector<std::uint8_t> characters;  // kCharacters: code page 437, in order
};
PcPress translatePress(const SDL_KeyboardEvent& event, std::string_view text);

// The key at a SDL scancode's place on the PC's keyboard; nothing for keys it
// lacks (the Windows and menu keys, media keys, ...).
std::optional<pc::PhysicalKey> physicalKey(SDL_Scancode scancode);
// SDL's modifiers as the BIOS's shift state.
pc::ShiftState shiftState(unsigned modifiers);

// The characters of UTF-8 text in code page 437, in order; malformed UTF-8,
// control codes and characters the PC lacks give nothing.
std::vector<std::uint8_t> textCharacters(std::string_view utf8);

// A SDL_KEYUP that lets go of the last Alt held.
bool altReleased(const SDL_KeyboardEvent& event);

}  // namespace sdl
