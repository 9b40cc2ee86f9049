// utf8.h - characters to UTF-8 and back, for what leaves the PC as text
// (the text screen as a file) and what reaches it as text (the window's
// typed characters, the console fonts' Unicode tables).
//
//   std::string line;
//   support::appendUtf8(line, U'ó');                 // "\xC3\xB3"
//   std::size_t at = 0;
//   std::optional<char32_t> c = support::nextUtf8(line, at);   // U'ó', at == 2
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// Appends `character` (at most U+10FFFF) in one to four bytes.
void appendUtf8(std::string& out, char32_t character);

// The character at `at`, moving `at` past it. A malformed sequence (a stray
// continuation byte, an invalid lead, a cut-off or overlong sequence, a value
// beyond U+10FFFF) gives nothing and moves `at` past its first byte only, so
// the next call resynchronises. `at` must be below text.size().
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at);

}  // namespace support
