// input_checks.h - what the readers of untrusted input promise, checked on
// whatever a fuzzer hands them: the key-script reader (replay/key_script.h)
// and the command lines (support/command_line.h). A broken promise prints
// what was seen and aborts the process, so libFuzzer keeps the input.
//
// A key script that reads: frames from 0 up, never going back, each at most
// kLargestScriptFrame, end:N after every key's frame, pauses of 0 to
// kLargestPause refreshes, the program's name printable ASCII (the one asked
// for, when one is), at most one key a line of the text; and written again in
// the notation (keyScriptHeader, keyName, pauseName) it reads back the same.
// One that does not: a single line "NAME:LINE: what", LINE one of the text's
// lines, no control character in it, a few hundred bytes at most whatever the
// input, and the lines before LINE read as a script of their own.
//
// A command line: not ended (exit code 0, nothing to print); ended by -h,
// --help or --version among its words (exit code 0, the help or "NAME
// VERSION" on standard output alone); or refused (exit code 2, one line
// "NAME: what (see NAME --help)" on standard error alone, without control
// characters, bounded by the words' size).
//
//   const replay::ScriptRead read = fuzzing::checkedScript(text, "fuzz", "distance_demo");
//   fuzzing::checkOutcome(outcome, "distance_demo", words, size);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "replay/key_script.h"
#include "support/command_line.h"

namespace fuzzing {

// Prints "broken promise: WHAT" and aborts.
[[noreturn]] void violated(const std::string& what);

// parseKeyScript(text, name, program), its outcome checked as above.
replay::ScriptRead checkedScript(std::string_view text, std::string_view name, std::string_view program);

// The script in the notation, one item a line, as a recording writes it.
std::string scriptText(const replay::KeyScript& script);
bool sameScript(const replay::KeyScript& a, const replay::KeyScript& b);

// The input's bytes as words, a NUL byte between two.
std::vector<std::string_view> wordsOf(std::string_view input);

// A command line's outcome for the tool `name`, checked as above; `words`
// are what it parsed, `inputSize` the bytes they came from.
void checkOutcome(const support::Outcome& outcome, std::string_view name, const std::vector<std::string_view>& words,
                  std::size_t inputSize);

}  // namespace fuzzing
