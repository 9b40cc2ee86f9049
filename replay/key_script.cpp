// Keys by frame: the notation and the file (see key_script.h).
#include "replay/key_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace replay {

using pc::Key;
using pc::extendedKey;
using pc::keyForCharacter;

namespace {

// A key script of a run of hours is a few megabytes; anything this large is not one.
constexpr std::size_t kLargestScriptBytes = 64u << 20;
constexpr std::size_t kQuotedLength = 40;

// A decimal number of digits only, at most `limit`: no sign, no spaces.
std::optional<int> parseNumber(std::string_view text, int limit) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow. Leading zeros count as digits too: ten characters are refused whatever their value.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > limit) return std::nullopt;
  return value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal is given no end for b and would read past a
  // shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char
           // above 127 can be; hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  // Something other than a blank exists by now, so the search from the back finds it too. Dropping
  // \r lets files with CRLF line ends parse like those with LF.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A line as a message may quote it: short, and whatever is not printable
// ASCII written as \xNN, so the message stays one readable line.
std::string quoted(std::string_view text) {
  std::string out = "'";
  // The limit counts bytes of the text, not of the output: 40 unprintable bytes become 160
  // characters. Text of exactly 40 bytes gets no dots.
  for (std::size_t i = 0; i < text.size() && i < kQuotedLength; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  if (text.size() > kQuotedLength) out += "...";
  return out + "'";
}

// The words are views into `text` and hold only as long as its characters do. Runs of blanks count
// as one separator, so no word is empty.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t begin = text.find_first_not_of(" \t", at);
    if (begin == std::string_view::npos) break;
    // Without a blank after the last word the search gives npos, which min turns into the end of
    // the text.
    const std::size_t end = std::min(text.find_first_of(" \t", begin), text.size());
    found.push_back(text.substr(begin, end - begin));
    at = end;
  }
  return found;
}

// Reads a script line by line, keeping what it has seen so far.
class ScriptParser {
 public:
  // Both names are kept as views, so they must outlive the parser. An empty program accepts a
  // script of any program.
  ScriptParser(std::string_view name, std::string_view program) : name_(name), program_(program) {}

  // header and item take a line, blanks trimmed, and say what is wrong with
  // it, or nothing when it is sound.
  std::optional<std::string> header(std::string_view line) {
    const std::vector<std::string_view> fields = words(line);
    const std::string expected = std::string(kKeyScriptMagic) + " " + std::to_string(kKeyScriptVersion) + " PROGRAM";
    // The count is tested first, so fields[0] to fields[2] exist in all the checks that follow.
    if (fields.size() != 3 || fields[0] != kKeyScriptMagic) {
      return "not a key script: its first line is " + quoted(line) + ", not '" + expected + "'";
    }
    if (fields[1] != std::to_string(kKeyScriptVersion)) {
      return "a key script of version " + quoted(fields[1]) + "; this program reads version " +
             std::to_string(kKeyScriptVersion);
    }
    // Printable, so whoever names the program in a message prints no control character of the file's.
    if (!std::all_of(fields[2].begin(), fields[2].end(), [](char c) { return c > ' ' && c < 127; })) {
      return "the keys of " + quoted(fields[2]) + ", which is no program's name (printable ASCII)";
    }
    if (!program_.empty() && fields[2] != program_) {
      return "the keys of " + quoted(fields[2]) + ", not of " + std::string(program_);
    }
    script_.program = std::string(fields[2]);
    return std::nullopt;
  }

