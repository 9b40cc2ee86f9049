#include "tools/capture/arguments.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "distance_demo/distance_demo.h"
#include "flat_demo/flat_demo.h"

namespace capture {
namespace {

// A decimal number of digits only, at most `limit`: no sign, no spaces.
std::optional<int> parseNumber(std::string_view text, int limit) {
  if (text.empty() || text.size() > 9) {
    return std::nullopt;
  }
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  if (value > limit) {
    return std::nullopt;
  }
  return value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

const platform::Program* programNamed(std::string_view name) {
  if (name == distance_demo::program.name) {
    return &distance_demo::program;
  }
  if (name == flat_demo::program.name) {
    return &flat_demo::program;
  }
  return nullptr;
}

// "A-B" or "N".
bool parseFrames(std::string_view text, int& first, int& last) {
  const std::size_t dash = text.find('-');
  const std::optional<int> a = parseNumber(text.substr(0, dash), kMaxFrame);
  const std::optional<int> b =
      dash == std::string_view::npos ? a : parseNumber(text.substr(dash + 1), kMaxFrame);
  if (!a || !b || *b < *a) {
    return false;
  }
  first = *a;
  last = *b;
  return true;
}

bool isSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// FRAME:KEY tokens; the result is ordered by frame, keeping the written order
// within a frame, as the keyboard buffer must receive them.
bool parseScript(std::string_view text, std::vector<platform::headless::ScriptedKey>& keys,
                 std::string& error) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (isSeparator(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !isSeparator(text[end])) {
      ++end;
    }
    const std::string_view token = text.substr(at, end - at);
    at = end;
    const std::size_t colon = token.find(':');
    const std::optional<int> frame =
        colon == std::string_view::npos ? std::nullopt : parseNumber(token.substr(0, colon), kMaxFrame);
    const std::optional<platform::Key> key =
        frame ? parseKey(token.substr(colon + 1)) : std::nullopt;
    if (!key) {
      error = "bad key script token '" + std::string(token) + "' (FRAME:KEY expected)";
      return false;
    }
    keys.push_back({*frame, *key});
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.frame < b.frame; });
  return true;
}

}  // namespace

std::optional<platform::Key> parseKey(std::string_view text) {
  if (equalsIgnoringCase(text, "ENTER")) {
    return platform::keyForCharacter('\r');
  }
  if (equalsIgnoringCase(text, "SPACE")) {
    return platform::keyForCharacter(' ');
  }
  if (equalsIgnoringCase(text, "ESC")) {
    return platform::keyForCharacter(27);
  }
  if (text.size() == 1 && text[0] > ' ' && text[0] < 127) {
    return platform::keyForCharacter(static_cast<std::uint8_t>(text[0]));
  }
  if (startsWithIgnoringCase(text, "chr:")) {
    if (const std::optional<int> code = parseNumber(text.substr(4), 255)) {
      return platform::keyForCharacter(static_cast<std::uint8_t>(*code));
    }
  }
  if (startsWithIgnoringCase(text, "ext:")) {
    if (const std::optional<int> code = parseNumber(text.substr(4), 255)) {
      return platform::extendedKey(static_cast<std::uint8_t>(*code));
    }
  }
  return std::nullopt;
}

Parsed parseArguments(const std::vector<std::string_view>& words) {
  Parsed parsed;
  Arguments& arguments = parsed.arguments;
  auto fail = [&parsed](std::string error) {
    parsed.ok = false;
    parsed.error = std::move(error);
    return parsed;
  };
  bool startKeyGiven = false;
  bool keysGiven = false;
  bool framesGiven = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "-h" || word == "--help") {
      arguments.help = true;
      continue;
    }
    if (word == "--version") {
      arguments.version = true;
      continue;
    }
    if (word.empty() || word[0] != '-') {
      if (arguments.program != nullptr) {
        return fail("unexpected argument '" + std::string(word) + "'");
      }
      arguments.program = programNamed(word);
      if (arguments.program == nullptr) {
        return fail("unknown program '" + std::string(word) + "' (distance_demo or flat_demo)");
      }
      continue;
    }
    const bool knownOption = word == "--start-key" || word == "--keys" || word == "--frames" ||
                             word == "--png" || word == "--gif" || word == "--text";
    if (!knownOption) {
      return fail("unknown option '" + std::string(word) + "'");
    }
    if (i + 1 >= words.size()) {
      return fail("option " + std::string(word) + " needs a value");
    }
    const std::string_view value = words[++i];
    auto once = [&](bool& given) {
      const bool first = !given;
      given = true;
      return first;
    };
    if (word == "--start-key") {
      if (!once(startKeyGiven)) {
        return fail("--start-key given twice");
      }
      const std::optional<platform::Key> key = parseKey(value);
      if (!key) {
        return fail("bad key '" + std::string(value) + "'");
      }
      arguments.startKey = *key;
    } else if (word == "--keys") {
      if (!once(keysGiven)) {
        return fail("--keys given twice");
      }
      std::string error;
      if (!parseScript(value, arguments.keys, error)) {
        return fail(error);
      }
    } else if (word == "--frames") {
      if (!once(framesGiven)) {
        return fail("--frames given twice");
      }
      if (!parseFrames(value, arguments.firstFrame, arguments.lastFrame)) {
        return fail("bad frame range '" + std::string(value) + "' (A-B or N, 0 <= A <= B <= " +
                    std::to_string(kMaxFrame) + ")");
      }
    } else {
      std::string& path = word == "--png" ? arguments.pngDirectory
                          : word == "--gif" ? arguments.gifFile
                                            : arguments.textFile;
      if (!path.empty()) {
        return fail(std::string(word) + " given twice");
      }
      if (value.empty()) {
        return fail(std::string(word) + " needs a non-empty path");
      }
      path = value;
    }
  }
  if (arguments.help || arguments.version) {
    parsed.ok = true;
    return parsed;
  }
  if (arguments.program == nullptr) {
    return fail("no program named (distance_demo or flat_demo)");
  }
  parsed.ok = true;
  return parsed;
}

}  // namespace capture
