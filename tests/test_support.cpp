// General support: code page 437 and UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "support/cp437.h"
#include "support/utf8.h"

namespace {

// --- code page 437 -----------------------------------------------------------

TEST(Cp437, KnownCharactersBothWays) {
  const std::pair<std::uint8_t, char32_t> cases[] = {
      {0x01, U'☺'}, {0x03, U'♥'}, {0x0D, U'♪'}, {0x1F, U'▼'}, {0x41, U'A'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0xA0, U'á'}, {0xA2, U'ó'}, {0xA4, U'ñ'}, {0xB0, U'░'}, {0xC4, U'─'}, {0xDB, U'█'}, {0xE1, U'ß'},
      {0xE3, U'π'}, {0xFB, U'√'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [code, character] : cases) {
    EXPECT_EQ(support::cp437ToUnicode(code), character) << int{code};
    EXPECT_EQ(support::unicodeToCp437(character), code) << int{code};
  }
  EXPECT_EQ(support::unicodeToCp437(U'€'), -1);
  EXPECT_EQ(support::unicodeToCp437(U'ő'), -1);
  EXPECT_EQ(support::unicodeToCp437(U'\r'), 0x0D) << "a control character keeps its byte";
  EXPECT_EQ(support::unicodeToCp437(U'\x1B'), 0x1B);
}

TEST(Cp437, EveryByteHasItsOwnCharacter) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(support::unicodeToCp437(support::cp437ToUnicode(static_cast<std::uint8_t>(code))), code) << code;
  }
}

// --- UTF-8 -------------------------------------------------------------------

// Byte sequences from the definition of UTF-8: 7, 11, 16 and 21 bits of the
// character in one to four bytes, the lead's high bits giving the length.
TEST(Utf8, EveryLengthBothWaysAtItsLimits) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'\0', std::string(1, '\0')},   {U'A', "A"},
      {0x7F, "\x7F"},                  {0x80, "\xC2\x80"},
      {U'ó', "\xC3\xB3"},             {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},         {U'═', "\xE2\x95\x90"},
      {0xFFFF, "\xEF\xBF\xBF"},        {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [character, bytes] : cases) {
    std::string written = "<";
    support::appendUtf8(written, character);
    EXPECT_EQ(written, "<" + bytes) << static_cast<unsigned>(character);
    std::size_t at = 0;
    EXPECT_EQ(support::nextUtf8(bytes, at), std::optional<char32_t>(character)) << static_cast<unsigned>(character);
    EXPECT_EQ(at, bytes.size());
  }
}

TEST(Utf8, AMalformedSequenceIsSkippedByItsFirstByte) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"stray continuation", "\x80"},     {"invalid lead", "\xFF"},
      {"cut off", "\xE2\x95"},            {"lead without continuation", "\xC3("},
      {"overlong slash", "\xC0\xAF"},     {"overlong three bytes", "\xE0\x80\xAF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
  };
  for (const auto& test : cases) {
    std::size_t at = 0;
    EXPECT_EQ(support::nextUtf8(test.bytes, at), std::nullopt) << test.name;
    EXPECT_EQ(at, 1u) << test.name;
  }
}

}  // namespace