  std::optional<std::string> item(std::string_view line) {
    if (script_.end) return "nothing may follow end:" + std::to_string(*script_.end);
    const std::size_t colon = line.find(':');
    const std::string_view head = line.substr(0, colon);
    // The line is split at its first colon alone, so the rest keeps its own: \"5:chr:44\" gives
    // \"5\" and \"chr:44\", and \"5::\" is the colon key at frame 5.
    const std::string_view rest = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (colon != std::string_view::npos && head == "start") {
      if (script_.startKey || !script_.keys.empty()) return "start:KEY comes once, before the keys";
      return key(rest, [&](Key key) { script_.startKey = key; });
    }
    // The number stands after the colon in \"end:12\" but before it in \"12:a\". Both go through
    // the same limit and the order check below.
    const std::optional<int> frame =
        colon == std::string_view::npos ? std::nullopt : parseNumber(head == "end" ? rest : head, kLargestScriptFrame);
    if (!frame) return quoted(line) + " is not FRAME:KEY, start:KEY or end:FRAME";
    const int latest = script_.keys.empty() ? 0 : script_.keys.back().frame;
    // Equal frames pass, so one frame can hold several keys, and end may name the frame of the
    // last key. KeyReplay::keyCheck relies on this order, as it walks the keys forward once.
    if (*frame < latest) {
      return (head == "end" ? "end:" : "frame ") + std::to_string(*frame) + " comes after frame " +
             std::to_string(latest) + ": frames never go back";
    }
    if (head == "end") {
      script_.end = *frame;
      return std::nullopt;
    }
    // Tried before the key notation, which knows no PAUSE. A pause with a bad or too large number
    // falls through to key() and is reported as no key.
    if (const std::optional<int> refreshes = parsePause(rest)) {
      script_.keys.push_back({*frame, Key{0, 0}, *refreshes});
      return std::nullopt;
    }
    return key(rest, [&](Key key) { script_.keys.push_back({*frame, key}); });
  }

  ScriptRead read(std::string_view text) {
    ScriptRead result;
    // Without this test the loop would still run once, and header() would complain about an empty
    // first line instead.
    if (text.empty()) return failed(result, 1, "not a key script: the file is empty");
    int number = 0;
    std::size_t at = 0;
    // The bound is inclusive, so a text ending in a newline yields one more, empty line, which is
    // skipped. After the last line `at` is size + 1 and the loop stops.
    while (at <= text.size()) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      const std::string_view line = trimmed(text.substr(at, end - at));
      at = end + 1;
      ++number;
      if (number > 1 && (line.empty() || line[0] == '#')) continue;
      if (const std::optional<std::string> wrong = number == 1 ? header(line) : item(line)) {
        return failed(result, number, *wrong);
      }
    }
    result.ok = true;
    // The script is moved out, so a parser is good for one read.
    result.script = std::move(script_);
    return result;
  }

 private:
  // Hands the KEY in `text` to `use`, or says it is none.
  template <typename Use>
  std::optional<std::string> key(std::string_view text, Use use) {
    // `use` runs after the key has parsed, so a bad line leaves script_ as it was.
    const std::optional<Key> key = parseKey(text);
    if (!key) return "no key " + quoted(text) + " (" + std::string(kKeyNotation) + ")";
    use(*key);
    return std::nullopt;
  }

  ScriptRead& failed(ScriptRead& result, int line, const std::string& message) const {
    result.ok = false;
    result.error = std::string(name_) + ":" + std::to_string(line) + ": " + message;
    return result;
  }

  std::string_view name_;
  std::string_view program_;
  KeyScript script_;
};

}  // namespace

int KeyScript::lastFrameShown() const {
  // With end:20 and a last key at frame 12 this gives 19, while lastKeyCheck() gives 20; without
  // an end line both give 12. end:0 gives -1, the same as a script with no keys.
  if (end) return *end - 1;
  return keys.empty() ? -1 : keys.back().frame;
}

int KeyScript::lastKeyCheck() const {
  if (end) return *end;
  return keys.empty() ? -1 : keys.back().frame;
}

std::optional<Key> parseKey(std::string_view text) {
  if (equalsIgnoringCase(text, "ENTER")) return pc::kEnterKey;
  if (equalsIgnoringCase(text, "SPACE")) return pc::kSpaceKey;
  if (equalsIgnoringCase(text, "ESC")) return pc::kEscKey;
  // The names above ignore case, but a single character keeps it: \"a\" and \"A\" are two keys. A
  // blank is refused here and has to be written SPACE or chr:32.
  if (text.size() == 1 && text[0] > ' ' && text[0] < 127) return keyForCharacter(static_cast<std::uint8_t>(text[0]));
  if (startsWithIgnoringCase(text, "chr:")) {
    // A number that is missing, malformed or above 255 falls through to the final nullopt.
    if (const std::optional<int> code = parseNumber(text.substr(4), 255)) {
      return keyForCharacter(static_cast<std::uint8_t>(*code));
    }
  }
  if (startsWithIgnoringCase(text, "ext:")) {
    if (const std::optional<int> code = parseNumber(text.substr(4), 255)) {
      return extendedKey(static_cast<std::uint8_t>(*code));
    }
  }
  return std::nullopt;
}

