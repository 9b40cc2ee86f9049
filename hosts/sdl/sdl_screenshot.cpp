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

constexpr int kAttempts = 1000;  // other writers taking the next number meanwhile

}  // namespace

// Scans the folder and returns one more than the highest number in use, so gaps are not refilled:
// with demo-0001.png and demo-0007.png there, program "demo" gets demo-0008.png. Nothing is
// reserved here; another writer may take the name before saveScreen creates it.
fs::path nextScreenshotPath(const fs::path& folder, const std::string& program) {
  const std::string prefix = program + "-";
  constexpr std::string_view kSuffix = ".png";
  long highest = 0;
  std::error_code error;
  // The error_code overloads keep a missing or unreadable folder from throwing: the loop just
  // ends, and with no match found the number is 1.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // Demanding more than prefix plus suffix leaves at least one character between them, so the
    // length computed for digits cannot wrap below zero.
    if (name.size() <= prefix.size() + kSuffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
      continue;
    }
    const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - kSuffix.size());
    long number = 0;
    // The whole middle must parse: "12a" stops early and a number too large for long reports an
    // error, so neither counts.
    const auto [end_, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (failure == std::errc() && end_ == digits.data() + digits.size() && number > highest) highest = number;
  }
  char numbered[32];
  // Four digits are a minimum: 9999 is followed by 10000, still found next time because numbers
  // are compared, not names.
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
    // Reached only with an error set; create_directories also returns false, without one, for a
    // folder that already exists.
    return failed("cannot make the folder " + folder.string() + ": " + error.message());
  }

  // Stays null in graphics mode, which selects the indexed PNG from frame memory below.
  std::unique_ptr<Picture> picture;
  if (videoMode() != kModeGraphics) {
    picture = std::make_unique<Picture>();
    scanOut(refresh, *picture);
  }
  OutputFile file;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path path = nextScreenshotPath(folder, program);
    // The name is worked out afresh on each attempt, and kNever makes creation fail rather than
    // overwrite a file that appeared since the scan.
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
