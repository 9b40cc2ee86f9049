// The desktop backend's rules that need no window: the command line, the
// size a window opens at, and where Print Screen's files go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/output_file.h"
#include "hosts/sdl/sdl_options.h"
#include "hosts/sdl/sdl_screen.h"
#include "hosts/sdl/sdl_screenshot.h"
#include "support/version.h"
#include "tests/temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using sdl::Parsed;
using testing_support::TemporaryDirectory;

Parsed parse(const std::vector<std::string_view>& words) { return sdl::parseOptions("demo", words); }

TEST(SdlOptions, WhatEachOptionSets) {
  const struct {
    std::vector<std::string_view> words;
    bool fullScreen;
    int width, height;
    const char* record;
    const char* replay;
  } cases[] = {
      {{}, false, 0, 0, "", ""},
      {{"--fullscreen"}, true, 0, 0, "", ""},
      {{"--window", "1280x960"}, false, 1280, 960, "", ""},
      {{"--window=1024X768"}, false, 1024, 768, "", ""},
      {{"--window", "32x32", "--fullscreen"}, true, 32, 32, "", ""},
      {{"--window", "16384x16384"}, false, 16384, 16384, "", ""},
      {{"--window", "0960x0720"}, false, 960, 720, "", ""},
      {{"--record", "run.keys"}, false, 0, 0, "run.keys", ""},
      {{"--replay=old.keys", "--record", "--new.keys"}, false, 0, 0, "--new.keys", "old.keys"},
      {{"--record=a=b.keys"}, false, 0, 0, "a=b.keys", ""},
  };
  for (const auto& test : cases) {
    const Parsed parsed = parse(test.words);
    SCOPED_TRACE(parsed.standardError);
    EXPECT_FALSE(parsed.exit);
    EXPECT_EQ(parsed.options.fullScreen, test.fullScreen);
    EXPECT_EQ(parsed.options.width, test.width);
    EXPECT_EQ(parsed.options.height, test.height);
    EXPECT_EQ(parsed.options.recordFile, test.record);
    EXPECT_EQ(parsed.options.replayFile, test.replay);
    EXPECT_EQ(parsed.standardOutput, "");
    EXPECT_EQ(parsed.standardError, "");
  }
}

TEST(SdlOptions, HelpAndVersionPrintAndEndWithZero) {
  const Parsed version = parse({"--version"});
  EXPECT_TRUE(version.exit);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.standardOutput, std::string("demo ") + support::kVersion + "\n");
  EXPECT_EQ(version.standardError, "");

  for (const char* word : {"--help", "-h"}) {
    const Parsed help = parse({"--fullscreen", word});
    EXPECT_TRUE(help.exit);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.standardOutput.rfind("usage: demo [OPTION...]\n", 0), 0u) << help.standardOutput;
    // Every option on a line of its own, with what it does beside it.
    for (const char* option : {"--fullscreen ", "--window WIDTHxHEIGHT ", "--record FILE ", "--replay FILE ",
                               "-h, --help ", "--version "}) {
      const std::size_t at = help.standardOutput.find(std::string("\n  ") + option);
      ASSERT_NE(at, std::string::npos) << option << "\n" << help.standardOutput;
      const std::size_t end = help.standardOutput.find('\n', at + 1);
      EXPECT_GE(end - at, 3 + std::strlen(option) + 20) << option << ": what it does, in words";
    }
    EXPECT_EQ(help.standardError, "");
  }
}

