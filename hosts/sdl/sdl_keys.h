// sdl_keys.h - SDL's keyboard events as the keyboard BIOS's keys.
//
// Characters come from SDL_TEXTINPUT, so letters follow the user's layout and
// Shift, and go through code page 437 (a character it lacks is dropped).
// Keys without a character, and Enter, Esc, Space, Backspace and Tab, come from
// SDL_KEYDOWN, repeats included; their SDL_TEXTINPUT is ignored, so no key is
// typed twice. Ctrl with a letter gives its control code, as on the PC (SDL
// sends no text for it). Alt+Enter, Print Screen, F12 (the screenshot key
// desktops leave alone) and Ctrl+Break belong to the window and the run, and
// reach the program as nothing; held down, Alt+Enter and the screenshot keys
// act once.
//
//   const KeyDown action = translateKeyDown(event.key);
//   for (Key key : translateText(event.text.text)) typeKey(key);
#pragma once

#include <SDL.h>

#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace sdl {

struct KeyDown {
  enum class Action { kNone, kType, kToggleFullScreen, kScreenshot, kBreak };
  Action action;
  pc::Key key;  // for kType
};

KeyDown translateKeyDown(const SDL_KeyboardEvent& event);

// The keys of a SDL_TEXTINPUT's UTF-8 text, in order. Malformed UTF-8 is skipped.
std::vector<pc::Key> translateText(std::string_view utf8);

}  // namespace sdl
