// The pictures folder on Windows: the user's known Pictures folder, wherever
// the user has moved it (see sdl_screenshot.h).
// windows.h first: the others need its definitions.
#include <windows.h>
#include <shlobj.h>

#include "hosts/sdl/sdl_screenshot.h"

namespace sdl {

std::filesystem::path picturesFolder(Environment) {
  PWSTR wide = nullptr;
  std::filesystem::path folder;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &wide) == S_OK) folder = wide;
  CoTaskMemFree(wide);
  return folder;
}

}  // namespace sdl
