// sdl_screenshot.h - Print Screen: the adapter's picture at its own
// resolution, in a new file of the user's pictures folder.
//
// In mode 13h the file is the frame memory as a 320 x 200 indexed PNG with the
// DAC's palette, byte for byte what `capture --png` writes for that frame; in
// text mode the 720 x 400 picture of the text screen, RGB. It is named
// PROGRAM-NNNN.png, one number above the highest such file in the folder,
// and never replaces a file.
//
// On Windows the folder is the user's known Pictures folder
// (sdl_pictures_windows.cpp). Elsewhere it follows xdg-user-dirs
// (sdl_pictures_posix.cpp): XDG_PICTURES_DIR as user-dirs.dirs (in
// $XDG_CONFIG_HOME, else ~/.config) sets it ("$HOME/Pictures" or an absolute
// path), else as the environment sets it; one that is the home folder itself
// means none. With none, the current folder. A folder that does not exist yet
// is made.
//
//   const sdl::Saved saved = sdl::saveScreen("distance_demo", refresh, std::getenv);
//   std::fprintf(stderr, "%s\n", saved.message.c_str());
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sdl {

using Environment = const char* (*)(const char* name);  // a variable's value, or null

// The pictures folder by the rules above; empty for none. (Windows reads
// no environment for it.)
std::filesystem::path picturesFolder(Environment environment);

// PROGRAM-NNNN.png with the number one above the highest of that form in
// `folder` (1 in a folder with none), at least four digits.
std::filesystem::path nextScreenshotPath(const std::filesystem::path& folder, const std::string& program);

struct Saved {
  bool ok;
  std::string message;  // one line: "PROGRAM: screen saved to PATH" or "PROGRAM: cannot save the screen: why"
  std::filesystem::path path;  // the file, when saved
};

// Writes the picture the adapter shows during `refresh` (the cursor's blink
// phase comes from it). Call it on the program's thread, inside its run.
Saved saveScreen(const std::string& program, std::int64_t refresh, Environment environment);

}  // namespace sdl
