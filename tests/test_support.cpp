// General support: code page 437, UTF-8 and the command line's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/command_line.h"
#include "support/cp437.h"
#include "support/utf8.h"
#include "support/version.h"

namespace {

// --- code page 437 -----------------------------------------------------------

TEST(Cp437, KnownCharactersBothWays) {
  // The pairs take in bytes under 0x20 and 0x7F, which stand for pictures here and not for
  // controls, one plain ASCII letter, and the upper half up to 0xFF, the no-break space, written
  // as an escape because it would look like a blank.
  const std::pair<std::uint8_t, char32_t> cases[] = {
      {0x01, U'☺'}, {0x03, U'♥'}, {0x0D, U'♪'}, {0x1F, U'▼'}, {0x41, U'A'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0xA0, U'á'}, {0xA2, U'ó'}, {0xA4, U'ñ'}, {0xB0, U'░'}, {0xC4, U'─'}, {0xDB, U'█'}, {0xE1, U'ß'},
      {0xE3, U'π'}, {0xFB, U'√'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [code, character] : cases) {
    // Without int{code} the stream would print the uint8_t as a character, unreadable for 0x01.
    EXPECT_EQ(support::cp437ToUnicode(code), character) << int{code};
    EXPECT_EQ(support::unicodeToCp437(character), code) << int{code};
  }
  // A character outside the page gives -1. Since 0xFF is itself a valid answer, the result has to
  // be wider than a byte to keep the two apart.
  EXPECT_EQ(support::unicodeToCp437(U'€'), -1);
  EXPECT_EQ(support::unicodeToCp437(U'ő'), -1);
  // Two characters lead to 0x0D, the carriage return here and the note in the table above, while
  // the way back from 0x0D gives the note.
  EXPECT_EQ(support::unicodeToCp437(U'\r'), 0x0D) << "a control character keeps its byte";
  EXPECT_EQ(support::unicodeToCp437(U'\x1B'), 0x1B);
}

TEST(Cp437, EveryByteHasItsOwnCharacter) {
  // The round trip fails if two bytes share a character, since the way back can name just one of
  // them. The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
  // Byte 0 is not tried.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(support::unicodeToCp437(support::cp437ToUnicode(static_cast<std::uint8_t>(code))), code) << code;
  }
}

// --- UTF-8 -------------------------------------------------------------------

// Byte sequences from the definition of UTF-8: 7, 11, 16 and 21 bits of the
// character in one to four bytes, the lead's high bits giving the length.
TEST(Utf8, EveryLengthBothWaysAtItsLimits) {
  // Rows sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
  // 0x10000. For U+00F3 the bits split into 00011 and 110011, giving 0xC3 and 0xB3. NUL needs the
  // counted string constructor, as a plain literal would end at it and be empty.
  const std::pair<char32_t, std::string> cases[] = {
      {U'\0', std::string(1, '\0')},   {U'A', "A"},
      {0x7F, "\x7F"},                  {0x80, "\xC2\x80"},
      {U'ó', "\xC3\xB3"},             {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},         {U'═', "\xE2\x95\x90"},
      {0xFFFF, "\xEF\xBF\xBF"},        {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [character, bytes] : cases) {
    // The leading "<" shows that appendUtf8 adds to the string and keeps what it already holds.
    std::string written = "<";
    support::appendUtf8(written, character);
    EXPECT_EQ(written, "<" + bytes) << static_cast<unsigned>(character);
    // nextUtf8 reads from `at` and moves it past the bytes it used, so after the one character it
    // must stand at the end of the string.
    std::size_t at = 0;
    EXPECT_EQ(support::nextUtf8(bytes, at), std::optional<char32_t>(character)) << static_cast<unsigned>(character);
    EXPECT_EQ(at, bytes.size());
  }
}

TEST(Utf8, AMalformedSequenceIsSkippedByItsFirstByte) {
  // The overlong rows carry the bits of '/', 0x2F, in two and three bytes, and F4 90 80 80 works
  // out to 0x110000, one past the last character. These are refused for their value, although lead
  // and continuation bytes have the right pattern.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"stray continuation", "\x80"},     {"invalid lead", "\xFF"},
      {"cut off", "\xE2\x95"},            {"lead without continuation", "\xC3("},
      {"overlong slash", "\xC0\xAF"},     {"overlong three bytes", "\xE0\x80\xAF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
  };
  for (const auto& test : cases) {
    std::size_t at = 0;
    EXPECT_EQ(support::nextUtf8(test.bytes, at), std::nullopt) << test.name;
    // One byte is skipped whatever length the lead announces. After "\xC3(" a further call would
    // start at '(', a good character that a skip of two would lose.
    EXPECT_EQ(at, 1u) << test.name;
  }
}

// --- the command line ------------------------------------------------------------

// A tool with one of each: an operand, a flag, an option whose reader checks
// its value, an option kept whole, and one too wide for the help's column.
struct Tool {
  std::string name;
  bool quiet = false;
  int size = 0;
  std::string output;
  std::string log;
  // -1 lies outside the option's 0 to 99, so a count that was not given can be told from a given
  // 0.
  int count = -1;

  // The rules are built anew for each call, but the fields keep what an earlier parse stored, so a
  // test wanting defaults needs a new Tool.
  support::Outcome parse(const std::vector<std::string_view>& words) { return line().parse(words); }

  // The readers capture `this` and the parse writes into this object's fields, so the returned
  // CommandLine must not be used after the Tool is gone.
  support::CommandLine line() {
    // In the closing text a single line break counts as a space and an empty line starts a
    // paragraph; the help test below expects both.
    support::CommandLine line("tool", "Does a thing.",
                              "More words,\nin a paragraph of their own.\n\nAnd a second paragraph, long enough to be "
                              "wrapped at the seventy-ninth column of the help.");
    // A reader returns nullopt to accept a word, or the text of the complaint to refuse it. The
    // assignment copies the word, so the name does not depend on the caller's storage.
    line.operand("[NAME]", "whom to greet", [this](std::string_view word) -> support::Complaint {
      name = word;
      return std::nullopt;
    });
    line.flag("--quiet", "say nothing", quiet);
    line.option("--size", "N",
                "how large, 1 to 9: a help long enough to need a second line when it is laid out in the table "
                "of options",
                [this](std::string_view value) -> support::Complaint {
                  // The length is tested first, so value[0] is not read from an empty value. "10"
                  // fails by its length and "0" by its range.
                  if (value.size() != 1 || value[0] < '1' || value[0] > '9') {
                    return "--size takes 1 to 9 (got '" + std::string(value) + "')";
                  }
                  size = value[0] - '0';
                  return std::nullopt;
                });
    // An option stored straight into a string refuses an empty value with "--output needs FILE",
    // whereas "--size=" hands the empty value to its own reader.
    line.option("--output", "FILE", "where", output);
    line.option("--count", "N", "how many", count, 0, 99);
    // Name and value together take 30 characters, over the 24 the help's column allows, which
    // forces the layout with the help on the next line.
    line.option("--log-file-of-the-run", "FILE.txt", "the log", log);
    return line;
  }
};

TEST(CommandLine, WhatEachWordSets) {
  const struct {
    std::vector<std::string_view> words;
    std::string name;
    bool quiet;
    int size;
    std::string output;
    int count = -1;
  } cases[] = {
      {{}, "", false, 0, ""},
      {{"--quiet"}, "", true, 0, ""},
      {{"--size", "3"}, "", false, 3, ""},
      {{"--size=3"}, "", false, 3, ""},
      {{"--output", "a.txt", "--size", "9", "--quiet"}, "", true, 9, "a.txt"},
      {{"--output=a=b"}, "", false, 0, "a=b"},                // the first '=' ends the name
      {{"--output", "-"}, "", false, 0, "-"},                 // the next word is the value, whatever it is
      {{"--output", "--quiet"}, "", false, 0, "--quiet"},
      {{"--output", "-h"}, "", false, 0, "-h"},
      {{"ann"}, "ann", false, 0, ""},
      {{"--quiet", "ann", "--size", "2"}, "ann", true, 2, ""},  // operands and options in any order
      {{"-"}, "-", false, 0, ""},                              // "-" alone is an operand
      {{""}, "", false, 0, ""},
      {{"--count", "0"}, "", false, 0, "", 0},
      {{"--count=99"}, "", false, 0, "", 99},
      {{"--count", "007"}, "", false, 0, "", 7},
  };
  for (const auto& c : cases) {
    // A new Tool for each row keeps a value set by one row from passing as the result of the next.
    Tool tool;
    const support::Outcome outcome = tool.parse(c.words);
    // The trace comes before the checks so that a failure among them also prints why the words
    // were refused.
    SCOPED_TRACE(outcome.standardError);
    // exit false tells the program to go on; the outcome then carries code 0 and no text for
    // either stream.
    EXPECT_FALSE(outcome.exit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardOutput, "");
    EXPECT_EQ(tool.name, c.name);
    EXPECT_EQ(tool.quiet, c.quiet);
    EXPECT_EQ(tool.size, c.size);
    EXPECT_EQ(tool.output, c.output);
    EXPECT_EQ(tool.count, c.count);
  }
}

TEST(CommandLine, AWrongWordIsOneLineAndCodeTwo) {
  // Each row holds just the middle of the message; the check below adds the program's name and the
  // hint. Repeats are judged by option, not by value or spelling, so "--size 3 --size=3" is
  // refused even though both say 3.
  const struct {
    std::vector<std::string_view> words;
    std::string complaint;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-q"}, "unknown option '-q'"},
      {{"-quiet"}, "unknown option '-quiet'"},
      {{"--"}, "unknown option '--'"},
      {{"--Quiet"}, "unknown option '--Quiet'"},
      {{"--qui"}, "unknown option '--qui'"},  // no abbreviations
      {{"ann", "bob"}, "unexpected argument 'bob'"},
      {{"--quiet", "--quiet"}, "--quiet given twice"},
      {{"--size", "3", "--size=3"}, "--size given twice"},
      {{"--size=3", "--size", "4"}, "--size given twice"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--quiet="}, "--quiet takes no value"},
      {{"--size"}, "--size needs N"},
      {{"--quiet", "--output"}, "--output needs FILE"},
      {{"--output="}, "--output needs FILE"},
      {{"--output", ""}, "--output needs FILE"},
      {{"--size", "0"}, "--size takes 1 to 9 (got '0')"},
      {{"--size="}, "--size takes 1 to 9 (got '')"},
      {{"--count", "100"}, "--count takes a whole number from 0 to 99 (got '100')"},
      {{"--count", "-1"}, "--count takes a whole number from 0 to 99 (got '-1')"},
      {{"--count", "+5"}, "--count takes a whole number from 0 to 99 (got '+5')"},
      {{"--count", "5x"}, "--count takes a whole number from 0 to 99 (got '5x')"},
      {{"--count", " 5"}, "--count takes a whole number from 0 to 99 (got ' 5')"},
      {{"--count="}, "--count takes a whole number from 0 to 99 (got '')"},
      {{"--count", "99999999999999999999"}, "--count takes a whole number from 0 to 99 (got '99999999999999999999')"},
      {{"--help=1"}, "--help takes no value"},
      {{"-h=1"}, "-h takes no value"},
      {{"--version=2"}, "--version takes no value"},
      // The first wrong word ends the parse, before a later --help could print.
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      {{"--size", "x", "--bogus"}, "--size takes 1 to 9 (got 'x')"},
      // A word's control characters are written \xNN, so the refusal stays one line; UTF-8 reads as itself.
      {{"ann", "b\nob"}, "unexpected argument 'b\\x0Aob'"},
      {{"--b\x1b[2J\t\x7f"}, "unknown option '--b\\x1B[2J\\x09\\x7F'"},
      {{"--size", "\xC3\xA4\r"}, "--size takes 1 to 9 (got '\xC3\xA4\\x0D')"},
  };
  for (const auto& c : cases) {
    Tool tool;
    const support::Outcome outcome = tool.parse(c.words);
    EXPECT_TRUE(outcome.exit) << c.complaint;
    EXPECT_EQ(outcome.exitCode, 2) << c.complaint;
    EXPECT_EQ(outcome.standardOutput, "") << c.complaint;
    // For "--bogus" the whole text is "tool: unknown option '--bogus' (see tool --help)" and one
    // newline.
    EXPECT_EQ(outcome.standardError, "tool: " + c.complaint + " (see tool --help)\n");
  }
  // A fault of the whole line, found after the parse, is told the same way.
  const support::Outcome refused = Tool().line().refuse("--size and --output are two sizes");
  // The temporary Tool lives until the end of the statement that calls refuse, and the Outcome is
  // kept by value, so it can be read here.
  EXPECT_TRUE(refused.exit);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.standardError, "tool: --size and --output are two sizes (see tool --help)\n");
}

// The widest invocation within the limit is "--output FILE" with 13 characters; two spaces before
// it and two after put the help texts at column 17, counted from 0.
TEST(CommandLine, HelpAndVersionEndTheParseWithCodeZero) {
  // Laid out by hand: the column after the widest invocation up to 24
  // characters, a wider one's help on the next line, lines up to 79.
  const std::string help =
      "usage: tool [OPTION...] [NAME]\n"
      "\n"
      "Does a thing.\n"
      "\n"
      "  [NAME]         whom to greet\n"
      "  --quiet        say nothing\n"
      "  --size N       how large, 1 to 9: a help long enough to need a second line\n"
      "                 when it is laid out in the table of options\n"
      "  --output FILE  where\n"
      "  --count N      how many\n"
      "  --log-file-of-the-run FILE.txt\n"
      "                 the log\n"
      "  -h, --help     print this help and end\n"
      "  --version      print the version and end\n"
      "\n"
      "More words, in a paragraph of their own.\n"
      "\n"
      "And a second paragraph, long enough to be wrapped at the seventy-ninth column\n"
      "of the help.\n";
  // --help and --version act where they stand: with both given the first one decides the output,
  // and an unknown option after --help goes unnoticed.
  const struct {
    std::vector<std::string_view> words;
    std::string output;
  } cases[] = {
      {{"--help"}, help},
      {{"-h"}, help},
      {{"--quiet", "ann", "--help", "--bogus"}, help},  // what follows is not read
      {{"--version"}, std::string("tool ") + support::kVersion + "\n"},
      {{"--version", "--help"}, std::string("tool ") + support::kVersion + "\n"},
  };
  for (const auto& c : cases) {
    Tool tool;
    const support::Outcome outcome = tool.parse(c.words);
    // exit is true here as for a refusal, so it says only that the program should end; exitCode
    // tells success from failure.
    EXPECT_TRUE(outcome.exit);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardOutput, c.output);
    EXPECT_EQ(outcome.standardError, "");
  }
  // usage() gives the line without a newline, though the same line inside the help ends with one.
  EXPECT_EQ(Tool().line().usage(), "usage: tool [OPTION...] [NAME]");
}

TEST(CommandLine, TheWordsAfterTheProgramsName) {
  // argv holds pointers to writable char, which string literals do not convert to, hence the
  // arrays.
  char tool[] = "tool";
  char a[] = "a";
  char b[] = "--b=c";
  char* argv[] = {tool, a, b, nullptr};
  EXPECT_EQ(support::argumentWords(3, argv), (std::vector<std::string_view>{"a", "--b=c"}));
  // A count of 1 gives no words although argv holds more, so the count sets the end and not the
  // closing null pointer.
  EXPECT_EQ(support::argumentWords(1, argv), std::vector<std::string_view>{});
  // A process may be started with no words at all, not even its name.
  char* none[] = {nullptr};
  // Taking one off the count for the name would give -1 here, so zero words must be handled apart.
  EXPECT_EQ(support::argumentWords(0, none), std::vector<std::string_view>{});
}

}  // namespace
