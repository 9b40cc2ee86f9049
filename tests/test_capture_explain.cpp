/*
 * Tests capture's --explain from three sides: its command line is parsed in this process, the real
 * command is run as a child, and the folder check is called directly. The child's output is
 * compared with an explanation computed here from the same keys and frame, so the files on disk
 * are held against in-memory steps, and the last step against a plain run of the program. Requests
 * that fail are checked by exit status, by their exact message and by what is left in a temporary
 * folder. Each test makes its own files, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture_files.h"
#include "distance_demo/distance_demo.h"
#include "explain/explain.h"
#include "flat_demo/flat_demo.h"
#include "program_runs.h"
#include "temporary_directory.h"
#include "tools/capture/arguments.h"
#include "tools/capture/explain_output.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PngImage;
using testing_support::Process;
using testing_support::TemporaryDirectory;
using testing_support::fileBytes;
using testing_support::readPng;
using testing_support::runCapture;
using Words = std::vector<std::string_view>;

// What a command prints on its standard output; it ends with 0.
std::string outputOf(const std::vector<std::string>& words) {
  // The first word is the program and the rest are its arguments, so the list must not be empty.
  // The status check is an EXPECT because an ASSERT returns without a value, which a function
  // returning a string cannot do.
  const testing_support::ChildProcess run =
      testing_support::runChild(words[0], std::vector<std::string>(words.begin() + 1, words.end()));
  EXPECT_EQ(run.status, 0) << words[0] << ": " << run.standardError;
  return run.standardOutput;
}

// What capture distance_demo --keys KEYS --explain FRAME asks for, for this
// process to explain too.
explain::Request distanceRequest(const std::string& keys, int frame) {
  explain::Request request;
  request.program = &distance_demo::program;
  // The keys go through capture's own parser, so this process replays the events the child gets
  // from the same text. The parse result is not checked here: the caller must pass a script that
  // parses.
  request.keys = capture::parseArguments(Words{"distance_demo", "--keys", keys}).arguments.keys;
  request.frame = frame;
  return request;
}

// --- The command line ------------------------------------------------------------

TEST(CaptureExplainArguments, ExplainGoesWithOutAndWithNoOtherOutput) {
  {
    const capture::Parsed parsed =
        capture::parseArguments(Words{"distance_demo", "--keys", "3:q", "--explain", "40", "--out", "page"});
    ASSERT_FALSE(parsed.exit) << parsed.standardError;
    EXPECT_EQ(parsed.arguments.explainFrame, 40);
    EXPECT_EQ(parsed.arguments.outDirectory, "page");
    EXPECT_EQ(parsed.arguments.keys.size(), 1u);
  }
  {
    // The joined form, --name=value, gives the same fields as separate words. No program is named
    // beside --keys-file, and no run.keys is made here, so parsing has to succeed without reading
    // the file. Frame 0 is the lowest one allowed and must not be taken for no frame at all.
    const capture::Parsed parsed = capture::parseArguments(Words{"--keys-file", "run.keys", "--explain=0", "--out=d"});
    ASSERT_FALSE(parsed.exit) << parsed.standardError;
    EXPECT_EQ(parsed.arguments.explainFrame, 0);
    EXPECT_EQ(parsed.arguments.outDirectory, "d");
  }
  const std::string alone =
      "--explain writes one frame's explanation alone: not with --frames, --png, --gif, --video or --text";
  const std::string frame = "--explain takes a FRAME, 0 to 999999, or last";
  // Each complaint is only the middle of the message; the loop adds the prefix and the help hint.
  // The words are views of string literals, which live as long as the program, so the table may
  // keep them. The bad frames sit just outside the range: -1 is one below 0 and 1000000 one above
  // 999999.
  const struct {
    Words words;
    std::string complaint;
  } cases[] = {
      {{"distance_demo", "--explain", "4"}, "--explain writes into a folder: name it with --out"},
      {{"distance_demo", "--out", "d"}, "--out is the folder of --explain, which is not given"},
      {{"distance_demo", "--explain", "x", "--out", "d"}, frame + " (got 'x')"},
      {{"distance_demo", "--explain", "-1", "--out", "d"}, frame + " (got '-1')"},
      {{"distance_demo", "--explain", "1000000", "--out", "d"}, frame + " (got '1000000')"},
      {{"distance_demo", "--explain", "4", "--out"}, "--out needs DIR"},
      {{"distance_demo", "--explain", "last", "--out", "d"},
       "--explain last is the last frame of a recorded run: give its --keys-file"},
      {{"distance_demo", "--explain", "4", "--explain", "5", "--out", "d"}, "--explain given twice"},
      {{"distance_demo", "--explain", "4", "--out", "d", "--png", "p"}, alone},
      {{"distance_demo", "--explain", "4", "--out", "d", "--gif", "g.gif"}, alone},
      {{"distance_demo", "--explain", "4", "--out", "d", "--text", "t.txt"}, alone},
      {{"distance_demo", "--explain", "4", "--out", "d", "--video", "v.webm"}, alone},
      {{"distance_demo", "--explain", "4", "--out", "d", "--frames", "0-4"}, alone},
  };
  for (const auto& c : cases) {
    const capture::Parsed parsed = capture::parseArguments(c.words);
    EXPECT_TRUE(parsed.exit) << c.complaint;
    EXPECT_EQ(parsed.exitCode, 2) << c.complaint;
    // The whole text is compared, so a second complaint or a changed ending fails too. The case
    // without a folder name must give "capture: --out needs DIR (see capture --help)" and a
    // newline.
    EXPECT_EQ(parsed.standardError, "capture: " + c.complaint + " (see capture --help)\n");
  }
  const capture::Parsed help = capture::parseArguments(Words{"--help"});
  // The newline and two spaces in front tie the match to the option's own entry in the list, not
  // to a mention of it inside another sentence.
  EXPECT_NE(help.standardOutput.find("\n  --explain FRAME "), std::string::npos) << help.standardOutput;
  EXPECT_NE(help.standardOutput.find("\n  --out DIR "), std::string::npos) << help.standardOutput;
}

// --- The page, its pictures and the JSON ----------------------------------------

TEST(CaptureExplain, ThePageItsPicturesAndTheJsonShowEachStepOfTheFrame) {
  const TemporaryDirectory directory;
  // Neither made nor page exists yet, so the command has to create the parent folder as well.
  const std::string out = directory / "made/page";
  const std::string keys = "10:SPACE 12:ENTER 20:q";
  const Process process = runCapture({"distance_demo", "--keys", keys, "--explain", "40", "--out", out});
  ASSERT_EQ(process.status, 0) << process.standardError;
  EXPECT_EQ(process.standardError, "");

  // The same explanation in this process, and the frame as a plain run shows it.
  const explain::Request request = distanceRequest(keys, 40);
  const explain::Outcome outcome = explain::explainRun(request);
  ASSERT_TRUE(outcome.explanation) << outcome.error;
  // This is a reference into outcome, which must stay alive for the rest of the test. The ASSERT
  // before it is needed because a failed request has no explanation to refer to.
  const explain::Explanation& explanation = *outcome.explanation;
  headless::Options options;
  options.keys = request.keys;
  options.lastFrame = 40;
  const testing_support::ProgramRun run = testing_support::runProgram(distance_demo::program, options);
  // Frames 0 to 40 make 41. The count must hold before dacs[40] and frames[40] are read below, and
  // it also shows that the q at frame 20 does not cut this run short of frame 40.
  ASSERT_EQ(run.frames.size(), 41u);

  const int steps = static_cast<int>(explanation.steps.size());
  // The sets are compared for equality, so a leftover or temporary file fails the test just as a
  // missing one does. File names count steps from 1 while the vector counts from 0, hence the i -
  // 1 in the loops below.
  std::set<std::string> expected{"index.html", "explain.json"};
  for (int i = 1; i <= steps; ++i) {
    expected.insert(capture::stepPictureName(i));
    expected.insert(capture::stepPageName(i));
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, expected);

  // 768 bytes are 256 colours of three channels. One palette, that of frame 40, serves the pages
  // of all the steps, even those that show the frame half drawn.
  const std::array<std::uint8_t, 768> palette = pc::eightBitPalette(run.dacs[40]);
  for (int i = 1; i <= steps; ++i) {
    const explain::Step& step = explanation.steps[static_cast<std::size_t>(i - 1)];
    PngImage page;
    ASSERT_TRUE(readPng((fs::path(out) / capture::stepPageName(i)).string().c_str(), page)) << i;
    EXPECT_EQ(page.colourType, PNG_COLOR_TYPE_PALETTE);
    // The form of std::equal with both ends also compares the lengths, so a page that is too short
    // or too long fails and is not read past its end.
    EXPECT_TRUE(std::equal(step.after.begin(), step.after.end(), page.pixels.begin(), page.pixels.end())) << i;
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), page.palette.begin(), page.palette.end())) << i;
    // The picture: the bytes the step wrote in their colours, the others a
    // third of their colour over two thirds of grey 176.
    std::vector<bool> written(64000, false);
    // A run is an offset into the page and a length. Runs may overlap without harm, since marking
    // a pixel twice changes nothing.
    for (const explain::Run& r : step.writes) std::fill_n(written.begin() + r.offset, r.length, true);
    PngImage picture;
    ASSERT_TRUE(readPng((fs::path(out) / capture::stepPictureName(i)).string().c_str(), picture)) << i;
    ASSERT_EQ(picture.colourType, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(picture.pixels.size(), 3u * 64000);
    // Mismatches are counted and reported once per step; an EXPECT on each channel could print
    // 192000 failures for one bad picture.
    int wrong = 0;
    for (std::size_t p = 0; p < 64000; ++p) {
      for (std::size_t c = 0; c < 3; ++c) {
        const int colour = palette[3 * step.after[p] + c];
        // The comparison binds tighter than the outer choice, so each channel adds 1 or 0. The
        // division drops the remainder: an unwritten channel of 255 becomes (255 + 352) / 3 = 202
        // and one of 0 becomes 117, while a written one keeps its value.
        wrong += picture.pixels[3 * p + c] != (written[p] ? colour : (colour + 2 * 176) / 3) ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0) << "step " << i;
  }
  // The last step's page is the frame itself.
  PngImage last;
  ASSERT_TRUE(readPng((fs::path(out) / capture::stepPageName(steps)).string().c_str(), last));
  EXPECT_TRUE(last.pixels == run.frames[40]);

  // The page: every step, its words and its pictures, nothing from elsewhere.
  const std::string html = fileBytes(out + "/index.html");
  EXPECT_NE(html.find("<title>distance_demo, frame 40, explained</title>"), std::string::npos);
  for (int i = 1; i <= steps; ++i) {
    const explain::Step& step = explanation.steps[static_cast<std::size_t>(i - 1)];
    EXPECT_NE(html.find("id=\"step-" + std::to_string(i) + "\""), std::string::npos) << i;
    // The title is searched for as it stands, which works only while titles hold no character that
    // the page has to escape.
    EXPECT_NE(html.find(step.title), std::string::npos) << step.title;
    EXPECT_NE(html.find("src=\"" + capture::stepPictureName(i) + "\""), std::string::npos) << i;
    EXPECT_NE(html.find("src=\"" + capture::stepPageName(i) + "\""), std::string::npos) << i;
  }
  // Every picture and link is a file of the folder or a place on the page.
  for (const std::string attribute : {"src=\"", "href=\""}) {
    // Each search restarts one character past the last match, so the loop ends after the final
    // attribute. The target is the text up to the closing quote: src="a.png" gives a.png, which
    // must be in the set of names read from the folder.
    for (std::size_t at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1)) {
      const std::size_t start = at + attribute.size();
      const std::string target = html.substr(start, html.find('"', start) - start);
      EXPECT_TRUE(target.starts_with("#") || names.count(target) == 1) << target;
    }
  }
  // This also catches a full address in plain text, a style or a script, which the attribute loop
  // above does not look at.
  EXPECT_EQ(html.find("://"), std::string::npos);
  // The visibility test's "d3 · d2 > d4 · d1" is text, not markup.
  EXPECT_NE(html.find("d3 · d2 &gt; d4 · d1"), std::string::npos);
  EXPECT_EQ(html.find("d3 · d2 > d4 · d1"), std::string::npos);
}

// The JSON, read by another parser (Python's; a Windows build's tests, whose
// processes cannot start it under Wine, leave this case to the native ones),
// holds the same steps.
TEST(CaptureExplain, TheJsonReadByAnotherParserHoldsTheSameSteps) {
  const TemporaryDirectory directory;
  const std::string out = directory / "page";
  const std::string keys = "10:SPACE 12:ENTER 20:q";
  const Process process = runCapture({"distance_demo", "--keys", keys, "--explain", "40", "--out", out});
  ASSERT_EQ(process.status, 0) << process.standardError;
  const explain::Request request = distanceRequest(keys, 40);
  const explain::Outcome outcome = explain::explainRun(request);
  ASSERT_TRUE(outcome.explanation) << outcome.error;
  const explain::Explanation& explanation = *outcome.explanation;
  const int steps = static_cast<int>(explanation.steps.size());

  // The script prints one line for the whole run and then one per step with its kind, bytes
  // written and title. Each write is a pair whose second number is the length. The arguments are
  // passed as separate words, and the path reaches Python as sys.argv[1].
  const std::string summary = outputOf(
      {"python3", "-c",
       "import json, sys\n"
       "e = json.load(open(sys.argv[1]))\n"
       "print(e['program'], e['frame'], e['keys'], e['matchesFrame'], len(e['palette']), len(e['steps']))\n"
       "for s in e['steps']:\n"
       "    print(s['kind'], sum(w[1] for w in s['writes']), s['title'])\n",
       out + "/explain.json"});
  std::string expectedSummary = "distance_demo 40 " + keys + " True 768 " + std::to_string(steps) + "\n";
  // The order must follow the alternatives of the step's detail, as index() picks the word. A new
  // alternative needs its word at the same place here, or the names shift or the lookup runs past
  // the end.
  const char* kinds[] = {"clear", "marker", "solid", "face", "show"};
  for (const explain::Step& step : explanation.steps) {
    int bytes = 0;
    // Overlapping runs count twice here, and the Python sum does the same, so the two totals stay
    // comparable.
    for (const explain::Run& r : step.writes) bytes += r.length;
    expectedSummary += std::string(kinds[step.detail.index()]) + " " + std::to_string(bytes) + " " + step.title + "\n";
  }
  EXPECT_EQ(summary, expectedSummary);
}

// --- Requests that cannot be met -----------------------------------------------

TEST(CaptureExplain, ABadRequestIsOneLineAndWritesNothing) {
  const TemporaryDirectory directory;
  const std::string plain = directory / "plain";
  std::ofstream(plain, std::ios::binary) << "a regular file\n";
  const std::string keysFile = directory / "run.keys";
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // a child reads it. ESC at frame 9 ends the run there although the script's end says 10; that
  // makes 9 the last frame shown and 12 out of reach.
  std::ofstream(keysFile) << "demos-key-script 1 flat_demo\n3:SPACE\n9:ESC\nend:10\n";
  const std::string out = directory / "out";
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string line;  // empty: any one line naming out
  };
  // Status 2 marks a request that makes no sense, such as a frame never shown, a bad key or an
  // unreadable key file. Status 1 marks a sound request whose folder cannot be used.
  const std::vector<Case> cases{
      {{"flat_demo", "--keys", "5:ESC", "--explain", "9", "--out", out},
       2,
       "capture: frame 9 is never shown: the run ends after frame 5, where its ESC is read\n"},
      {{"--keys-file", keysFile, "--explain", "12", "--out", out},
       2,
       "capture: frame 12 is never shown: the run ends after frame 9, where its ESC is read\n"},
      {{"distance_demo", "--keys", "5:F1", "--explain", "9", "--out", out},
       2,
       "capture: --keys takes FRAME:KEY tokens (got '5:F1') (see capture --help)\n"},
      {{"--keys-file", directory / "none.keys", "--explain", "1", "--out", out},
       2,
       "capture: " + directory / "none.keys" + ": cannot read it: No such file or directory\n"},
      {{"flat_demo", "--explain", "3", "--out", plain + "/page"},
       1,
       "capture: cannot make " + plain + "/page: " + plain + " is not a folder\n"},
      {{"flat_demo", "--explain", "3", "--out", plain}, 1, "capture: cannot write into " + plain + ": not a folder\n"},
  };
  for (const Case& c : cases) {
    const Process process = runCapture(c.words);
    EXPECT_EQ(process.status, c.status) << c.line;
    EXPECT_EQ(process.standardError, c.line);
    // Checked after every case, so a folder made too early is blamed on the request that made it.
    EXPECT_EQ(directory.entries(), (std::set<std::string>{"plain", "run.keys"})) << c.line;
  }
  EXPECT_EQ(fileBytes(plain), "a regular file\n");
  // A key file that tells of no frame shown has no last one.
  const std::string keyless = directory / "keyless.keys";
  // Written only after the loop, whose check of the folder's entries would otherwise find a third
  // file.
  std::ofstream(keyless) << "demos-key-script 1 flat_demo\n";
  const Process none = runCapture({"--keys-file", keyless, "--explain", "last", "--out", out});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.standardError, "capture: " + keyless + ": tells of no frame its run showed, for --explain last\n");
  EXPECT_FALSE(fs::exists(out));
  // The last frame a run shows can be explained, by its number or as the
  // last, and its folder is made then.
  for (const char* frame : {"9", "last"}) {
    // The folder is removed before each round, so the second cannot pass on the first one's
    // explain.json. On the first round there is nothing to remove, which remove_all does not treat
    // as an error.
    fs::remove_all(out);
    const Process last = runCapture({"--keys-file", keysFile, "--explain", frame, "--out", out});
    EXPECT_EQ(last.status, 0) << last.standardError;
    // The comma after the number keeps frame 90 or 95 from matching.
    EXPECT_NE(fileBytes(out + "/explain.json").find("\"frame\":9,"), std::string::npos) << frame;
  }
}

// A device is no folder either (POSIX's /dev/null: a Windows build's tests
// leave this case to the native ones).
TEST(CaptureExplain, AnOutInsideADeviceIsNoFolder) {
  // The message names both the folder asked for and the part of its path that stands in the way.
  const Process process = runCapture({"flat_demo", "--explain", "3", "--out", "/dev/null/page"});
  EXPECT_EQ(process.status, 1);
  EXPECT_EQ(process.standardError, "capture: cannot make /dev/null/page: /dev/null is not a folder\n");
}

TEST(CaptureExplain, AFolderIsFoundWritableOrNotWithoutMakingIt) {
  const TemporaryDirectory directory;
  EXPECT_EQ(capture::folderProblem(directory.path()), std::nullopt);
  // Several missing levels are no problem as long as they could be made. The empty entry list
  // below proves that asking did not make them.
  EXPECT_EQ(capture::folderProblem(directory / "a/b/c"), std::nullopt);
  EXPECT_EQ(capture::folderProblem("relative/folder"), std::nullopt);  // under the working folder
  EXPECT_EQ(directory.entries(), std::set<std::string>{});
  std::ofstream(directory / "f") << "x";
  // Neither f/g nor f/g/h exists, so the check has to climb to f, the nearest part that does, and
  // name it as the obstacle.
  EXPECT_EQ(capture::folderProblem(directory / "f/g/h"),
            "cannot make " + directory / "f/g/h" + ": " + directory / "f" + " is not a folder");
}

}  // namespace
