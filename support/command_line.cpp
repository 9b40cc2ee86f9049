// The command line's one set of rules (see command_line.h).
#include "support/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "support/version.h"

namespace support {

namespace {

constexpr std::size_t kHelpWidth = 79;
// The help column starts after the widest invocation up to this; a wider one
// has its help on the lines below.
constexpr std::size_t kWidestInvocation = 24;

struct Row {
  std::string invocation;  // "--window WIDTHxHEIGHT"
  std::string help;
};

// `text` broken into lines of at most `width` characters where it has
// blanks or line breaks, each but the first indented by `indent`.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t width) {
  // `line` counts the characters on the current line without the indent, so a caller that indents
  // passes a width already reduced by it. A word longer than the width is never split: it gets a
  // line to itself and overruns. With width 10, "ab cdefg hij" breaks before hij, as 8 + 1 + 3 is
  // 12.
  std::string out;
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (line > 0 && line + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
  }
  return out;
}

// Paragraphs, a blank line between two, each wrapped to the help's width.
std::string paragraphs(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find("\n\n", at), text.size());
    if (!out.empty()) out += "\n";
    out += wrapped(text.substr(at, end - at), 0, kHelpWidth) + "\n";
    at = end + 2;
  }
  return out;
}

// Lays the rows out in two columns, the help starting at `indent`. With "--scale N" (9 characters)
// and "--window WIDTHxHEIGHT" (21), `column` is 21 and `indent` 25, so the help wraps at 54
// characters and the shorter invocation is followed by 14 blanks.
std::string table(const std::vector<Row>& rows) {
  std::size_t column = 0;
  for (const Row& row : rows) {
    if (row.invocation.size() <= kWidestInvocation) column = std::max(column, row.invocation.size());
  }
  const std::size_t indent = 2 + column + 2;
  std::string out;
  for (const Row& row : rows) {
    out += "  ";
    out += row.invocation;
    if (row.invocation.size() > column) {
      out += '\n';
      out.append(indent, ' ');
    } else {
      out.append(column - row.invocation.size() + 2, ' ');
    }
    out += wrapped(row.help, indent, kHelpWidth - indent) + "\n";
  }
  return out;
}

