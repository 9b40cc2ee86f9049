// The readers' promises, checked (see input_checks.h).
#include "fuzz/input_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "support/version.h"

namespace fuzzing {
namespace {

using replay::FrameKey;
using replay::KeyScript;
using replay::ScriptRead;

// A refusal's message after "NAME:LINE: ": a line of the text quoted (40
// bytes at most, each at most 4 as \xNN) with a sentence around it.
constexpr std::size_t kLongestScriptMessage = 300;
// A command line's refusal quotes a word whole, each byte at most 4 as \xNN.
constexpr std::size_t kCommandLineMessageBytes = 400;
constexpr std::size_t kBytesPerQuotedByte = 4;

// The cast matters where char is signed: a byte such as 0xE9 would be negative, hence below 0x20,
// and be taken for a control character. Bytes from 0x80 up pass.
bool controlFree(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// One more than the line breaks, so an empty text has 1 line and "a\n" has 2: a reader may name
// the empty line after the last break.
std::size_t lineCount(std::string_view text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1; }

// The text before line `line` (counted from 1), line breaks included.
std::string_view linesBefore(std::string_view text, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t n = 1; n < line; ++n) at = text.find('\n', at) + 1;
  return text.substr(0, at);
}

bool sameKey(pc::Key a, pc::Key b) { return a.character == b.character && a.scanCode == b.scanCode; }

// Makes any bytes fit for one line of a report: all but printable ASCII become \xNN, and only the
// first 200 bytes are shown, with "..." when there were more.
std::string described(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 200)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return text.size() > 200 ? out + "..." : out;
}

// The fields are checked one by one, then the script is written out and read back. violated() does
// not return, so each check can count on those before it.
void checkSoundScript(const ScriptRead& read, std::string_view text, std::string_view name, std::string_view program) {
  const KeyScript& script = read.script;
  if (!read.error.empty()) violated("a script that reads has an error: " + read.error);
  if (script.program.empty() || !std::all_of(script.program.begin(), script.program.end(),
                                             [](char c) { return c > ' ' && c < 127; })) {
    violated("the program's name is not printable ASCII: '" + described(script.program) + "'");
  }
  if (!program.empty() && script.program != program) {
    violated("read for " + std::string(program) + ", the keys of " + described(script.program));
  }
  // Starting at 0 also catches a negative first frame. Equal frames pass, as several keys may
  // share one: 5, 5, 3 is reported at the 3.
  int latest = 0;
  for (const FrameKey& key : script.keys) {
    if (key.frame < latest || key.frame > replay::kLargestScriptFrame) {
      violated("frame " + std::to_string(key.frame) + " after frame " + std::to_string(latest));
    }
    // -1 marks an entry that is a key and not a pause; scriptText writes a pause from 0 up.
    if (key.pauseRefreshes < -1 || key.pauseRefreshes > replay::kLargestPause) {
      violated("a pause of " + std::to_string(key.pauseRefreshes) + " refreshes");
    }
    latest = key.frame;
  }
  // The end may fall on the last key's own frame, but not before it.
  if (script.end && (*script.end < latest || *script.end > replay::kLargestScriptFrame)) {
    violated("end:" + std::to_string(*script.end) + " after frame " + std::to_string(latest));
  }
  // The header's line holds no key, nor does start:KEY's.
  if (script.keys.size() + 1 + (script.startKey ? 1 : 0) > lineCount(text)) {
    violated(std::to_string(script.keys.size()) + " keys from " + std::to_string(lineCount(text)) + " lines");
  }
  // The text itself need not come back the same, only the script; from then on the notation must
  // be stable, so the second writing is compared byte for byte.
  const std::string written = scriptText(script);
  const ScriptRead again = replay::parseKeyScript(written, name, program);
  if (!again.ok) violated("written again, the script does not read: " + again.error + "\n" + described(written));
  if (!sameScript(again.script, script)) violated("written again, another script: " + described(written));
  if (scriptText(again.script) != written) violated("written twice, two texts: " + described(written));
}

void checkRefusal(const ScriptRead& read, std::string_view text, std::string_view name, std::string_view program) {
  const std::string& error = read.error;
  const std::string head = std::string(name) + ":";
  if (!error.starts_with(head)) violated("the error does not begin with '" + head + "': " + described(error));
  const std::size_t digits = error.find_first_not_of("0123456789", head.size());
  // With the name "fuzz", "fuzz:12: bad" gives head.size() 5 and digits 7, and the message starts
  // at 9. The test for npos must come before compare, which throws on a position past the end. At
  // most nine digits are let through, so stoul below cannot overflow.
  if (digits == head.size() || digits == std::string::npos || error.compare(digits, 2, ": ") != 0 ||
      digits + 2 == error.size() || digits - head.size() > 9) {
    violated("the error is not NAME:LINE: what: " + described(error));
  }
  const std::size_t line = std::stoul(error.substr(head.size(), digits - head.size()));
  if (line < 1 || line > lineCount(text)) {
    violated("the error's line " + std::to_string(line) + " of " + std::to_string(lineCount(text)));
  }
  const std::string_view message = std::string_view(error).substr(digits + 2);
  if (!controlFree(message)) violated("a control character in the error: " + described(error));
  // The allowance grows with the name of the program asked for, but not with the text.
  if (message.size() > kLongestScriptMessage + program.size()) {
    violated(std::to_string(message.size()) + " bytes of error: " + described(error));
  }
  if (line > 1) {
    const ScriptRead before = replay::parseKeyScript(linesBefore(text, line), name, program);
    if (!before.ok) {
      violated("refused at line " + std::to_string(line) + ", yet the lines before it do not read: " + before.error);
    }
  }
}

}  // namespace