TEST(SdlOptions, ABadCommandLineIsOneLineAndCodeTwo) {
  const std::string window = "--window takes WIDTHxHEIGHT, each 32 to 16384";
  const struct {
    std::vector<std::string_view> words;
    std::string complaint;
  } cases[] = {
      {{"--fulscreen"}, "unknown option '--fulscreen'"},
      {{"-f"}, "unknown option '-f'"},
      {{"distance_demo"}, "unexpected argument 'distance_demo'"},
      {{"--window"}, "--window needs WIDTHxHEIGHT"},
      {{"--window", "1280"}, window + " (got '1280')"},
      {{"--window", "31x100"}, window + " (got '31x100')"},
      {{"--window", "100x16385"}, window + " (got '100x16385')"},
      {{"--window=x"}, window + " (got 'x')"},
      {{"--window", "-640x480"}, window + " (got '-640x480')"},
      {{"--window", "640x480px"}, window + " (got '640x480px')"},
      {{"--window", "99999999999x480"}, window + " (got '99999999999x480')"},
      {{"--window", "800x600", "--window", "640x480"}, "--window given twice"},
      {{"--fullscreen", "--fullscreen"}, "--fullscreen given twice"},
      {{"--replay", "a.keys", "--replay=b.keys"}, "--replay given twice"},
      {{"--fullscreen=yes"}, "--fullscreen takes no value"},
      {{"--record"}, "--record needs FILE"},
      {{"--replay="}, "--replay needs FILE"},
      {{"--record", ""}, "--record needs FILE"},
      // A bad word ends the parse before a later --help could print.
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
  };
  for (const auto& test : cases) {
    const Parsed parsed = parse(test.words);
    EXPECT_TRUE(parsed.exit) << test.complaint;
    EXPECT_EQ(parsed.exitCode, 2) << test.complaint;
    EXPECT_EQ(parsed.standardOutput, "") << test.complaint;
    EXPECT_EQ(parsed.standardError, "demo: " + test.complaint + " (see demo --help)\n");
  }
}

// Desktops and the sizes worked out by hand: 85 % of the usable area, in
// steps of 360 x 270, or the largest 4:3 within it when 720 x 540 is too big.
TEST(SdlOpeningSize, TheLargestComfortableStepOfTheDesktop) {
  const struct {
    int usableWidth, usableHeight, width, height;
  } cases[] = {
      {1920, 1080, 1080, 810},   // 918 rows of room: three steps
      {2560, 1440, 1440, 1080},  // 1224: four, the text's columns two pixels each
      {1366, 768, 720, 540},     // 652: two, one pixel each
      {3840, 2160, 2160, 1620}, {1600, 1200, 1080, 810},  {1920, 1050, 1080, 810},  // a panel takes some of the height
      {1280, 800, 720, 540},    {5120, 1440, 1440, 1080},                           // wide: the height decides
      {1024, 600, 680, 510},                           // 510 rows: the largest 4:3 that fits
      {640, 480, 544, 408},     {300, 200, 320, 240},  // never below 320 x 240
      {0, 0, 960, 720},                                // no desktop to go by
  };
  for (const auto& test : cases) {
    const sdl::WindowSize size = sdl::openingSize(test.usableWidth, test.usableHeight);
    EXPECT_EQ(size.width, test.width) << test.usableWidth << "x" << test.usableHeight;
    EXPECT_EQ(size.height, test.height) << test.usableWidth << "x" << test.usableHeight;
  }
}

// By hand: the shape kept, the smaller ratio deciding, in whole pixels down.
TEST(SdlFittedSize, AWindowLargerThanTheDesktopIsMadeToFit) {
  const struct {
    int askedWidth, askedHeight, usableWidth, usableHeight, width, height;
  } cases[] = {
      {960, 720, 1920, 1080, 960, 720},     // fits: as asked
      {1920, 1080, 1920, 1080, 1920, 1080},  // exactly
      {4000, 3000, 1920, 1080, 1440, 1080},  // the height decides: 1080 x 4 / 3
      {4000, 1000, 1920, 1080, 1920, 480},   // the width decides
      {2000, 1500, 1366, 768, 1024, 768},
      {1921, 1000, 1920, 1080, 1920, 999},  // 1000 x 1920 / 1921 = 999.48, down
      {5000, 3000, 0, 0, 5000, 3000},        // no desktop to go by
      {100, 100, 1920, 1080, 320, 240},      // never below the smallest
      {16384, 32, 1920, 1080, 1920, 240},    // 1920 x 32 / 16384 = 3.75 rows, then the smallest height
  };
  for (const auto& test : cases) {
    const sdl::WindowSize size =
        sdl::fittedSize({test.askedWidth, test.askedHeight}, test.usableWidth, test.usableHeight);
    EXPECT_EQ(size.width, test.width) << test.askedWidth << "x" << test.askedHeight << " on " << test.usableWidth;
    EXPECT_EQ(size.height, test.height) << test.askedWidth << "x" << test.askedHeight << " on " << test.usableWidth;
  }
}

