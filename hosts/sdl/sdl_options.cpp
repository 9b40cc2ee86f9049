// The desktop programs' command line (see sdl_options.h).
#include "hosts/sdl/sdl_options.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "support/version.h"

namespace sdl {

using support::kVersion;

namespace {

// What an option does with its value (empty for a flag): nothing when it
// takes it, else what is wrong with it.
using Apply = std::optional<std::string> (*)(std::string_view program, std::string_view value, Parsed& parsed);

struct Row {
  std::string_view name;
  std::string_view value;  // the value's name in the usage; empty for a flag
  std::string_view help;
  Apply apply;
};

std::optional<std::string> fullScreen(std::string_view, std::string_view, Parsed& parsed) {
  parsed.options.fullScreen = true;
  return std::nullopt;
}

std::optional<int> side(std::string_view digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value < kSmallestWindowSide || value > kLargestWindowSide) return std::nullopt;
  return value;
}

std::optional<std::string> windowSize(std::string_view, std::string_view value, Parsed& parsed) {
  const std::size_t cross = value.find_first_of("xX");
  const std::optional<int> width = cross == std::string_view::npos ? std::nullopt : side(value.substr(0, cross));
  const std::optional<int> height = cross == std::string_view::npos ? std::nullopt : side(value.substr(cross + 1));
  if (!width || !height) {
    return "--window takes WIDTHxHEIGHT, each " + std::to_string(kSmallestWindowSide) + " to " +
           std::to_string(kLargestWindowSide) + " (got '" + std::string(value) + "')";
  }
  parsed.options.width = *width;
  parsed.options.height = *height;
  return std::nullopt;
}

std::optional<std::string> fileName(std::string_view option, std::string_view value, std::string& file) {
  if (value.empty()) return std::string(option) + " needs a file name";
  file = value;
  return std::nullopt;
}

std::optional<std::string> recordFile(std::string_view, std::string_view value, Parsed& parsed) {
  return fileName("--record", value, parsed.options.recordFile);
}

std::optional<std::string> replayFile(std::string_view, std::string_view value, Parsed& parsed) {
  return fileName("--replay", value, parsed.options.replayFile);
}

std::optional<std::string> help(std::string_view program, std::string_view, Parsed& parsed);

std::optional<std::string> version(std::string_view program, std::string_view, Parsed& parsed) {
  parsed.exit = true;
  parsed.standardOutput = std::string(program) + " " + kVersion + "\n";
  return std::nullopt;
}

constexpr Row kRows[] = {
    {"--fullscreen", "", "start in full screen (Alt+Enter toggles it)", fullScreen},
    {"--window", "WIDTHxHEIGHT", "open the window at this size (by default the largest comfortable 4:3 size)",
     windowSize},
    {"--record", "FILE", "write every key the program takes to FILE as the run goes, as a key script",
     recordFile},
    {"--replay", "FILE", "replay the key script FILE; your keys are ignored until it ends, but Esc",
     replayFile},
    {"--help", "", "print this help and end", help},
    {"--version", "", "print the version and end", version},
};

std::string invocation(const Row& row) {
  std::string text(row.name);
  if (!row.value.empty()) {
    text += ' ';
    text += row.value;
  }
  return text;
}

std::optional<std::string> help(std::string_view program, std::string_view, Parsed& parsed) {
  std::size_t column = 0;
  for (const Row& row : kRows) column = std::max(column, invocation(row).size());
  std::string text = usageLine(program) +
                     "\n\nShows the program in a window. The options say how it opens, and record or replay the\n"
                     "keys it takes; none changes what it does with them.\n\n";
  for (const Row& row : kRows) {
    const std::string left = invocation(row);
    text += "  " + left + std::string(column - left.size() + 2, ' ') + std::string(row.help) + "\n";
  }
  text +=
      "\nIn the window, Alt+Enter toggles full screen and Print Screen saves the screen\n"
      "as a PNG in the pictures folder. A recorded run replays in the window\n"
      "(--replay) or on the headless machine: capture --keys-file FILE --gif run.gif\n";
  parsed.exit = true;
  parsed.standardOutput = text;
  return std::nullopt;
}

const Row* rowNamed(std::string_view name) {
  for (const Row& row : kRows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

Parsed failure(std::string_view program, const std::string& message) {
  Parsed parsed;
  parsed.exit = true;
  parsed.exitCode = 2;
  parsed.standardError = std::string(program) + ": " + message + " (" + usageLine(program) + ")\n";
  return parsed;
}

}  // namespace

std::string usageLine(std::string_view program) {
  std::string line = "usage: " + std::string(program);
  for (const Row& row : kRows) line += " [" + invocation(row) + "]";
  return line;
}

Parsed parseOptions(std::string_view program, const std::vector<std::string_view>& words) {
  Parsed parsed;
  for (std::size_t i = 0; i < words.size() && !parsed.exit; ++i) {
    const std::string_view word = words[i];
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const Row* row = word.rfind("--", 0) == 0 ? rowNamed(name) : nullptr;
    if (row == nullptr) {
      return failure(program, word.rfind("-", 0) == 0 ? "unknown option '" + std::string(word) + "'"
                                                      : "unexpected argument '" + std::string(word) + "'");
    }
    std::string_view value;
    if (row->value.empty()) {
      if (equals != std::string_view::npos) return failure(program, std::string(name) + " takes no value");
    } else if (equals != std::string_view::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < words.size()) {
      value = words[++i];
    } else {
      return failure(program, std::string(name) + " needs " + std::string(row->value));
    }
    if (const std::optional<std::string> wrong = row->apply(program, value, parsed)) return failure(program, *wrong);
  }
  return parsed;
}

}  // namespace sdl
