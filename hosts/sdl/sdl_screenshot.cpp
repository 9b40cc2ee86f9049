// Print Screen's file (see sdl_screenshot.h).
#include "hosts/sdl/sdl_screenshot.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "pc/adapter.h"
#include "support/output_file.h"
#include "support/png_file.h"
#include "pc/pc.h"

namespace sdl {

using pc::Picture;
using pc::dac;
using pc::eightBitPalette;
using pc::frameMemoryBytes;
using pc::kGraphicsHeight;
using pc::kGraphicsWidth;
using pc::kModeGraphics;
using pc::scanOut;
using pc::videoMode;
using support::OutputFile;
using support::Replace;
using support::writeIndexedPng;
using support::writePicturePng;

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVariable = "XDG_PICTURES_DIR";
constexpr int kAttempts = 1000;  // other writers taking the next number meanwhile

std::optional<std::string> variable(Environment environment, const char* name) {
  const char* value = environment(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

// A value as user-dirs.dirs writes one: "$HOME/yyy" (yyy shell-escaped) or
// "/yyy"; nothing for any other form, which the format does not allow.
std::optional<fs::path> userDirsValue(std::string_view value, const std::optional<std::string>& home) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    unescaped += value[i];
  }
  constexpr std::string_view kHome = "$HOME";
  if (unescaped.rfind(kHome, 0) == 0 && (unescaped.size() == kHome.size() || unescaped[kHome.size()] == '/')) {
    if (!home) return std::nullopt;
    return fs::path(*home + unescaped.substr(kHome.size()));
  }
  if (!unescaped.empty() && unescaped.front() == '/') return fs::path(unescaped);
  return std::nullopt;
}

// The last XDG_PICTURES_DIR line of user-dirs.dirs, as the shell that reads
// the file would take it.
std::optional<fs::path> fromUserDirs(Environment environment, const std::optional<std::string>& home) {
  fs::path config;
  if (const auto configHome = variable(environment, "XDG_CONFIG_HOME"); configHome && (*configHome)[0] == '/') {
    config = *configHome;
  } else if (home) {
    config = fs::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  std::ifstream file(config / "user-dirs.dirs");
  std::optional<fs::path> found;
  for (std::string line; std::getline(file, line);) {
    std::string_view text(line);
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    if (text.rfind(kVariable, 0) != 0 || text.substr(kVariable.size(), 1) != "=") continue;
    if (auto value = userDirsValue(text.substr(kVariable.size() + 1), home)) found = std::move(value);
  }
  return found;
}

bool isHome(const fs::path& folder, const std::optional<std::string>& home) {
  if (!home) return false;
  const auto bare = [](const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  std::error_code error;
  return bare(folder) == bare(*home) || fs::equivalent(folder, *home, error);
}

}  // namespace

fs::path picturesFolder(Environment environment) {
  const std::optional<std::string> home = variable(environment, "HOME");
  std::optional<fs::path> folder = fromUserDirs(environment, home);
  if (!folder) {
    if (const auto value = variable(environment, "XDG_PICTURES_DIR"); value && (*value)[0] == '/') folder = *value;
  }
  // xdg-user-dirs points a folder the user does not want at the home folder.
  if (!folder || isHome(*folder, home)) return {};
  return *folder;
}

fs::path nextScreenshotPath(const fs::path& folder, const std::string& program) {
  const std::string prefix = program + "-";
  constexpr std::string_view kSuffix = ".png";
  long highest = 0;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.size() <= prefix.size() + kSuffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
      continue;
    }
    const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - kSuffix.size());
    long number = 0;
    const auto [end_, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (failure == std::errc() && end_ == digits.data() + digits.size() && number > highest) highest = number;
  }
  char numbered[32];
  std::snprintf(numbered, sizeof numbered, "%04ld", highest + 1);
  return folder / (prefix + numbered + std::string(kSuffix));
}

Saved saveScreen(const std::string& program, std::int64_t refresh, Environment environment) {
  const auto failed = [&program](const std::string& why) {
    return Saved{false, program + ": cannot save the screen: " + why, {}};
  };
  std::error_code error;
  fs::path folder = picturesFolder(environment);
  if (folder.empty()) {
    folder = fs::current_path(error);
    if (error) folder = ".";
  } else if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error) && error) {
    return failed("cannot make the folder " + folder.string() + ": " + error.message());
  }

  std::unique_ptr<Picture> picture;
  if (videoMode() != kModeGraphics) {
    picture = std::make_unique<Picture>();
    scanOut(refresh, *picture);
  }
  OutputFile file;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path path = nextScreenshotPath(folder, program);
    const bool written = file.create(path.string(), Replace::kNever) &&
                         (picture ? writePicturePng(file, picture->pixels.data(), picture->width, picture->height)
                                  : writeIndexedPng(file, frameMemoryBytes(), kGraphicsWidth, kGraphicsHeight,
                                                    eightBitPalette(dac())));
    if (written) return Saved{true, program + ": screen saved to " + path.string(), path};
    if (!file.targetExists()) break;  // a reason other than a file of that name
  }
  return failed(file.error());
}

}  // namespace sdl