// Gives a notation that parseKey reads back. A key with a character is named by the character
// alone, so its scan code is not kept: reading it back gives the one keyForCharacter chooses.
std::string keyName(Key key) {
  switch (key.character) {
    case 0: return "ext:" + std::to_string(key.scanCode);
    case pc::kEnter: return "ENTER";
    case pc::kSpace: return "SPACE";
    case pc::kEsc: return "ESC";
    default: break;
  }
  // A comma separates the tokens of capture --keys: it has its code.
  if (key.character > ' ' && key.character < 127 && key.character != ',') {
    return std::string(1, static_cast<char>(key.character));
  }
  return "chr:" + std::to_string(key.character);
}

std::optional<int> parseFrame(std::string_view text, int largestFrame) { return parseNumber(text, largestFrame); }

std::optional<int> parsePause(std::string_view text) {
  if (!startsWithIgnoringCase(text, "PAUSE:")) return std::nullopt;
  // PAUSE:0 is valid and gives 0, not nullopt; KeyReplay takes any count from 0 up as a pause.
  return parseNumber(text.substr(6), kLargestPause);
}

std::string pauseName(int refreshes) { return "PAUSE:" + std::to_string(refreshes); }

// Reads one token on its own, so the order of frames is not checked here as ScriptParser::item
// does. \"30:PAUSE:70\" splits at the first colon into frame 30 and a pause of 70 refreshes.
std::optional<FrameKey> parseFrameKey(std::string_view text, int largestFrame) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::optional<int> frame = parseNumber(text.substr(0, colon), largestFrame);
  if (!frame) return std::nullopt;
  if (const std::optional<int> refreshes = parsePause(text.substr(colon + 1))) {
    return FrameKey{*frame, Key{0, 0}, *refreshes};
  }
  const std::optional<Key> key = parseKey(text.substr(colon + 1));
  if (!key) return std::nullopt;
  return FrameKey{*frame, *key};
}

std::string keyScriptHeader(std::string_view program) {
  // ScriptParser::header wants exactly three words, so a program name containing a blank would
  // make a header it refuses.
  return std::string(kKeyScriptMagic) + " " + std::to_string(kKeyScriptVersion) + " " + std::string(program) + "\n";
}

ScriptRead parseKeyScript(std::string_view text, std::string_view name, std::string_view program) {
  return ScriptParser(name, program).read(text);
}

ScriptRead readKeyScript(const std::string& path, std::string_view program) {
  ScriptRead result;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::string text;
  // errno is saved before the folder test below, whose own system calls may change it.
  int error = file == nullptr ? errno : 0;
  // Windows' C library refuses a folder as "permission denied".
  std::error_code ignored;
  if (file == nullptr && std::filesystem::is_directory(path, ignored)) error = EISDIR;
  if (file != nullptr) {
    char buffer[65536];
    std::size_t count = 0;
    // The size is tested before each read, so a file that is too large is given up at most one
    // buffer past the limit, enough for the check below to notice it.
    while (text.size() <= kLargestScriptBytes && (count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      text.append(buffer, count);
    }
    // fread returns 0 both at the end of the file and on failure; ferror tells them apart and must
    // be asked before fclose. EIO stands in when errno was left at 0, as a 0 would pass for
    // success.
    if (std::ferror(file) != 0) error = errno != 0 ? errno : EIO;
    std::fclose(file);
  }
  if (error != 0) {
    result.error = path + ": cannot read it: " + std::strerror(error);
    return result;
  }
  if (text.size() > kLargestScriptBytes) {
    result.error = path + ": not a key script: larger than " + std::to_string(kLargestScriptBytes >> 20) + " MiB";
    return result;
  }
  return parseKeyScript(text, path, program);
}

}  // namespace replay