// By hand: the pixels in the middle of the usable area less the frame, the
// frame inside it too; no place of our own where nothing is known.
TEST(SdlPlaceWindow, TheWindowAndItsFrameFitTheUsableArea) {
  constexpr int kCentred = SDL_WINDOWPOS_CENTERED;
  const struct {
    const char* what;
    sdl::WindowSize asked;
    SDL_Rect usable;
    sdl::WindowFrame frame;
    int width, height, x, y;
    bool fitted;
  } cases[] = {
      {"fits, no frame known", {960, 720}, {0, 0, 1920, 1080}, {}, 960, 720, 480, 180, false},
      {"too large, no frame known", {4000, 3000}, {0, 0, 1920, 1080}, {}, 1440, 1080, 240, 0, true},
      {"a panel on top", {960, 720}, {0, 40, 1920, 1040}, {}, 960, 720, 480, 200, false},
      // 1904 x 1001 for the pixels: 1001 x 4000 / 3000 = 1334.67 across, down.
      {"too large, a title bar and borders", {4000, 3000}, {0, 0, 1920, 1040}, {31, 8, 8, 8}, 1334, 1001, 293, 31,
       true},
      // The frame makes the difference: 1080 high fits 1080, not 1080 less 27.
      {"as high as the desktop, with a frame", {1440, 1080}, {0, 0, 1920, 1080}, {23, 4, 4, 4}, 1404, 1053, 258, 23,
       true},
      {"fits with its frame", {960, 720}, {0, 0, 1920, 1080}, {23, 4, 4, 4}, 960, 720, 480, 189, false},
      // 85 % of 1904 x 1041: 1618 x 884, three steps of 360 x 270.
      {"the opening size, centred by SDL", {0, 0}, {0, 0, 1920, 1080}, {31, 8, 8, 8}, 1080, 810, kCentred, kCentred,
       false},
      {"no desktop known", {5000, 3000}, {}, {31, 8, 8, 8}, 5000, 3000, kCentred, kCentred, false},
  };
  for (const auto& test : cases) {
    const sdl::WindowPlace place = sdl::placeWindow(test.asked, test.usable, test.frame);
    EXPECT_EQ(place.size.width, test.width) << test.what;
    EXPECT_EQ(place.size.height, test.height) << test.what;
    EXPECT_EQ(place.x, test.x) << test.what;
    EXPECT_EQ(place.y, test.y) << test.what;
    EXPECT_EQ(place.fitted, test.fitted) << test.what;
  }
}