// Callers rely on this never returning: they go on to use values that a failed check would have
// made unusable.
void violated(const std::string& what) {
  std::fprintf(stderr, "broken promise: %s\n", what.c_str());
  std::abort();
}

ScriptRead checkedScript(std::string_view text, std::string_view name, std::string_view program) {
  ScriptRead read = replay::parseKeyScript(text, name, program);
  if (read.ok) {
    checkSoundScript(read, text, name, program);
  } else {
    checkRefusal(read, text, name, program);
  }
  return read;
}

std::string scriptText(const KeyScript& script) {
  std::string text = replay::keyScriptHeader(script.program);
  if (script.startKey) text += "start:" + replay::keyName(*script.startKey) + "\n";
  for (const FrameKey& key : script.keys) {
    text += std::to_string(key.frame) + ":" +
            (key.pauseRefreshes >= 0 ? replay::pauseName(key.pauseRefreshes) : replay::keyName(key.key)) + "\n";
  }
  if (script.end) text += "end:" + std::to_string(*script.end) + "\n";
  return text;
}

// The key counts are compared first because std::equal is given no end for b and would read past a
// shorter one. The start keys are dereferenced only once both are known to be there.
bool sameScript(const KeyScript& a, const KeyScript& b) {
  if (a.program != b.program || a.end != b.end || a.keys.size() != b.keys.size()) return false;
  if (a.startKey.has_value() != b.startKey.has_value() || (a.startKey && !sameKey(*a.startKey, *b.startKey))) {
    return false;
  }
  return std::equal(a.keys.begin(), a.keys.end(), b.keys.begin(), [](const FrameKey& x, const FrameKey& y) {
    return x.frame == y.frame && x.pauseRefreshes == y.pauseRefreshes && sameKey(x.key, y.key);
  });
}

// The words are views into `input`, whose bytes must outlive them. Each NUL parts two words, empty
// ones included: "a", NUL, NUL, "b" gives "a", "" and "b", and a NUL at the end adds an empty last
// word. Empty input gives no words, not one empty word.
std::vector<std::string_view> wordsOf(std::string_view input) {
  std::vector<std::string_view> words;
  if (input.empty()) return words;
  std::size_t at = 0;
  for (;;) {
    // With no NUL left, find gives npos and min turns it into the input's end, which ends the
    // loop.
    const std::size_t end = std::min(input.find('\0', at), input.size());
    words.push_back(input.substr(at, end - at));
    if (end == input.size()) return words;
    at = end + 1;
  }
}

void checkOutcome(const support::Outcome& outcome, std::string_view name, const std::vector<std::string_view>& words,
                  std::size_t inputSize) {
  const std::string tool(name);
  const auto given = [&](std::string_view word) { return std::find(words.begin(), words.end(), word) != words.end(); };
  if (!outcome.exit) {
    if (outcome.exitCode != 0 || !outcome.standardOutput.empty() || !outcome.standardError.empty()) {
      violated("a command line taken, with exit code " + std::to_string(outcome.exitCode) + " and texts");
    }
    return;
  }
  if (outcome.exitCode == 0) {
    if (!outcome.standardError.empty()) violated("exit code 0 with an error: " + described(outcome.standardError));
    const bool version = outcome.standardOutput == tool + " " + support::kVersion + "\n";
    const bool help = outcome.standardOutput.starts_with("usage: " + tool + " [OPTION...]");
    if (!version && !help) violated("exit code 0, printing: " + described(outcome.standardOutput));
    // The && binds tighter than the ?:, so the version needs --version among the words, and the
    // help needs either --help or -h.
    if (version ? !given("--version") : !given("--help") && !given("-h")) {
      violated("the help or the version, not asked for: " + described(outcome.standardOutput));
    }
    return;
  }
  if (outcome.exitCode != 2) violated("exit code " + std::to_string(outcome.exitCode));
  const std::string& error = outcome.standardError;
  const std::string tail = " (see " + tool + " --help)\n";
  if (!outcome.standardOutput.empty()) violated("refused, printing: " + described(outcome.standardOutput));
  // The size test keeps head and tail from overlapping and asks for at least one byte between
  // them: for distance_demo they take 15 and 28 bytes, so the shortest refusal is 44.
  if (!error.starts_with(tool + ": ") || !error.ends_with(tail) || error.size() <= tool.size() + 2 + tail.size()) {
    violated("the refusal is not 'NAME: what (see NAME --help)': " + described(error));
  }
  // The last byte is the line break that `tail` has just been matched with; it is left out because
  // controlFree would reject it. Any earlier line break is still caught.
  if (!controlFree(std::string_view(error).substr(0, error.size() - 1))) {
    violated("the refusal is not one line of text: " + described(error));
  }
  // 10 bytes of input allow a refusal of 400 + 4 * 10 = 440 bytes.
  if (error.size() > kCommandLineMessageBytes + kBytesPerQuotedByte * inputSize) {
    violated(std::to_string(error.size()) + " bytes of refusal from " + std::to_string(inputSize) + " bytes");
  }
}

}  // namespace fuzzing
