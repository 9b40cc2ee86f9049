// The pictures folder by xdg-user-dirs (see sdl_screenshot.h).
#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "hosts/sdl/sdl_screenshot.h"

namespace sdl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVariable = "XDG_PICTURES_DIR";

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

}  // namespace sdl