// A complaint quotes the words it is about, which may hold anything: a
// control character (a line break, a tab, a terminal's escape) is written
// \xNN, so the complaint stays one line of text. Other bytes stay as they
// are: a file's name in UTF-8 reads as itself.
std::string oneLine(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte would be negative and pass the < 0x20 test; the cast
    // keeps bytes from 0x80 up out of the escapes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

int report(const Outcome& outcome) {
  std::fputs(outcome.standardOutput.c_str(), stdout);
  std::fputs(outcome.standardError.c_str(), stderr);
  std::fflush(stdout);
  return outcome.exitCode;
}

// The words are views into argv's strings, so they hold only as long as those do.
std::vector<std::string_view> argumentWords(int argc, char** argv) {
  if (argc < 2 || argv == nullptr) return {};
  return std::vector<std::string_view>(argv + 1, argv + argc);
}

CommandLine::CommandLine(std::string_view name, std::string_view about, std::string_view more)
    : name_(name), about_(about), more_(more) {}

// Keeps the address of `given`, which parse() sets to true and never to false: the variable must
// start as false and outlive the parsing.
void CommandLine::flag(std::string_view name, std::string_view help, bool& given) {
  options_.push_back(Entry{std::string(name), {}, std::string(help), &given, {}});
}

void CommandLine::option(std::string_view name, std::string_view value, std::string_view help, Read read) {
  options_.push_back(Entry{std::string(name), std::string(value), std::string(help), nullptr, std::move(read)});
}

void CommandLine::option(std::string_view name, std::string_view value, std::string_view help, std::string& text) {
  // The complaint is built now and captured by value, since `name` and `value` are views that may
  // be gone when parse() calls the reader; `text` is captured by reference and must still exist
  // then.
  option(name, value, help,
         [&text, needs = std::string(name) + " needs " + std::string(value)](std::string_view word) -> Complaint {
           if (word.empty()) return needs;
           text = word;
           return std::nullopt;
         });
}

void CommandLine::option(std::string_view name, std::string_view value, std::string_view help, int& number,
                         int smallest, int largest) {
  const std::string takes = std::string(name) + " takes a whole number from " + std::to_string(smallest) + " to " +
                            std::to_string(largest);
  option(name, value, help, [&number, smallest, largest, takes](std::string_view word) -> Complaint {
    int parsed = 0;
    // from_chars alone would accept a minus sign, so the digits test refuses "-5" whatever the
    // range. On overflow from_chars leaves `parsed` at 0, which may lie within the range, hence
    // the check of `error`. "007" gives 7; on a complaint `number` keeps its old value.
    const bool digits = !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (!digits || error != std::errc() || end != word.data() + word.size() || parsed < smallest || parsed > largest) {
      return takes + " (got '" + std::string(word) + "')";
    }
    number = parsed;
    return std::nullopt;
  });
}

void CommandLine::operand(std::string_view name, std::string_view help, Read read) {
  operands_.push_back(Entry{std::string(name), {}, std::string(help), nullptr, std::move(read)});
}

const CommandLine::Entry* CommandLine::optionNamed(std::string_view name) const {
  for (const Entry& entry : options_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Readers run as their words are met, so what earlier words set stays set when a later word is
// refused or asks for the help.
Outcome CommandLine::parse(const std::vector<std::string_view>& words) const {
  std::vector<bool> given(options_.size(), false);
  std::size_t operands = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const std::size_t equals = word.find('=');
    // Without '=', `equals` is npos and substr gives the whole word. Only the first '=' splits:
    // "--record=a=b" has the name --record and the value a=b.
    const std::string_view name = word.substr(0, equals);
    const bool withValue = equals != std::string_view::npos;
    // Tested ahead of the declared options. A "--help" that stands as the value of the option
    // before it was already consumed there and does not get here.
    if (name == "-h" || name == "--help" || name == "--version") {
      if (withValue) return refuse(std::string(name) + " takes no value");
      Outcome ended;
      ended.exit = true;
      ended.standardOutput = name == "--version" ? name_ + " " + kVersion + "\n" : help();
      return ended;
    }
    if (word.size() > 1 && word[0] == '-') {
      const Entry* entry = word.starts_with("--") ? optionNamed(name) : nullptr;
      if (entry == nullptr) return refuse("unknown option '" + std::string(name) + "'");
      const auto index = static_cast<std::size_t>(entry - options_.data());
      if (given[index]) return refuse(entry->name + " given twice");
      given[index] = true;
      if (entry->given != nullptr) {
        if (withValue) return refuse(entry->name + " takes no value");
        *entry->given = true;
        continue;
      }
      std::string_view value;
      if (withValue) {
        // "--record=" gives an empty value, which goes to the reader; the next word is not taken
        // in its place.
        value = word.substr(equals + 1);
      } else if (i + 1 < words.size()) {
        // Advancing i keeps the value from being read again as an option or an operand, even when
        // it begins with '-'.
        value = words[++i];
      } else {
        return refuse(entry->name + " needs " + entry->value);
      }
      if (const Complaint complaint = entry->read(value)) return refuse(*complaint);
      continue;
    }
    if (operands == operands_.size()) return refuse("unexpected argument '" + std::string(word) + "'");
    if (const Complaint complaint = operands_[operands++].read(word)) return refuse(*complaint);
  }
  // Operands left without a word are not refused: their readers were simply not called, so a
  // caller that requires one must check for it.
  return {};
}

Outcome CommandLine::refuse(std::string_view complaint) const {
  Outcome refused;
  refused.exit = true;
  refused.exitCode = 2;
  refused.standardError = name_ + ": " + oneLine(complaint) + " (see " + name_ + " --help)\n";
  return refused;
}

std::string CommandLine::usage() const {
  std::string line = "usage: " + name_ + " [OPTION...]";
  for (const Entry& operand : operands_) line += " " + operand.name;
  return line;
}

std::string CommandLine::help() const {
  std::vector<Row> rows;
  for (const Entry& operand : operands_) rows.push_back({operand.name, operand.help});
  for (const Entry& option : options_) {
    rows.push_back({option.value.empty() ? option.name : option.name + " " + option.value, option.help});
  }
  // parse() answers these itself, so they have no Entry and are added by hand.
  rows.push_back({"-h, --help", "print this help and end"});
  rows.push_back({"--version", "print the version and end"});
  std::string text = usage() + "\n\n";
  if (!about_.empty()) text += paragraphs(about_) + "\n";
  text += table(rows);
  if (!more_.empty()) text += "\n" + paragraphs(more_);
  return text;
}

}  // namespace support