// The environment of a test, as the screenshot code reads it.
std::map<std::string, std::string> variables;
const char* fakeEnvironment(const char* name) {
  const auto found = variables.find(name);
  return found == variables.end() ? nullptr : found->second.c_str();
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(SdlScreenshot, ThePicturesFolderByTheUserDirsRules) {
  const TemporaryDirectory scratch;
  const std::string home = (fs::path(scratch.path()) / "home").string();
  const std::string config = home + "/.config/user-dirs.dirs";
  const struct {
    const char* name;
    std::string file;                                // user-dirs.dirs; empty for none
    std::map<std::string, std::string> environment;  // besides HOME
    std::string folder;                              // empty for none
  } cases[] = {
      {"as xdg-user-dirs-update writes it",
       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       {},
       home + "/Bilder"},
      {"an absolute path", "XDG_PICTURES_DIR=\"/srv/shots\"\n", {}, "/srv/shots"},
      {"shell escapes", "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", {}, home + "/My \"Pics\""},
      {"the last line holds", "XDG_PICTURES_DIR=\"$HOME/One\"\nXDG_PICTURES_DIR=\"$HOME/Two\"\n", {}, home + "/Two"},
      {"the file before the environment",
       "XDG_PICTURES_DIR=\"$HOME/File\"\n",
       {{"XDG_PICTURES_DIR", "/from/environment"}},
       home + "/File"},
      {"the environment without the file", "", {{"XDG_PICTURES_DIR", "/from/environment"}}, "/from/environment"},
      {"a relative value in the environment counts for nothing", "", {{"XDG_PICTURES_DIR", "shots"}}, ""},
      {"a form the file may not hold", "XDG_PICTURES_DIR=\"~/Pictures\"\n", {}, ""},
      {"the home folder means none", "XDG_PICTURES_DIR=\"$HOME\"\n", {}, ""},
      {"the home folder with a slash means none", "XDG_PICTURES_DIR=\"$HOME/\"\n", {}, ""},
      {"nothing set", "", {}, ""},
  };
  for (const auto& test : cases) {
    fs::remove_all(home);
    if (!test.file.empty()) write(config, test.file);
    variables = test.environment;
    variables["HOME"] = home;
    EXPECT_EQ(sdl::picturesFolder(fakeEnvironment).string(), test.folder) << test.name;
  }

  // XDG_CONFIG_HOME moves the file.
  fs::remove_all(home);
  write(fs::path(scratch.path()) / "elsewhere/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/other\"\n");
  variables = {{"HOME", home}, {"XDG_CONFIG_HOME", scratch / "elsewhere"}};
  EXPECT_EQ(sdl::picturesFolder(fakeEnvironment).string(), "/srv/other");
}

TEST(SdlScreenshot, TheNextNumberIsOneAboveTheHighest) {
  const TemporaryDirectory folder;
  const auto next = [&] { return sdl::nextScreenshotPath(folder.path(), "demo").filename().string(); };
  EXPECT_EQ(next(), "demo-0001.png");
  for (const char* name : {"demo-0001.png", "demo-0007.png", "demo-12.png", "other-0099.png", "demo-0050.txt",
                           "demo-x.png", "demo-.png", "demo-0003.png"}) {
    write(fs::path(folder.path()) / name, "");
  }
  EXPECT_EQ(next(), "demo-0013.png");
  write(fs::path(folder.path()) / "demo-123456.png", "");
  EXPECT_EQ(next(), "demo-123457.png");
  EXPECT_EQ(sdl::nextScreenshotPath(fs::path(folder.path()) / "missing", "demo").filename(), "demo-0001.png");
}

std::string contents(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(SdlScreenshot, AFileIsNeverReplaced) {
  const TemporaryDirectory folder;
  const fs::path target = fs::path(folder.path()) / "demo-0001.png";

  // There already: refused before anything is written.
  write(target, "theirs");
  support::OutputFile early;
  EXPECT_FALSE(early.create(target.string(), support::Replace::kNever));
  EXPECT_TRUE(early.targetExists());

  // Made by someone else while ours was being written: ours is not put there.
  fs::remove(target);
  support::OutputFile late;
  ASSERT_TRUE(late.create(target.string(), support::Replace::kNever)) << late.error();
  ASSERT_EQ(::write(late.descriptor(), "ours", 4), 4);
  write(target, "theirs");
  EXPECT_FALSE(late.commit());
  EXPECT_TRUE(late.targetExists());
  EXPECT_EQ(contents(target), "theirs");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
      << "no temporary file is left";

  // Replacing, as capture does, still replaces.
  support::OutputFile replacing;
  ASSERT_TRUE(replacing.create(target.string()));
  ASSERT_EQ(::write(replacing.descriptor(), "ours", 4), 4);
  EXPECT_TRUE(replacing.commit()) << replacing.error();
  EXPECT_EQ(contents(target), "ours");
}

}  // namespace
