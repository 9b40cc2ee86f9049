// A key script in a page's address: the link's decoding, worked by hand, and
// the script it carries refused at its line when a byte of it is wrong.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "replay/key_script.h"
#include "replay/replay_link.h"

namespace {

using namespace std::string_literals;

TEST(ReplayLink, DecodesEscapesAndKeepsEveryOtherCharacter) {
  struct Case {
    const char* link;
    std::optional<std::string> text;  // nothing: the link is unreadable
  } const cases[] = {
      {"", ""s},
      {"abc", "abc"s},
      // What the page's link holds for a short recording (encodeURIComponent).
      {"demos-key-script%201%20flat_demo%0A0%3ASPACE%0Aend%3A3%0A", "demos-key-script 1 flat_demo\n0:SPACE\nend:3\n"s},
      // The characters encodeURIComponent leaves alone, and '+', which is no blank here.
      {"A-Z_a.z!0~9*'()+", "A-Z_a.z!0~9*'()+"s},
      // Either case of a digit; the escape of '%' itself; a decoded '%' is not decoded again.
      {"%3a%3A%25%2541", ":\x3A%%41"s},
      // Any byte, NUL and those above 127 too: the reader judges them.
      {"q%00x", "q\0x"s},
      {"%ff%FE%80", "\xFF\xFE\x80"s},
      {"%E0%A4%A4", "\xE0\xA4\xA4"s},
      // Unreadable: a '%' cut short or without two hexadecimal digits.
      {"%", std::nullopt},
      {"abc%", std::nullopt},
      {"%4", std::nullopt},
      {"%E0%A4%A", std::nullopt},
      {"%G0", std::nullopt},
      {"%0G", std::nullopt},
      {"%%41", std::nullopt},
      {"% 41", std::nullopt},
      {"100%", std::nullopt},
      {"%-1", std::nullopt},
  };
  for (const Case& c : cases) {
    const replay::LinkRead read = replay::decodeReplayLink(c.link);
    EXPECT_EQ(read.ok, c.text.has_value()) << c.link;
    EXPECT_EQ(read.text, c.text.value_or("")) << c.link;
  }
}

TEST(ReplayLink, ANulInTheScriptIsRefusedAtItsLineNotCutThere) {
  // Cut at the NUL, this would be a sound script of one key.
  const replay::LinkRead link = replay::decodeReplayLink("demos-key-script%201%20distance_demo%0A5%3Aq%00%0A9%3Aa%0A");
  ASSERT_TRUE(link.ok);
  const replay::ScriptRead read = replay::parseKeyScript(link.text, "replay", "distance_demo");
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.error, "replay:2: no key 'q\\x00' (" + std::string(replay::kKeyNotation) + ")");
}

}  // namespace
