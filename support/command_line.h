// command_line.h - the command line of the desktop programs and the tools:
// one small parser, so every one of them keeps the same rules.
//
//   Options options;
//   support::CommandLine line("tool", "What the tool does, in a paragraph or two.");
//   line.operand("PROGRAM", "distance_demo or flat_demo", [&](std::string_view word) -> support::Complaint {...});
//   line.flag("--fullscreen", "start in full screen", options.fullScreen);
//   line.option("--record", "FILE", "write the keys taken to FILE", options.recordFile);
//   line.option("--scale", "N", "each pixel N times as large", options.scale, 1, 8);
//   line.option("--window", "WIDTHxHEIGHT", "open the window at this size", [&](std::string_view value) {
//     return readSize(value, options);  // nothing when sound, else what is wrong with it
//   });
//   const support::Outcome outcome = line.parse(argc, argv);
//   if (outcome.exit) return support::report(outcome);
//
// The rules:
// - An option is a word beginning with "--". A value follows its option as
//   the next word, whatever that word is, or after '=' in the same word:
//   "--window 1280x960" and "--window=1280x960" alike. A flag takes none
//   ("--fullscreen=yes" is wrong).
// - Each option may be given once: a second time is wrong, whatever its value.
// - "-h" and "--help" print the help (the usage, what the tool does, every
//   operand and option with what it does) on standard output, "--version"
//   prints "NAME VERSION"; either ends the parse at once, with exit code 0.
// - Any other word beginning with '-' (but "-" alone) is an unknown option.
//   Every other word is an operand, taken by the operands declared, one word
//   each, in their order; a word beyond them is wrong.
// - Words are read in order, and the first one that is wrong ends the parse:
//   one line on standard error, "NAME: what is wrong (see NAME --help)",
//   and exit code 2, before the tool does anything. A control character of
//   a word it quotes is written \xNN there (a line break as \x0A).
//
// Declaring an option is one call, its help line included: the usage and the
// help follow. A value's reader checks it and stores it; the parse calls it
// at once, so the values a command line sets are set as it is read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// Nothing when a value is sound; else what is wrong with it, as a message
// names it ("--frames takes A-B or N (got '5-4')").
using Complaint = std::optional<std::string>;

// What a command line says to do besides setting the options.
struct Outcome {
  bool exit = false;            // end now with exitCode, before doing anything
  int exitCode = 0;             // 0 after --help or --version, 2 for a bad command line
  std::string standardOutput;   // the help, or "NAME VERSION"
  std::string standardError;    // one line: "NAME: what is wrong (see NAME --help)"
};

// Writes the outcome's texts to standard output and standard error; gives its exit code.
int report(const Outcome& outcome);

// The words after the program's own name (none when argc < 2).
std::vector<std::string_view> argumentWords(int argc, char** argv);

class CommandLine {
 public:
  using Read = std::function<Complaint(std::string_view value)>;

  // `name` names the tool in the usage and the messages; `about` and `more`
  // are the help's text before and after the table of options, paragraphs
  // parted by a blank line, each wrapped to the help's width.
  explicit CommandLine(std::string_view name, std::string_view about = {}, std::string_view more = {});

  // A flag: `given` is set when it is.
  void flag(std::string_view name, std::string_view help, bool& given);
  // An option with a value, called `value` in the help, handed to `read`.
  void option(std::string_view name, std::string_view value, std::string_view help, Read read);
  // An option whose value is kept whole in `text`; an empty value is wrong.
  void option(std::string_view name, std::string_view value, std::string_view help, std::string& text);
  // An option whose value is a whole number from `smallest` to `largest`
  // (digits only, leading zeros allowed), kept in `number`.
  void option(std::string_view name, std::string_view value, std::string_view help, int& number, int smallest,
              int largest);
  // An operand, shown as `name` in the usage (brackets and all); `read`
  // takes its word.
  void operand(std::string_view name, std::string_view help, Read read);

  Outcome parse(const std::vector<std::string_view>& words) const;
  Outcome parse(int argc, char** argv) const { return parse(argumentWords(argc, argv)); }

  // A command line wrong as a whole (two options that exclude each other):
  // the outcome of a wrong word, with this complaint.
  Outcome refuse(std::string_view complaint) const;

  // "usage: NAME [OPTION...] OPERAND...", one line.
  std::string usage() const;
  // The usage, `about`, every operand and option with its help, `more`.
  std::string help() const;

 private:
  struct Entry {
    std::string name;
    std::string value;  // the value's name; empty for a flag or an operand
    std::string help;
    bool* given;        // a flag's; null for the others
    Read read;
  };

  const Entry* optionNamed(std::string_view name) const;

  std::string name_;
  std::string about_;
  std::string more_;
  std::vector<Entry> options_;
  std::vector<Entry> operands_;
};

}  // namespace support
