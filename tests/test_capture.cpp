/*
 * Checks a capture tool from three sides: its argument parser, its GIF and PNG writers called
 * directly, and the built executable started as a child process. The tests of the executable run
 * the same words again in this process through headlessRun, which keeps the frames, palettes and
 * result in memory as the reference. Files that come out are read back with giflib and libpng, and
 * the decoded pixels, colours and timing are compared with that reference. GIF checks go through
 * decodeGif and then expectGifShows, which takes the whole list of frames and works out itself
 * which of them a GIF keeps. Tests that write files each own a TemporaryDirectory, so listing it
 * also shows whether anything was left behind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "hosts/headless/headless.h"
#include "pc/heap.h"
#include "pc/pc.h"
#include "pc/run.h"
#include "capture_files.h"
#include "program_runs.h"
#include "temporary_directory.h"
#include "tools/capture/arguments.h"
#include "tools/capture/capture.h"
#include "tools/capture/gif_writer.h"
#include "support/output_file.h"
#include "support/png_file.h"
#include "tools/capture/text_writer.h"

namespace {

namespace fs = std::filesystem;
using pc::Key;
using testing_support::FrameBytes;
using testing_support::PngImage;
using testing_support::Process;
using testing_support::TemporaryDirectory;
using testing_support::fileBytes;
using testing_support::readPng;
using testing_support::runCapture;

// Both halves have to match. Extended keys have character 0, so ext:72 and ext:255 differ in the
// scan code alone.
bool sameKey(Key a, Key b) { return a.character == b.character && a.scanCode == b.scanCode; }

// --- The command line ------------------------------------------------------

TEST(CaptureArguments, KeysInEveryNotation) {
  // Key names and the chr: prefix are read in either case, but a single letter keeps its case: q
  // and Q are two keys. The numeric forms are tried at their ends too, with 0 for both and 255 for
  // ext:.
  const std::pair<const char*, Key> cases[] = {
      {"ENTER", pc::keyForCharacter('\r')},  {"enter", pc::keyForCharacter('\r')},
      {"SPACE", pc::keyForCharacter(' ')},   {"ESC", pc::kEscKey},
      {"q", pc::keyForCharacter('q')},       {"Q", pc::keyForCharacter('Q')},
      {":", pc::keyForCharacter(':')},       {"~", pc::keyForCharacter('~')},
      {"chr:164", pc::keyForCharacter(164)}, {"chr:0", pc::keyForCharacter(0)},
      {"CHR:32", pc::keyForCharacter(' ')},  {"ext:72", Key{0, 72}},
      {"ext:255", Key{0, 255}},                    {"ext:0", Key{0, 0}},
  };
  for (const auto& [text, key] : cases) {
    // The result is empty for text that names no key, so the assertion has to come before the
    // dereference.
    const std::optional<Key> parsed = capture::parseKey(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_TRUE(sameKey(*parsed, key)) << text;
  }
  // Near misses of the accepted forms: nothing or a lone space, two letters, a missing number, one
  // past 255, a sign, a trailing letter, a space inside. The byte \xa4 is refused as it stands
  // although chr:164, the same value, is accepted above.
  for (const char* bad : {"", " ", "qq", "F1", "chr:", "chr:256", "chr:-1", "chr:1a", "ext:", "ext:300",
                          "ext: 1", "\x7f", "\xa4", "ENTERX", "chr:+5"}) {
    EXPECT_FALSE(capture::parseKey(bad).has_value()) << "'" << bad << "'";
  }
}

TEST(CaptureArguments, ValidCommandLines) {
  using Words = std::vector<std::string_view>;
  {
    // The defaults, seen with only the program named: ENTER as the start key, no keys typed, frame
    // 0 alone and no output.
    const capture::Parsed parsed = capture::parseArguments(Words{"distance_demo"});
    ASSERT_FALSE(parsed.exit) << parsed.standardError;
    const capture::Arguments& a = parsed.arguments;
    EXPECT_EQ(a.program, &distance_demo::program);
    EXPECT_TRUE(sameKey(a.startKey, pc::keyForCharacter('\r')));
    EXPECT_TRUE(a.keys.empty());
    EXPECT_EQ(a.firstFrame, 0);
    EXPECT_EQ(a.lastFrame, 0);
    EXPECT_TRUE(a.pngDirectory.empty() && a.gifFile.empty() && a.textFile.empty());
  }
  {
    // Mixes both ways of giving a value, "--text t.txt" and "--gif=g.gif", and both separators
    // between tokens, where a run of spaces and a comma counts as one. The token "5::" splits at
    // its first colon, which leaves ":" as the key for frame 5.
    const capture::Parsed parsed =
        capture::parseArguments(Words{"flat_demo", "--start-key", "x", "--keys", "20:q,10:a 10:b  ,5::",
                                      "--frames=3-359", "--png", "p", "--gif=g.gif", "--text", "t.txt"});
    ASSERT_FALSE(parsed.exit) << parsed.standardError;
    const capture::Arguments& a = parsed.arguments;
    EXPECT_EQ(a.program, &flat_demo::program);
    EXPECT_TRUE(sameKey(a.startKey, pc::keyForCharacter('x')));
    // Ordered by frame; the two keys of frame 10 keep the order written.
    ASSERT_EQ(a.keys.size(), 4u);
    // The tokens were written for frames 20, 10, 10 and 5. The loop indexes this table by the
    // parsed list, so the size assertion above has to stop the test before a longer list reads
    // past the end.
    const std::pair<int, char> expected[] = {{5, ':'}, {10, 'a'}, {10, 'b'}, {20, 'q'}};
    for (std::size_t i = 0; i < a.keys.size(); ++i) {
      EXPECT_EQ(a.keys[i].frame, expected[i].first) << i;
      EXPECT_TRUE(sameKey(a.keys[i].key, pc::keyForCharacter(expected[i].second))) << i;
    }
    EXPECT_EQ(a.firstFrame, 3);
    EXPECT_EQ(a.lastFrame, 359);
    EXPECT_EQ(a.pngDirectory, "p");
    EXPECT_EQ(a.gifFile, "g.gif");
    EXPECT_EQ(a.textFile, "t.txt");
  }
  const std::pair<const char*, std::pair<int, int>> ranges[] = {
      {"7", {7, 7}}, {"0-0", {0, 0}}, {"4-5", {4, 5}}, {"0-999999", {0, 999999}}};
  for (const auto& [text, range] : ranges) {
    // A single number stands for a range of one frame: "7" gives first 7 and last 7. The program
    // comes last here, which shows that options may precede it.
    const capture::Parsed parsed = capture::parseArguments(Words{"--frames", text, "flat_demo"});
    ASSERT_FALSE(parsed.exit) << text << ": " << parsed.standardError;
    EXPECT_EQ(parsed.arguments.firstFrame, range.first) << text;
    EXPECT_EQ(parsed.arguments.lastFrame, range.second) << text;
  }
  {
    // The ending of the video file is matched in either case, and the name is kept as typed.
    const capture::Parsed parsed =
        capture::parseArguments(Words{"flat_demo", "--video", "run.MP4", "--fps", "60", "--scale=3"});
    ASSERT_FALSE(parsed.exit) << parsed.standardError;
    EXPECT_EQ(parsed.arguments.videoFile, "run.MP4");
    EXPECT_EQ(parsed.arguments.videoRate, 60);
    EXPECT_EQ(parsed.arguments.scale, 3);
  }
  // A key script file may name the program; reading it comes after the command line.
  const capture::Parsed fromFile = capture::parseArguments(Words{"--keys-file", "run.keys", "--frames", "4"});
  ASSERT_FALSE(fromFile.exit) << fromFile.standardError;
  // The program stays null until the script's header has been read, so code that uses these
  // arguments must not follow the pointer before then.
  EXPECT_EQ(fromFile.arguments.program, nullptr);
  EXPECT_EQ(fromFile.arguments.keysFile, "run.keys");
  // A script replayed without --frames is captured whole, as the replay test further down shows,
  // so a range that was asked for has to be told from the default of 0 to 0.
  EXPECT_TRUE(fromFile.arguments.framesGiven);
  // The 4:3 shape: --aspect at 320 x 240, --scale N at N times that; standard output as "-".
  const std::pair<Words, int> shapes[] = {{Words{"flat_demo", "--png", "p"}, 0},
                                          {Words{"flat_demo", "--png", "p", "--aspect"}, 1},
                                          {Words{"flat_demo", "--png", "p", "--scale", "3"}, 3},
                                          {Words{"flat_demo", "--png", "p", "--aspect", "--scale=12"}, 12}};
  // A scale of 0 means the frame's own 320 x 200 pixels. --aspect alone gives 1, and where both
  // options are present the number given to --scale stands.
  for (const auto& [words, scale] : shapes) {
    const capture::Parsed parsed = capture::parseArguments(words);
    ASSERT_FALSE(parsed.exit) << parsed.standardError;
    EXPECT_EQ(parsed.arguments.scale, scale) << words.back();
  }
  // A lone "-" is taken as the option's value, although it begins like an option.
  const capture::Parsed out = capture::parseArguments(Words{"flat_demo", "--gif", "-", "--text", "t.txt"});
  ASSERT_FALSE(out.exit) << out.standardError;
  EXPECT_EQ(out.arguments.gifFile, "-");
  // Separators with nothing between them make an empty script, not a fault.
  const capture::Parsed emptyScript = capture::parseArguments(Words{"flat_demo", "--keys", " , "});
  ASSERT_FALSE(emptyScript.exit) << emptyScript.standardError;
  EXPECT_TRUE(emptyScript.arguments.keys.empty());
  // A pause among the keys: the machine held at frame 300's key check for 140 refreshes.
  const capture::Parsed paused = capture::parseArguments(Words{"distance_demo", "--keys", "300:q 300:PAUSE:140,301:a"});
  ASSERT_FALSE(paused.exit) << paused.standardError;
  ASSERT_EQ(paused.arguments.keys.size(), 3u);
  // A pause sits in the same list as the keys, in the order written within its frame. An ordinary
  // key carries -1 in pauseRefreshes, which is how the two are told apart.
  EXPECT_EQ(paused.arguments.keys[0].pauseRefreshes, -1);
  EXPECT_EQ(paused.arguments.keys[1].frame, 300);
  EXPECT_EQ(paused.arguments.keys[1].pauseRefreshes, 140);
}

TEST(CaptureArguments, ShapesAreForPngsAndStandardOutputForOneFile) {
  using Words = std::vector<std::string_view>;
  // Shape options with nothing to shape are refused; a GIF does not count, as it stays 320 x 200
  // and gives its pixel shape in its header. The scales 0 and 13 lie just outside the range 1 to
  // 12.
  const std::pair<Words, std::string> cases[] = {
      {Words{"flat_demo", "--scale", "2", "--gif", "g.gif"},
       "--scale and --aspect shape the PNGs and the video: give --png or --video"},
      {Words{"flat_demo", "--aspect"}, "--scale and --aspect shape the PNGs and the video: give --png or --video"},
      {Words{"flat_demo", "--png", "p", "--scale", "0"}, "--scale"},
      {Words{"flat_demo", "--png", "p", "--scale", "13"}, "--scale"},
      {Words{"flat_demo", "--gif", "-", "--text", "-"}, "--gif and --text cannot both be '-'"},
  };
  for (const auto& [words, complaint] : cases) {
    const capture::Parsed parsed = capture::parseArguments(words);
    EXPECT_TRUE(parsed.exit);
    EXPECT_EQ(parsed.exitCode, 2);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The complaint may then be just the option's name, as in the two cases of a bad scale.
    EXPECT_EQ(parsed.standardError.rfind("capture: " + complaint, 0), 0u) << parsed.standardError;
    EXPECT_EQ(std::count(parsed.standardError.begin(), parsed.standardError.end(), '\n'), 1);
  }
}

TEST(CaptureArguments, InvalidCommandLinesAreOneLineNamingTheFault) {
  using Words = std::vector<std::string_view>;
  // Wordings shared by several cases. The loop compares the whole line exactly, so a change to a
  // message in the parser has to be made here as well.
  const std::string frames = "--frames takes A-B or N, 0 <= A <= B <= 999999";
  const std::string video = "--video takes a file ending in .webm, .mp4, .mkv, .apng or .png";
  const std::string fps = "--fps takes a whole number from 1 to 70";
  const std::string scale = "--scale takes a whole number from 1 to 12";
  // The pairs fix which fault is reported. A value that starts with a dash still belongs to its
  // option: "--frames -1" complains of the range, not of an unknown option. A second program name
  // is an unexpected argument even when it is a valid one. Repeating an option is refused even
  // with the same value. An empty value is a missing one for --png, but for --video it is a file
  // without a known ending, and so is ".mp4" with no name before it.
  const struct {
    Words words;
    std::string complaint;
  } cases[] = {
      {{}, "no program named (distance_demo or flat_demo)"},
      {{"--frames", "0-9", "--gif", "g.gif"}, "no program named (distance_demo or flat_demo)"},
      {{"pong"}, "unknown program 'pong' (distance_demo or flat_demo)"},
      {{"distance_demo", "flat_demo"}, "unexpected argument 'flat_demo'"},
      {{"distance_demo", "extra"}, "unexpected argument 'extra'"},
      {{"distance_demo", "--speed", "70"}, "unknown option '--speed'"},
      {{"distance_demo", "-x"}, "unknown option '-x'"},
      {{"distance_demo", "--frames"}, "--frames needs A-B"},
      {{"distance_demo", "--frames", "5-4"}, frames + " (got '5-4')"},
      {{"distance_demo", "--frames=5-4"}, frames + " (got '5-4')"},
      {{"distance_demo", "--frames", "-1"}, frames + " (got '-1')"},
      {{"distance_demo", "--frames", "-1-3"}, frames + " (got '-1-3')"},
      {{"distance_demo", "--frames", "1-"}, frames + " (got '1-')"},
      {{"distance_demo", "--frames", "1-2-3"}, frames + " (got '1-2-3')"},
      {{"distance_demo", "--frames", " 1"}, frames + " (got ' 1')"},
      {{"distance_demo", "--frames", "1000000"}, frames + " (got '1000000')"},
      {{"distance_demo", "--frames", "0-1000000"}, frames + " (got '0-1000000')"},
      {{"distance_demo", "--frames", "1", "--frames", "2"}, "--frames given twice"},
      {{"distance_demo", "--start-key", "F1"}, "--start-key takes a KEY (got 'F1')"},
      {{"distance_demo", "--start-key"}, "--start-key needs KEY"},
      {{"distance_demo", "--keys", "10"}, "--keys takes FRAME:KEY tokens (got '10')"},
      {{"distance_demo", "--keys", "10:"}, "--keys takes FRAME:KEY tokens (got '10:')"},
      {{"distance_demo", "--keys", ":q"}, "--keys takes FRAME:KEY tokens (got ':q')"},
      {{"distance_demo", "--keys", "-1:q"}, "--keys takes FRAME:KEY tokens (got '-1:q')"},
      {{"distance_demo", "--keys", "10:q 11:qq"}, "--keys takes FRAME:KEY tokens (got '11:qq')"},
      {{"distance_demo", "--keys", "x:q"}, "--keys takes FRAME:KEY tokens (got 'x:q')"},
      {{"distance_demo", "--png", ""}, "--png needs DIR"},
      {{"distance_demo", "--png="}, "--png needs DIR"},
      {{"distance_demo", "--gif", "a.gif", "--gif", "b.gif"}, "--gif given twice"},
      {{"distance_demo", "--gif=a.gif", "--gif=a.gif"}, "--gif given twice"},
      {{"distance_demo", "--text"}, "--text needs FILE"},
      {{"distance_demo", "--keys-file", ""}, "--keys-file needs FILE"},
      {{"--keys-file", "a.keys", "--keys-file", "b.keys"}, "--keys-file given twice"},
      {{"--keys-file", "a.keys", "--keys", "1:q"}, "--keys and --keys-file are two scripts: give one"},
      {{"distance_demo", "--video", "run.avi"}, video + " (got 'run.avi')"},
      {{"distance_demo", "--video", "run"}, video + " (got 'run')"},
      {{"distance_demo", "--video", "run.webm.part"}, video + " (got 'run.webm.part')"},
      {{"distance_demo", "--video", ".mp4"}, video + " (got '.mp4')"},
      {{"distance_demo", "--video", "-"}, video + " (got '-')"},
      {{"distance_demo", "--video="}, video + " (got '')"},
      {{"distance_demo", "--video", "a.mp4", "--video", "b.mp4"}, "--video given twice"},
      {{"distance_demo", "--fps", "60"}, "--fps is for --video"},
      {{"distance_demo", "--gif", "a.gif", "--fps", "30"}, "--fps is for --video"},
      {{"distance_demo", "--video", "a.mp4", "--fps", "71"}, fps + " (got '71')"},
      {{"distance_demo", "--video", "a.mp4", "--fps", "120"}, fps + " (got '120')"},
      {{"distance_demo", "--video", "a.mp4", "--fps", "0"}, fps + " (got '0')"},
      {{"distance_demo", "--video", "a.mp4", "--fps", "59.94"}, fps + " (got '59.94')"},
      {{"distance_demo", "--video", "a.mp4", "--fps", "-60"}, fps + " (got '-60')"},
      {{"distance_demo", "--video", "a.mp4", "--scale", "0"}, scale + " (got '0')"},
      {{"distance_demo", "--video", "a.mp4", "--scale", "13"}, scale + " (got '13')"},
  };
  for (const auto& c : cases) {
    const capture::Parsed parsed = capture::parseArguments(c.words);
    EXPECT_TRUE(parsed.exit) << c.complaint;
    EXPECT_EQ(parsed.exitCode, 2) << c.complaint;
    // Faults go to standard error alone, so a caller who pipes the output gets no message mixed
    // into it.
    EXPECT_EQ(parsed.standardOutput, "") << c.complaint;
    EXPECT_EQ(parsed.standardError, "capture: " + c.complaint + " (see capture --help)\n");
  }
}

// --help describes the tool, its operand and every option; -h is --help.
TEST(CaptureArguments, HelpDescribesEveryOption) {
  for (const char* word : {"-h", "--help"}) {
    // The unknown option after the help word must not matter: help wins over the rest of the line,
    // and the exit code is 0.
    const capture::Parsed parsed = capture::parseArguments({"distance_demo", word, "--bogus"});
    EXPECT_TRUE(parsed.exit) << word;
    EXPECT_EQ(parsed.exitCode, 0) << word;
    EXPECT_EQ(parsed.standardError, "") << word;
    const std::string& help = parsed.standardOutput;
    // The usage line has to be the first thing printed.
    EXPECT_EQ(help.rfind("usage: capture [OPTION...] PROGRAM\n", 0), 0u) << help;
    for (const char* row : {"PROGRAM", "--start-key KEY", "--keys SCRIPT", "--keys-file FILE", "--frames A-B",
                            "--png DIR", "--gif FILE", "--text FILE", "-h, --help", "--version"}) {
      // Each on a line of its own, followed by what it does.
      const std::size_t at = help.find(std::string("\n  ") + row + " ");
      ASSERT_NE(at, std::string::npos) << row << "\n" << help;
      // The match starts at the newline before the row, hence the + 1; the slice then ends at the
      // next newline.
      const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
      // Skips the two spaces of indent and the row's own text, then the padding. For "--png DIR"
      // the search starts at column 11, and what remains is the description.
      const std::string said = line.substr(line.find_first_not_of(' ', 2 + std::strlen(row)));
      EXPECT_GE(said.size(), 20u) << "'" << line << "': what it does, in words";
    }
  }
}

// --- GIF timing ------------------------------------------------------------

TEST(CaptureGifTiming, PairsOfFramesKeepTheAdaptersRateWithDelaysBrowsersHonour) {
  // One frame lasts about 1.4268 hundredths of a second, the unit of GIF delays, so a pair lasts
  // about 2.8536. No single whole delay fits that, which is why the delays have to alternate
  // between 2 and 3.
  constexpr long double kFrameCentiseconds = 100.0L * 449 / 31469;
  int total = 0;
  // Walks 100,000 frames, nearly 24 minutes of running, to show that the rounding does not drift
  // over a long capture.
  for (int first = 0; first < 100'000; first += capture::kGifFrameStride) {
    const int delay = capture::gifDelay(first, first + capture::kGifFrameStride);
    ASSERT_TRUE(delay == 2 || delay == 3) << first;
    total += delay;
    const long double truth = (first + capture::kGifFrameStride) * kFrameCentiseconds;
    // The sum is held to the true time, not the single delay. The first four pairs end at 2.85,
    // 5.71, 8.56 and 11.41, so the sums must be 3, 6, 9 and 11 and the delays 3, 3, 3 and 2.
    // Rounding each pair on its own would give 3 every time and run ever later.
    ASSERT_LE(std::abs(static_cast<long double>(total) - truth), 0.5L) << first;
  }
  EXPECT_EQ(capture::gifTime(360), 514);  // 360 frames last 5.1365 s
  // A frame left alone at the end still gets a delay no browser rewrites.
  EXPECT_EQ(capture::gifDelay(0, 1), 2);
}

// --- Reading the files back --------------------------------------------------

std::vector<std::uint8_t> toVector(const std::array<std::uint8_t, 768>& palette) {
  // Gives a palette the same type as the tables read from files, so that the two compare directly.
  return {palette.begin(), palette.end()};
}

// Each image of a GIF drawn over the last, as a viewer shows them.
struct DecodedGif {
  // Stays false when giflib cannot open or read the file. The vectors are then empty, so check
  // this before indexing them.
  bool opened = false;
  bool version89a = false;
  bool loopsForever = false;
  int width = 0;
  int height = 0;
  // The vectors here gain one element per image, so position k speaks of the same image in each of
  // them.
  std::vector<FrameBytes> indices;                // the canvas as colour indices after each image
  std::vector<std::vector<std::uint32_t>> rgb;    // the canvas as colours after each image
  std::vector<std::vector<std::uint8_t>> tables;  // the table each image was drawn with
  // True where the image brought a colour table of its own, false where it used the one shared by
  // the file.
  std::vector<bool> localTable;
  // In hundredths of a second, as GIF stores them.
  std::vector<int> delays;
  std::vector<int> areas;  // pixels in each image's rectangle
  // Holds while each image asks to be left in place. Drawing one image over the last without
  // clearing, as decodeGif does, is right only under that rule.
  bool allDisposalsKeep = true;
};

// Flattens a giflib table to red, green, blue triplets, the layout of pc::eightBitPalette; a table
// of 256 entries gives 768 bytes. The map must not be null.
std::vector<std::uint8_t> tableBytes(const ColorMapObject* map) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < map->ColorCount; ++i) {
    bytes.insert(bytes.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  }
  return bytes;
}

// Plays the file the way a viewer does. One canvas of indices and one of colours live through the
// whole loop, each image is drawn onto them where it is not transparent, and a copy of both is
// stored after each image. On failure it returns the empty result.
DecodedGif decodeGif(const std::string& path) {
  DecodedGif decoded;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) {
    return decoded;
  }
  // DGifSlurp reads all the images into memory at once. The handle has to be closed on this path
  // too, since the close at the end is not reached.
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return decoded;
  }
  decoded.opened = true;
  // The version is taken from the first six bytes of the file itself.
  std::ifstream header(path, std::ios::binary);
  char signature[6] = {};
  header.read(signature, sizeof signature);
  decoded.version89a = std::memcmp(signature, "GIF89a", 6) == 0;
  decoded.width = gif->SWidth;
  decoded.height = gif->SHeight;
  // The canvas is created once, outside the loop, so that pixels an image does not touch keep what
  // earlier images drew.
  FrameBytes indices(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, 0);
  std::vector<std::uint32_t> rgb(indices.size(), 0);
  for (int n = 0; n < gif->ImageCount; ++n) {
    const SavedImage& image = gif->SavedImages[n];
    // An endless loop is written as the application block NETSCAPE2.0 followed by a data block of
    // three bytes: 1, then a 16-bit repeat count in which 0 means forever. The two arrive as
    // neighbouring blocks, so the loop stops one short of the last to keep "next" in range.
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1 &&
          next.Bytes[1] == 0 && next.Bytes[2] == 0) {
        decoded.loopsForever = true;
      }
    }
    GraphicsControlBlock control{};
    // The zeroed block would otherwise call index 0 transparent. An image with no control
    // extension leaves this block as it is, and its pixels of index 0 would be skipped.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, n, &control);
    decoded.delays.push_back(control.DelayTime);
    decoded.allDisposalsKeep = decoded.allDisposalsKeep && control.DisposalMode == DISPOSE_DO_NOT;
    // An image's own table takes precedence over the shared one.
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    decoded.localTable.push_back(image.ImageDesc.ColorMap != nullptr);
    decoded.tables.push_back(tableBytes(map));
    const GifImageDesc& d = image.ImageDesc;
    decoded.areas.push_back(d.Width * d.Height);
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        // A transparent pixel means "unchanged": both canvases keep their earlier value there.
        if (index == control.TransparentColor) {
          continue;
        }
        // Pixels are stored relative to the image's rectangle and have to be moved onto the
        // canvas. For a rectangle at left 30, top 20 on a canvas 320 wide, the first pixel of its
        // second row lands at 21 * 320 + 30 = 6750.
        const std::size_t at = static_cast<std::size_t>(d.Top + y) * gif->SWidth + (d.Left + x);
        indices[at] = static_cast<std::uint8_t>(index);
        const GifColorType& c = map->Colors[index];
        rgb[at] = static_cast<std::uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue;
      }
    }
    // Stored as copies, because the next image goes on drawing over the same canvas.
    decoded.indices.push_back(indices);
    decoded.rgb.push_back(rgb);
  }
  DGifCloseFile(gif, &error);
  return decoded;
}

// Looks up each index of a frame in the palette and packs the colour as 0xRRGGBB, just as
// decodeGif does, so the two results can be compared as they are.
std::vector<std::uint32_t> colours(const FrameBytes& frame, const pc::Dac& dac) {
  const std::array<std::uint8_t, 768> palette = pc::eightBitPalette(dac);
  std::vector<std::uint32_t> rgb;
  for (std::uint8_t index : frame) {
    rgb.push_back(static_cast<std::uint32_t>(palette[3 * index]) << 16 | palette[3 * index + 1] << 8 |
                  palette[3 * index + 2]);
  }
  return rgb;
}

// Every kept frame of the run, its colours and its table, is what the GIF shows.
void expectGifShows(const DecodedGif& gif, const std::vector<FrameBytes>& frames,
                    const std::vector<pc::Dac>& dacs) {
  // An assertion that fails here leaves only this helper; the calling test goes on. A caller that
  // indexes the decoded vectors afterwards needs a size check of its own.
  ASSERT_TRUE(gif.opened);
  EXPECT_TRUE(gif.version89a);
  EXPECT_TRUE(gif.loopsForever);
  EXPECT_TRUE(gif.allDisposalsKeep);
  EXPECT_EQ(gif.width, 320);
  EXPECT_EQ(gif.height, 200);
  // A GIF keeps the frames at even positions of the list, so the count rounds up: 7 frames give 4
  // images and 11 give 6.
  const std::size_t kept = (frames.size() + 1) / 2;
  ASSERT_EQ(gif.indices.size(), kept);
  for (std::size_t k = 0; k < kept; ++k) {
    const std::size_t source = 2 * k;
    // The indices are compared as well as the colours, since two indices may share a colour and a
    // mix-up between them would not show in the colours alone. Inside EXPECT_TRUE a mismatch
    // prints the frame's number and not 64000 values.
    EXPECT_TRUE(gif.indices[k] == frames[source]) << "GIF frame " << k;
    EXPECT_TRUE(gif.rgb[k] == colours(frames[source], dacs[source])) << "GIF frame " << k;
    EXPECT_EQ(gif.tables[k], toVector(pc::eightBitPalette(dacs[source]))) << "GIF frame " << k;
    // The first frame's palette is the file's shared table. An image carries its own table exactly
    // when its palette differs from that one, so going back to the first palette needs none.
    EXPECT_EQ(gif.localTable[k], dacs[source] != dacs[0]) << "GIF frame " << k;
    // The last image may stand for one frame instead of two. With 3 frames, image 1 starts at
    // frame 2 and ends at min(4, 3) = 3.
    const int end = static_cast<int>(std::min(source + 2, frames.size()));
    EXPECT_EQ(gif.delays[k], capture::gifDelay(static_cast<int>(source), end)) << "GIF frame " << k;
  }
}

// --- The GIF writer on made-up frames ----------------------------------------

TEST(CaptureGifWriter, DifferencingAndColourTablesDecodeToEveryKeptFrameExactly) {
  pc::Dac grey{};
  for (int i = 0; i < 256; ++i) {
    // A ramp from 0 to 63, the range of a DAC component, in which four neighbouring indices share
    // each level: 8, 9, 10 and 11 are all 2.
    grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<std::uint8_t>(i / 4);
  }
  // Entries 8 and 9 look alike (both 2), so a pixel moving between them keeps its colour.
  pc::Dac changed = grey;
  changed[3 * 50] = 63;  // entry 50 turns red

  std::vector<FrameBytes> frames;
  std::vector<pc::Dac> dacs;
  // Each call adds two entries, the given frame and a filler, so the given frames fall on the even
  // positions that the writer keeps.
  auto add = [&](const FrameBytes& frame, const pc::Dac& dac) {
    frames.push_back(frame);
    dacs.push_back(dac);
    // Frames in between are never shown in the GIF: make them wildly different.
    frames.push_back(FrameBytes(64000, 77));
    dacs.push_back(changed);
  };
  FrameBytes first(64000, 0);
  for (int y = 20; y < 60; ++y) {
    for (int x = 30; x < 90; ++x) {
      // A block 60 wide and 40 tall with its corner at (30, 20): the upper 20 rows use index 50,
      // whose colour will change, and the lower 20 use index 8, which will be swapped for its twin
      // 9.
      first[y * 320 + x] = y < 40 ? 50 : 8;
    }
  }
  add(first, grey);
  FrameBytes indexOnly = first;  // 8 becomes 9 (same colour), and the red table
  for (std::uint8_t& pixel : indexOnly) {
    pixel = pixel == 8 ? 9 : pixel;
  }
  add(indexOnly, changed);
  add(indexOnly, changed);  // nothing changes
  FrameBytes everyIndex = indexOnly;
  for (int i = 0; i < 256; ++i) {
    // Writes the 256 indices as a patch of 128 columns and two rows: even values in row 150, odd
    // ones in row 151, from column 10 on. Index 255 lands at column 137 of row 151.
    everyIndex[150 * 320 + 10 + i / 2 + (i % 2) * 320] = static_cast<std::uint8_t>(i);
  }
  add(everyIndex, grey);  // back to the first table; no index left for transparency
  frames.pop_back();      // the range ends on a kept frame
  dacs.pop_back();

  const TemporaryDirectory directory;
  capture::GifWriter writer;
  ASSERT_TRUE(writer.open(directory / "made.gif")) << writer.error();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The writer gets the fillers too. Picking the frames to keep is its own work, and a filler
    // let through would show as a mismatch.
    writer.addFrame(frames[i].data(), dacs[i]);
  }
  ASSERT_TRUE(writer.finish()) << writer.error();
  // The finished file stands alone, with no working file left beside it.
  EXPECT_EQ(directory.entries(), std::set<std::string>{"made.gif"});

  const DecodedGif gif = decodeGif(directory / "made.gif");
  expectGifShows(gif, frames, dacs);
  ASSERT_EQ(gif.areas.size(), 4u);
  EXPECT_EQ(gif.areas[0], 64000);
  // Only rows 40 to 59 changed their indices, but entry 50 turned red, which changes the look of
  // rows 20 to 39 as well. The rectangle has to cover all 40 rows, or the upper half would keep
  // its old colour.
  EXPECT_EQ(gif.areas[1], 40 * 60);  // the rectangle around the changed block only
  // A frame in which nothing changed still has an image, since its delay must be shown somewhere.
  EXPECT_EQ(gif.areas[2], 1);        // one transparent pixel for the unchanged frame
}

// Frames that take the run coder to its edges, each kept and each decoded
// exactly: one index everywhere (the longest runs a frame allows), every
// pixel unlike its neighbour (a code for each, the table filled and cleared
// again and again), runs of every length from 1 to 700 in turn, every index
// used (no index left for transparency), and changes in small scattered
// spots, in one column at the right edge, in a band along it and in one
// pixel at the left edge.
TEST(CaptureGifWriter, FramesOfEveryShapeDecodeExactly) {
  pc::Dac grey{};
  for (int i = 0; i < 256; ++i) {
    // Four neighbouring indices share each grey level, which makes some of the changes below
    // visible in the indices alone.
    grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<std::uint8_t>(i / 4);
  }
  std::vector<FrameBytes> frames;
  frames.push_back(FrameBytes(64000, 200));  // one run of 64000
  FrameBytes speckled(64000);
  // A fixed start value gives the same pixels on each run, so a failure can be repeated. The
  // multiplication wraps at 32 bits, and the top byte is taken because the low bits of such a
  // generator repeat after a short period.
  std::uint32_t state = 12345;
  for (std::uint8_t& pixel : speckled) {
    state = state * 1664525u + 1013904223u;
    pixel = static_cast<std::uint8_t>(state >> 24);
  }
  frames.push_back(speckled);
  FrameBytes runs(64000);
  // The step forward has to use the old length, so "at" moves before the length grows.
  // Neighbouring runs differ in length % 7, so they never merge into one. Runs of 1 to 357 pixels
  // fill 63903, and min cuts the next one to the 97 that remain.
  for (std::size_t at = 0, length = 1; at < runs.size(); at += length, length = length % 700 + 1) {
    std::fill(runs.begin() + static_cast<std::ptrdiff_t>(at),
              runs.begin() + static_cast<std::ptrdiff_t>(std::min(at + length, runs.size())),
              static_cast<std::uint8_t>(length % 7));
  }
  frames.push_back(runs);
  FrameBytes everyIndex = runs;
  // Spread 250 apart, the last one falls at 255 * 250 = 63750, still inside the 64000 pixels.
  for (int i = 0; i < 256; ++i) everyIndex[static_cast<std::size_t>(i * 250)] = static_cast<std::uint8_t>(i);
  frames.push_back(everyIndex);
  FrameBytes spots = everyIndex;
  // An exclusive or with a value other than 0 changes the pixel whatever it held before. The last
  // spot is at 39 * 1597 = 62283.
  for (int i = 0; i < 40; ++i) spots[static_cast<std::size_t>(i * 1597)] ^= 0x55;
  frames.push_back(spots);
  frames.push_back(spots);  // nothing changes
  FrameBytes lastColumn = spots;  // a rectangle one pixel wide, at the right edge
  for (int y = 50; y < 70; ++y) lastColumn[static_cast<std::size_t>(320 * y + 319)] ^= 0x0F;
  frames.push_back(lastColumn);
  FrameBytes rightBand = lastColumn;  // 21 wide, at the right edge, and one at the left
  for (int y = 80; y < 90; ++y) {
    for (int x = 299; x < 320; ++x) rightBand[static_cast<std::size_t>(320 * y + x)] ^= 0x33;
  }
  frames.push_back(rightBand);
  FrameBytes leftColumn = rightBand;
  // Flipping the lowest bit stays within a group of four equal greys, so the colour does not
  // change. The index does, and the decoded indices must show it.
  leftColumn[320 * 199] ^= 0x01;
  frames.push_back(leftColumn);
  frames.push_back(FrameBytes(64000, 200));

  std::vector<FrameBytes> shown;
  std::vector<pc::Dac> dacs;
  for (const FrameBytes& frame : frames) {
    shown.push_back(frame);
    // Fillers go in the odd positions. Ten frames become 19 entries once the last filler is
    // dropped, and (19 + 1) / 2 brings back the ten.
    shown.push_back(FrameBytes(64000, 9));  // never kept
  }
  shown.pop_back();
  // One palette throughout, so no image is expected to bring a table of its own.
  dacs.assign(shown.size(), grey);

  const TemporaryDirectory directory;
  capture::GifWriter writer;
  ASSERT_TRUE(writer.open(directory / "shapes.gif")) << writer.error();
  for (const FrameBytes& frame : shown) writer.addFrame(frame.data(), grey);
  ASSERT_TRUE(writer.finish()) << writer.error();
  expectGifShows(decodeGif(directory / "shapes.gif"), shown, dacs);

  // A writer dropped before its finish leaves nothing behind.
  {
    capture::GifWriter dropped;
    ASSERT_TRUE(dropped.open(directory / "dropped.gif")) << dropped.error();
    // The block ends with the writer still open and frames already added. Its destructor has to
    // discard the unfinished file, or a second name would appear in the listing below.
    for (const FrameBytes& frame : shown) dropped.addFrame(frame.data(), grey);
  }
  EXPECT_EQ(directory.entries(), std::set<std::string>{"shapes.gif"});
}

TEST(CaptureGifWriter, NoFramesMeansNoFile) {
  const TemporaryDirectory directory;
  capture::GifWriter writer;
  ASSERT_TRUE(writer.open(directory / "empty.gif"));
  // Opening succeeds and the failure comes at the finish, as only then is it known that no frame
  // was added. The message has to name the file.
  EXPECT_FALSE(writer.finish());
  EXPECT_NE(writer.error().find("empty.gif"), std::string::npos) << writer.error();
  EXPECT_TRUE(directory.entries().empty());
}

// --- The real executable ------------------------------------------------------

testing_support::ProgramRun headlessRun(const std::vector<std::string>& arguments) {
  // Gives the reference for a run of the executable: the same words go through the same parser,
  // and the program then runs in this process. The words must name a program, since the pointer is
  // followed without a check. The views point into the caller's strings, which outlive this call.
  const std::vector<std::string_view> words(arguments.begin(), arguments.end());
  const capture::Parsed parsed = capture::parseArguments(words);
  // An EXPECT, because an ASSERT can be used only in functions that return nothing.
  EXPECT_FALSE(parsed.exit) << parsed.standardError;
  const capture::Arguments& a = parsed.arguments;
  testing_support::ProgramRun all = testing_support::runProgram(*a.program, capture::headlessOptions(a));
  testing_support::ProgramRun range;
  range.result = all.result;
  // Cuts the run to the range asked for, and to the frames there were: "2-50" of a run that showed
  // frames 0 to 4 gives three. Position 0 of the result is frame firstFrame, so callers subtract
  // that when they index it.
  for (int n = a.firstFrame; n <= a.lastFrame && n < static_cast<int>(all.frames.size()); ++n) {
    range.frames.push_back(all.frames[n]);
    range.dacs.push_back(all.dacs[n]);
  }
  return range;
}

TEST(CaptureTool, PngsAreTheFramesTheMachineShowedWithTheirPalette) {
  const TemporaryDirectory directory;
  const std::vector<std::string> run{"distance_demo", "--keys", "3:SPACE,4:q 4:ENTER", "--frames", "2-7"};
  std::vector<std::string> withPng = run;
  // The output option goes to the executable alone; the reference run gets the same words without
  // it.
  withPng.insert(withPng.end(), {"--png", directory / "frames"});
  const Process process = runCapture(withPng);
  ASSERT_EQ(process.status, 0) << process.standardError;
  EXPECT_EQ(process.standardError, "");

  const testing_support::ProgramRun reference = headlessRun(run);
  ASSERT_EQ(reference.frames.size(), 6u);
  std::set<std::string> expectedNames;
  for (int n = 2; n <= 7; ++n) {
    // The names carry six digits; the fixed zeros here serve for the one-digit numbers of this
    // range.
    expectedNames.insert("frame-00000" + std::to_string(n) + ".png");
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory / "frames")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, expectedNames);
  for (int n = 2; n <= 7; ++n) {
    PngImage image;
    ASSERT_TRUE(readPng(capture::pngFramePath(directory / "frames", n).c_str(), image)) << n;
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    EXPECT_EQ(image.bitDepth, 8);
    // A palette PNG stores the frame's indices themselves, so the pixels can be compared directly
    // with the machine's, apart from the colours.
    EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
    // The reference starts at frame 2, hence the shift.
    EXPECT_TRUE(image.pixels == reference.frames[n - 2]) << "frame " << n;
    EXPECT_EQ(image.palette, toVector(pc::eightBitPalette(reference.dacs[n - 2]))) << "frame " << n;
  }
  // The keys changed what frames 4 and 5 show, so the comparison means something.
  EXPECT_NE(reference.frames[4 - 2], reference.frames[5 - 2]);
}

// Every PNG says the shape its pixels had on the screen, where the picture
// filled a 4:3 rectangle: 320 x 200 pixels are 5 wide to 6 tall (pHYs 6 and 5
// a unit across and down), 720 x 400 20 to 27 (27 and 20), a 4:3 picture's
// and an icon's square.
TEST(PngFile, EveryFileSaysItsPixelsShape) {
  struct ShapeCase {
    int width, height;
    bool indexed, transparent;
    // Pixels per unit of length, so the pair is the pixel's shape turned over: more pixels across
    // a unit means narrower ones.
    png_uint_32 across, down;
  };
  // For a picture filling 4:3, a pixel is 4/width by 3/height. At 720 x 400 that is 4 * 400 to 3 *
  // 720, or 1600 to 2160, which reduces to 20 to 27. The 48 x 48 case does not follow this rule,
  // which would give 4 to 3: the transparent writer is expected to call its pixels square.
  const ShapeCase cases[] = {
      {320, 200, true, false, 6, 5},  {720, 400, false, false, 27, 20}, {320, 200, false, false, 6, 5},
      {1280, 960, false, false, 1, 1}, {960, 720, true, false, 1, 1},   {48, 48, false, true, 1, 1},
  };
  const TemporaryDirectory directory;
  for (const ShapeCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height));
    const std::string path = directory / "picture.png";
    const std::vector<std::uint8_t> indices(static_cast<std::size_t>(test.width * test.height), 7);
    const std::vector<std::uint32_t> words(indices.size(), 0x80123456u);
    support::OutputFile file;
    ASSERT_TRUE(file.create(path));
    bool written = false;
    if (test.indexed) {
      // What the palette holds does not matter here, as only the index and the shape are looked
      // at.
      written = support::writeIndexedPng(file, indices.data(), test.width, test.height, support::Palette8{});
    } else if (test.transparent) {
      written = support::writeTransparentPng(file, words.data(), test.width, test.height);
    } else {
      written = support::writePicturePng(file, words.data(), test.width, test.height);
    }
    ASSERT_TRUE(written) << file.error();
    PngImage image;
    ASSERT_TRUE(readPng(path.c_str(), image));  // libpng checks every chunk's CRC
    EXPECT_EQ(image.width, static_cast<png_uint_32>(test.width));
    EXPECT_TRUE(image.hasShape);
    EXPECT_EQ(image.perUnitAcross, test.across);
    EXPECT_EQ(image.perUnitDown, test.down);
    EXPECT_EQ(image.unit, PNG_RESOLUTION_UNKNOWN);
    // The first byte is the palette index in an indexed file and red in the others. Red is the
    // second byte of the word 0x80123456, so the top byte must not be written first.
    EXPECT_EQ(image.pixels.front(), test.indexed ? 7 : 0x12);
  }
}

// The screen descriptor's pixel aspect byte: (N + 15) / 64 is the width over
// the height; worked by hand.
TEST(CaptureGifWriter, PixelAspectByteIsTheNearestGifCanSay) {
  struct AspectCase {
    int width, height;
    std::uint8_t byte;
  };
  // The byte is 64 times width over height, rounded, less 15. For 5:1 that would be 305, more than
  // a byte holds, and for 1:5 it would be 13 - 15 = -2; both become 0, which in GIF means that no
  // aspect is given.
  const AspectCase cases[] = {
      {1, 1, 49},     // 64 / 64 exactly
      {5, 6, 38},     // 53.33 - 15: 53 / 64 = 0.828
      {20, 27, 32},   // 47.41 - 15: 47 / 64 = 0.734
      {1, 4, 1},      // 16 / 64, the narrowest
      {4, 1, 241},    // 256 / 64
      {1, 5, 0},      // narrower than GIF can say
      {5, 1, 0},      // wider
  };
  for (const AspectCase& test : cases) {
    EXPECT_EQ(capture::gifAspectByte(test.width, test.height), test.byte) << test.width << ":" << test.height;
  }
}

// --scale 5 is 1600 x 1200: five and six times the frame, whole multiples,
// so every pixel is its frame pixel's colour through the DAC (worked without
// the scaler); and it says its pixels are square.
TEST(CaptureTool, ScaledPngsAreTheFramesInTheScreensShape) {
  const TemporaryDirectory directory;
  const std::vector<std::string> run{"distance_demo", "--frames", "40"};
  std::vector<std::string> scaled = run;
  scaled.insert(scaled.end(), {"--png", directory / "big", "--scale", "5"});
  const Process process = runCapture(scaled);
  ASSERT_EQ(process.status, 0) << process.standardError;
  const testing_support::ProgramRun reference = headlessRun(run);
  ASSERT_EQ(reference.frames.size(), 1u);
  PngImage image;
  ASSERT_TRUE(readPng(capture::pngFramePath(directory / "big", 40).c_str(), image));
  EXPECT_EQ(image.width, 1600u);
  EXPECT_EQ(image.height, 1200u);
  EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_RGB);
  EXPECT_TRUE(image.hasShape && image.perUnitAcross == 1 && image.perUnitDown == 1);
  const std::array<std::uint8_t, 768> palette = pc::eightBitPalette(reference.dacs[0]);
  int wrong = 0;
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) {
      // Each frame pixel covers a block 5 wide and 6 tall. The picture's pixel at x 7, y 13 comes
      // from column 1, row 2, which is index 2 * 320 + 1 = 641 of the frame.
      const std::uint8_t index = reference.frames[0][static_cast<std::size_t>(y / 6 * 320 + x / 5)];
      const std::uint8_t* got = &image.pixels[static_cast<std::size_t>((y * 1600 + x) * 3)];
      // Adds 1 for a pixel with at least one wrong component. One count checked at the end stands
      // in for 1,920,000 separate expectations.
      wrong += got[0] != palette[index * 3u] || got[1] != palette[index * 3u + 1] || got[2] != palette[index * 3u + 2];
    }
  }
  EXPECT_EQ(wrong, 0);
  // --aspect: 320 x 240, the rows blended (240 from 200).
  std::vector<std::string> shaped = run;
  shaped.insert(shaped.end(), {"--png", directory / "shaped", "--aspect"});
  ASSERT_EQ(runCapture(shaped).status, 0);
  PngImage small;
  ASSERT_TRUE(readPng(capture::pngFramePath(directory / "shaped", 40).c_str(), small));
  // Only the size is checked here: a blended row has no single source row whose colours it could
  // be held to.
  EXPECT_EQ(small.width, 320u);
  EXPECT_EQ(small.height, 240u);
}

// "-" writes to standard output the very bytes the file would hold.
TEST(CaptureTool, GifAndTextOnStandardOutput) {
  const TemporaryDirectory directory;
  const std::vector<std::string> run{"flat_demo", "--frames", "0-20"};
  std::vector<std::string> files = run;
  files.insert(files.end(), {"--gif", directory / "run.gif", "--text", directory / "screen.txt"});
  ASSERT_EQ(runCapture(files).status, 0);
  std::vector<std::string> gifOut = run;
  // Only one output may be "-", so the text goes to a second file while the GIF takes standard
  // output.
  gifOut.insert(gifOut.end(), {"--gif", "-", "--text", directory / "screen2.txt"});
  const Process gif = runCapture(gifOut);
  ASSERT_EQ(gif.status, 0) << gif.standardError;
  EXPECT_EQ(gif.standardError, "");
  EXPECT_FALSE(gif.standardOutput.empty());
  // Equal bytes also show that nothing else, such as a progress message, was printed into the
  // stream.
  EXPECT_TRUE(gif.standardOutput == fileBytes(directory / "run.gif"));
  std::vector<std::string> textOut = run;
  textOut.insert(textOut.end(), {"--text", "-"});
  const Process text = runCapture(textOut);
  ASSERT_EQ(text.status, 0) << text.standardError;
  EXPECT_EQ(text.standardOutput, fileBytes(directory / "screen.txt"));
  EXPECT_NE(text.standardOutput.find("Presiona una tecla"), std::string::npos);
}

TEST(CaptureTool, GifAndTextOfAFlatDemoRun) {
  const TemporaryDirectory directory;
  // The range starts on an odd frame. What a GIF keeps is counted from the start of the range, not
  // from frame 0, so frames 1, 3, 5, 7, 9 and 11 are the six images.
  const std::vector<std::string> run{"flat_demo", "--start-key", "x", "--keys", "2:SPACE 5:ENTER", "--frames",
                                     "1-11"};
  std::vector<std::string> withFiles = run;
  withFiles.insert(withFiles.end(), {"--gif", directory / "run.gif", "--text", directory / "screen.txt"});
  const Process process = runCapture(withFiles);
  ASSERT_EQ(process.status, 0) << process.standardError;
  EXPECT_EQ(directory.entries(), (std::set<std::string>{"run.gif", "screen.txt"}));

  const testing_support::ProgramRun reference = headlessRun(run);
  ASSERT_EQ(reference.frames.size(), 11u);
  expectGifShows(decodeGif(directory / "run.gif"), reference.frames, reference.dacs);
  // The logical screen's pixel aspect byte, after GIF89a, the size, the
  // flags and the background: 5:6 pixels as nearly as GIF says them.
  std::ifstream gif(directory / "run.gif", std::ios::binary);
  // Six bytes of signature, two each for width and height, one of flags and one of background put
  // the aspect byte at offset 12.
  char header[13] = {};
  gif.read(header, sizeof header);
  EXPECT_EQ(static_cast<unsigned char>(header[12]), 38);

  std::ifstream file(directory / "screen.txt", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::string expected;
  for (const std::string& line : headless::textLines(reference.result.instructionScreen)) {
    expected += line + "\n";
  }
  EXPECT_EQ(text.str(), expected);
  // One line for each of the 25 rows of the text screen, blank rows included.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 25);
  // Spaces at the end of a row are trimmed, so none may stand before a newline.
  EXPECT_EQ(expected.find(" \n"), std::string::npos);
  EXPECT_NE(expected.find("Presiona una tecla"), std::string::npos);
}

TEST(CaptureTool, AnEscInTheScriptEndsTheRunAndTheGifHoldsWhatWasShown) {
  const TemporaryDirectory directory;
  const std::vector<std::string> run{"distance_demo", "--keys", "4:ESC", "--frames", "2-50"};
  std::vector<std::string> withGif = run;
  withGif.insert(withGif.end(), {"--gif", directory / "short.gif"});
  const Process process = runCapture(withGif);
  // Ending before the range does is not an error: the frames that were shown are captured and the
  // status is 0.
  ASSERT_EQ(process.status, 0) << process.standardError;

  const testing_support::ProgramRun reference = headlessRun(run);
  ASSERT_EQ(reference.frames.size(), 3u);  // frames 2, 3 and 4
  const DecodedGif gif = decodeGif(directory / "short.gif");
  expectGifShows(gif, reference.frames, reference.dacs);
  // Frame 4 is left alone at the end; it still gets a delay browsers keep.
  ASSERT_EQ(gif.delays.size(), 2u);
  // The second image begins at frame 4 and has no partner. On its own it would last from 3 to 4
  // hundredths, a delay of 1, and is raised to the shortest one allowed.
  EXPECT_EQ(gif.delays[1], capture::kGifShortestDelay);
}

TEST(CaptureTool, BadArgumentsExitTwoWithOneLineAndWriteNothing) {
  const TemporaryDirectory directory;
  // Three outputs that are in order by themselves, placed before the faulty words. If any were
  // created while the line was still being parsed, the directory would not be empty afterwards.
  const std::vector<std::string> outputs{"--png", directory / "p", "--gif", directory / "g.gif",
                                         "--text", directory / "t.txt"};
  const std::vector<std::vector<std::string>> cases{
      {"distance_demo", "--frames", "9-3"}, {"distance_demo", "--frames", "-2"},
      {"pong"},                              {"distance_demo", "--keys", "5:F1"},
      {"distance_demo", "--bogus"},          {"distance_demo", "trailing"},
      {"flat_demo", "--start-key", "chr:999"}, {"flat_demo", "--keys"},
  };
  for (const auto& arguments : cases) {
    std::vector<std::string> words = outputs;
    words.insert(words.end(), arguments.begin(), arguments.end());
    const Process process = runCapture(words);
    EXPECT_EQ(process.status, 2) << arguments.back();
    const std::string& error = process.standardError;
    EXPECT_EQ(error.rfind("capture: ", 0), 0u) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_TRUE(error.ends_with(" (see capture --help)\n")) << error;
    EXPECT_TRUE(directory.entries().empty()) << arguments.back();
  }
}

TEST(CaptureTool, AnUnwritableOutputExitsOneNamingItAndLeavesNothing) {
  const TemporaryDirectory directory;
  const std::string file = directory / "plain";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the executable looks at it. A regular file in the path makes everything "below" it impossible
  // to create.
  std::ofstream(file) << "a regular file\n";
  const std::string gifUnderFile = file + "/x.gif";
  const std::string pngUnderFile = file + "/frames";
  const std::string textUnderFile = file + "/screen.txt";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--gif", gifUnderFile}, gifUnderFile},
      {{"--png", pngUnderFile}, pngUnderFile},
      {{"--png", file}, file},
      {{"--text", textUnderFile}, textUnderFile},
      {{"--gif", directory.path()}, directory.path()},
      {{"--text", "/dev/null/screen.txt"}, "/dev/null/screen.txt"},
      {{"--gif", "/dev/null"}, "/dev/null"},
      // A good output next to a bad one is not written either: paths are checked before the run.
      {{"--text", directory / "good.txt", "--gif", gifUnderFile}, gifUnderFile},
  };
  // Each pair holds the options and the path that the message has to name.
  for (const auto& [options, named] : cases) {
    std::vector<std::string> words{"flat_demo", "--frames", "0-3"};
    words.insert(words.end(), options.begin(), options.end());
    const Process process = runCapture(words);
    EXPECT_EQ(process.status, 1) << named;
    EXPECT_NE(process.standardError.find(named), std::string::npos) << process.standardError;
    // Checked after each case, so both a partly written output and a damaged listing are tied to
    // the case that caused them.
    EXPECT_EQ(directory.entries(), std::set<std::string>{"plain"}) << named;
  }
  // The device has to be a character device still. A writer that renamed a finished file onto its
  // target, or deleted the target after a failure, could have replaced it when run with enough
  // rights.
  struct stat status {};
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  // The regular file that stood in the way keeps its contents too.
  std::ifstream kept(file);
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "a regular file");
}

// A script as a desktop program's --record writes it.
constexpr const char* kRecordedRun =
    "demos-key-script 1 distance_demo\n"
    "start:x\n"
    "0:q\n"
    "2:SPACE\n"
    "2:SPACE\n"
    "5:ext:81\n"
    "9:ESC\n"
    "end:10\n";

TEST(CaptureTool, AKeysFileReplaysItsRunFromItsFirstFrameToItsEnd) {
  const TemporaryDirectory directory;
  std::ofstream(directory / "run.keys") << kRecordedRun;
  // The recorded script put into options by hand: "start:x" becomes --start-key x and the frame
  // lines become --keys. "end:10" is one past the last frame, so the run shows frames 0 to 9, ten
  // in all.
  const testing_support::ProgramRun reference = headlessRun(
      {"distance_demo", "--start-key", "x", "--keys", "0:q 2:SPACE 2:SPACE 5:ext:81 9:ESC", "--frames", "0-9"});
  ASSERT_EQ(reference.frames.size(), 10u);
  EXPECT_EQ(reference.result.exitCode, 0);
  // The program from the file's header, every frame the run showed; then a
  // part of it, the program named and agreeing.
  const std::pair<std::vector<std::string>, std::pair<int, int>> cases[] = {
      {{"--keys-file", directory / "run.keys"}, {0, 9}},
      {{"distance_demo", "--keys-file", directory / "run.keys", "--frames", "3-5"}, {3, 5}},
  };
  for (const auto& [arguments, range] : cases) {
    // Each case writes to a directory of its own, frames-0 and frames-3, so the count below does
    // not include the other's files.
    const std::string frames = directory / ("frames-" + std::to_string(range.first));
    std::vector<std::string> words = arguments;
    words.insert(words.end(), {"--png", frames});
    const Process process = runCapture(words);
    ASSERT_EQ(process.status, 0) << process.standardError;
    EXPECT_EQ(process.standardError, "");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(frames)) files += entry.is_regular_file() ? 1 : 0;
    // Without --frames the range comes from the script, 0 to 9, so 10 files; with "3-5" there are
    // 3. Counting catches extra frames that the loop below would not look for.
    EXPECT_EQ(files, static_cast<std::size_t>(range.second - range.first + 1));
    for (int n = range.first; n <= range.second; ++n) {
      PngImage image;
      ASSERT_TRUE(readPng(capture::pngFramePath(frames, n).c_str(), image)) << n;
      // This reference starts at frame 0, so the frame's number is its index without a shift.
      EXPECT_TRUE(image.pixels == reference.frames[n]) << "frame " << n;
    }
  }
  // The keys did something: the light moved between frames 2 and 3.
  EXPECT_NE(reference.frames[2], reference.frames[3]);
}

TEST(CaptureTool, AKeysFileThatCannotBeReplayedGivesOneLineAndExitTwo) {
  const TemporaryDirectory directory;
  const std::string file = directory / "run.keys";
  const std::string header = "demos-key-script 1 distance_demo\n";
  struct Case {
    std::string contents;  // empty: no file at all
    std::vector<std::string> arguments;
    std::string line;
  };
  const Case cases[] = {
      {"", {"--keys-file", file}, file + ": cannot read it: No such file or directory"},
      {"P6 320 200 255\n", {"--keys-file", file},
       file + ":1: not a key script: its first line is 'P6 320 200 255', not 'demos-key-script 1 PROGRAM'"},
      {kRecordedRun, {"flat_demo", "--keys-file", file}, file + ":1: the keys of 'distance_demo', not of flat_demo"},
      {header + "0:SPACE\n3 q\n", {"--keys-file", file},
       file + ":3: '3 q' is not FRAME:KEY, start:KEY or end:FRAME"},
      {header + "8:SPACE\n4:q\n", {"--keys-file", file},
       file + ":3: frame 4 comes after frame 8: frames never go back"},
      {header + "start:ENTER\n4:PgDn\n", {"--keys-file", file},
       file + ":3: no key 'PgDn' (ENTER, SPACE, ESC, a printable character, chr:N or ext:N)"},
      {kRecordedRun,
       {"--keys-file", file, "--start-key", "q"},
       file + ": names its start key; --start-key would give another"},
      {header + "demos-key-script 1 distance_demo\n", {"--keys-file", file},
       file + ":2: 'demos-key-script 1 distance_demo' is not FRAME:KEY, start:KEY or end:FRAME"},
  };
  for (const Case& c : cases) {
    // Removes the last case's script, so that a case with empty contents finds no file at all.
    fs::remove(file);
    if (!c.contents.empty()) std::ofstream(file, std::ios::binary) << c.contents;
    std::vector<std::string> words = c.arguments;
    words.insert(words.end(), {"--gif", directory / "run.gif", "--text", directory / "screen.txt"});
    const Process process = runCapture(words);
    EXPECT_EQ(process.status, 2) << c.line;
    // A fault in the script ends without the hint to --help that faults of the command line carry,
    // as the last check of this test shows.
    EXPECT_EQ(process.standardError, "capture: " + c.line + "\n");
    // Before any frame: no output was even made.
    std::set<std::string> expected;
    // The script itself is the one name allowed in the directory, and only where the case wrote
    // one.
    if (!c.contents.empty()) expected.insert("run.keys");
    EXPECT_EQ(directory.entries(), expected) << c.line;
  }
  // Two scripts are a bad command line, told as one.
  std::ofstream(file) << kRecordedRun;
  const Process both = runCapture({"--keys-file", file, "--keys", "3:q"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.standardError, "capture: --keys and --keys-file are two scripts: give one (see capture --help)\n");
}

TEST(CaptureTool, TheExitStatusIsTheProgramsOwn) {
  // The demos end on the ESC typed after the last frame, whatever the start
  // key: the executable's status is their exit code, 0.
  for (const char* startKey : {"ENTER", "ESC", "ext:59"}) {
    const std::vector<std::string> run{"distance_demo", "--start-key", startKey, "--frames", "0-2"};
    const Process process = runCapture(run);
    // The reference run supplies the expected status, so the comparison holds for whatever code
    // the program ends with.
    EXPECT_EQ(process.status, headlessRun(run).result.exitCode) << startKey << ": " << process.standardError;
  }
  EXPECT_EQ(runCapture({"--help"}).status, 0);

  // Neither demo ends otherwise under capture, so programs that do stand in
  // for them, run by the capture the executable's main returns.
  struct Case {
    const char* what;
    pc::Program program;
    int status;
  };
  const Case cases[] = {
      {"an exit code of its own", {"exits_7", nullptr, [] { pc::exitProgram(7); }}, 7},
      {"the heap's run-time error",
       {"no_heap", nullptr, [] { pc::heapAlloc(pc::kHeapCapacity + 1); }}, 203},
      {"a break", {"break", nullptr, [] {
                     pc::requestBreak();
                     pc::consoleKeyPressed();
                   }}, 255},
  };
  for (const Case& c : cases) {
    capture::Parsed parsed = capture::parseArguments({"distance_demo"});
    ASSERT_FALSE(parsed.exit) << parsed.standardError;
    parsed.arguments.program = &c.program;
    std::ostringstream errors;
    // Holds back what the run prints, so that it stays out of the test's own output and can be
    // shown if the status is wrong. The matching call after the run is needed to give standard
    // output back.
    testing::internal::CaptureStdout();
    const int status = capture::run(parsed.arguments, errors);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status) << c.what << ": " << errors.str() << out;
  }
}

}  // namespace
