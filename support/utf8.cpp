/*
 * Converts single characters to UTF-8 bytes and back, keeping no state between calls: a reader
 * walks a text by handing the same position back to nextUtf8, which advances it even on failure,
 * so such a loop ends.
 */
#include "support/utf8.h"

#include <cstdint>

namespace support {

void appendUtf8(std::string& out, char32_t character) {
  const auto c = static_cast<std::uint32_t>(character);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC gives 0xE2 0x82 0xAC: 2 from the top bits, then 0x02 and 0x2C from the lower two
    // groups of six.
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t character = 0;
  char32_t smallest = 0;  // below it the sequence is an overlong form
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    character = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    character = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    character = lead & 0x07;
    smallest = 0x10000;
  } else {
    ++at;  // a stray continuation byte or an invalid lead
    return std::nullopt;
  }
  // Checked before the loop so that a sequence cut off by the text's end is never read past it.
  bool wellFormed = at + length <= text.size();
  for (std::size_t k = 1; wellFormed && k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    wellFormed = (next & 0xC0) == 0x80;
    character = character << 6 | (next & 0x3F);
  }
  // 0xC0 0x80 decodes to 0, below 0x80, and 0xF4 0x90 0x80 0x80 to 0x110000; both are refused
  // here.
  if (!wellFormed || character < smallest || character > 0x10FFFF) {
    ++at;
    return std::nullopt;
  }
  at += length;
  return character;
}

}  // namespace support
