#include "tools/capture/arguments.h"

#include <algorithm>
#include <set>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"
#include "tools/capture/video_writer.h"

namespace capture {
namespace {

using Error = std::optional<std::string>;

const pc::Program* programNamed(std::string_view name) {
  for (const pc::Program* program : {&distance_demo::program, &flat_demo::program}) {
    if (name == program->name) return program;
  }
  return nullptr;
}

bool isSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Keeps the keys in frame order, those of one frame in the order written, as
// the keyboard buffer must receive them.
void orderByFrame(std::vector<headless::ScriptedKey>& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
}

// --- what each option does with its value -----------------------------------

Error startKey(std::string_view, std::string_view value, Arguments& arguments) {
  const std::optional<pc::Key> key = parseKey(value);
  if (!key) return "bad key '" + std::string(value) + "'";
  arguments.startKey = *key;
  arguments.startKeyGiven = true;
  return std::nullopt;
}

// FRAME:KEY tokens separated by spaces or commas.
Error keys(std::string_view, std::string_view value, Arguments& arguments) {
  std::size_t at = 0;
  while (at < value.size()) {
    if (isSeparator(value[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < value.size() && !isSeparator(value[end])) ++end;
    const std::string_view token = value.substr(at, end - at);
    at = end;
    const std::optional<replay::FrameKey> item = replay::parseFrameKey(token, kMaxFrame);
    if (!item) return "bad key script token '" + std::string(token) + "' (FRAME:KEY expected)";
    arguments.keys.push_back(*item);
  }
  orderByFrame(arguments.keys);
  return std::nullopt;
}

// "A-B" or "N".
Error frames(std::string_view, std::string_view value, Arguments& arguments) {
  const std::size_t dash = value.find('-');
  const std::optional<int> a = replay::parseFrame(value.substr(0, dash), kMaxFrame);
  const std::optional<int> b =
      dash == std::string_view::npos ? a : replay::parseFrame(value.substr(dash + 1), kMaxFrame);
  if (!a || !b || *b < *a) {
    return "bad frame range '" + std::string(value) + "' (A-B or N, 0 <= A <= B <= " + std::to_string(kMaxFrame) + ")";
  }
  arguments.firstFrame = *a;
  arguments.lastFrame = *b;
  arguments.framesGiven = true;
  return std::nullopt;
}

template <std::string Arguments::*path>
Error filePath(std::string_view name, std::string_view value, Arguments& arguments) {
  if (value.empty()) return std::string(name) + " needs a non-empty path";
  arguments.*path = value;
  return std::nullopt;
}

// A whole number from `least` to `most`.
template <int Arguments::*number, int least, int most>
Error wholeNumber(std::string_view name, std::string_view value, Arguments& arguments) {
  int parsed = 0;
  bool digits = !value.empty() && value.size() <= 6;
  for (const char c : value) {
    digits = digits && c >= '0' && c <= '9';
    parsed = parsed * 10 + (c - '0');
  }
  if (!digits || parsed < least || parsed > most) {
    return std::string(name) + " takes a whole number from " + std::to_string(least) + " to " +
           std::to_string(most) + " (got '" + std::string(value) + "')";
  }
  arguments.*number = parsed;
  return std::nullopt;
}

struct Option {
  std::string_view name;
  Error (*apply)(std::string_view name, std::string_view value, Arguments& arguments);
};

constexpr Option kOptions[] = {
    {"--start-key", startKey},
    {"--keys", keys},
    {"--keys-file", filePath<&Arguments::keysFile>},
    {"--frames", frames},
    {"--png", filePath<&Arguments::pngDirectory>},
    {"--gif", filePath<&Arguments::gifFile>},
    {"--text", filePath<&Arguments::textFile>},
    {"--video", filePath<&Arguments::videoFile>},
    {"--fps", wholeNumber<&Arguments::videoRate, 1, 70>},
    {"--scale", wholeNumber<&Arguments::scale, 1, 12>},
};

// --- the steps of a command line -----------------------------------------------

Error takeProgram(std::string_view word, Arguments& arguments) {
  if (arguments.program != nullptr) return "unexpected argument '" + std::string(word) + "'";
  arguments.program = programNamed(word);
  if (arguments.program == nullptr) return "unknown program '" + std::string(word) + "' (distance_demo or flat_demo)";
  return std::nullopt;
}

// The option at words[at] and its value, the next word; `at` moves past both.
Error takeOption(const std::vector<std::string_view>& words, std::size_t& at, std::set<std::string_view>& given,
                 Arguments& arguments) {
  const std::string_view word = words[at];
  const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [&](const Option& candidate) { return candidate.name == word; });
  if (option == std::end(kOptions)) return "unknown option '" + std::string(word) + "'";
  if (at + 1 >= words.size()) return "option " + std::string(word) + " needs a value";
  if (!given.insert(option->name).second) return std::string(word) + " given twice";
  return option->apply(option->name, words[++at], arguments);
}

// What no single option can tell: options that exclude each other, a program.
Error checkWhole(const Arguments& arguments) {
  if (arguments.help || arguments.version) return std::nullopt;
  if (!arguments.keysFile.empty() && !arguments.keys.empty()) {
    return std::string("--keys and --keys-file are two scripts: give one");
  }
  if (!arguments.videoFile.empty() && videoFormatOf(arguments.videoFile) == nullptr) {
    return "--video " + arguments.videoFile + ": no video format of that name (" + knownVideoExtensions() + ")";
  }
  if (arguments.videoRate != 0 && arguments.videoFile.empty()) return std::string("--fps is for --video");
  if (arguments.program == nullptr && arguments.keysFile.empty()) {
    return std::string("no program named (distance_demo or flat_demo)");
  }
  return std::nullopt;
}

Parsed& failed(Parsed& parsed, const std::string& error) {
  parsed.ok = false;
  parsed.error = error;
  return parsed;
}

}  // namespace

Parsed parseArguments(const std::vector<std::string_view>& words) {
  Parsed parsed;
  Arguments& arguments = parsed.arguments;
  std::set<std::string_view> given;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    Error error;
    if (word == "-h" || word == "--help") {
      arguments.help = true;
    } else if (word == "--version") {
      arguments.version = true;
    } else if (word.empty() || word[0] != '-') {
      error = takeProgram(word, arguments);
    } else {
      error = takeOption(words, i, given, arguments);
    }
    if (error) return failed(parsed, *error);
  }
  if (const Error error = checkWhole(arguments)) return failed(parsed, *error);
  parsed.ok = true;
  return parsed;
}

std::optional<std::string> loadKeysFile(Arguments& arguments) {
  if (arguments.keysFile.empty()) return std::nullopt;
  const std::string_view expected = arguments.program != nullptr ? arguments.program->name : "";
  const replay::ScriptRead read = replay::readKeyScript(arguments.keysFile, expected);
  if (!read.ok) return read.error;
  const replay::KeyScript& script = read.script;
  arguments.program = programNamed(script.program);
  if (arguments.program == nullptr) {
    return arguments.keysFile + ":1: the keys of '" + script.program + "', which is no program of ours";
  }
  if (script.startKey) {
    if (arguments.startKeyGiven) {
      return arguments.keysFile + ": names its start key; --start-key would give another";
    }
    arguments.startKey = *script.startKey;
  }
  arguments.keys = script.keys;
  if (!arguments.framesGiven) {
    arguments.firstFrame = 0;
    arguments.lastFrame = std::clamp(script.lastFrameShown(), 0, kMaxFrame);
  }
  return std::nullopt;
}

}  // namespace capture
