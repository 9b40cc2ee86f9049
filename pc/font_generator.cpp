// font_generator - build-time tool: turns PC Screen Fonts (version 1 or 2,
// with their Unicode tables, already decompressed) into the glyph table of
// font.h, one glyph for each byte of code page 437 looked up by the
// character the byte shows, in the first font that has that character.
//
//   font_generator font_glyphs.cpp default8x16.psf [more.psf ...]
//
// A character no font has fails the build, so the table is never a guess;
// the one fallback is the no-break space (FFh), drawn as a space when a font
// has no glyph of its own for it, which looks the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/cp437.h"
#include "support/utf8.h"

namespace {

constexpr int kHeight = 16;

struct Font {
  int glyphCount = 0;
  int bytesPerGlyph = 0;
  int height = 0;
  int width = 0;
  std::vector<std::uint8_t> glyphs;      // glyphCount * bytesPerGlyph
  std::map<char32_t, int> glyphOfChar;   // from the Unicode table
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "font_generator: %s\n", message.c_str());
  std::exit(1);
}

std::uint32_t readLittle32(const std::vector<std::uint8_t>& data, std::size_t at) {
  if (at + 4 > data.size()) fail("truncated header");
  return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
         static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

// Version 1: 4-byte header; 256 or 512 glyphs of `height` bytes; the table
// gives each glyph 16-bit characters ending in FFFFh, FFFEh starting
// sequences of combining characters, which a single byte cannot show.
Font parsePsf1(const std::vector<std::uint8_t>& data) {
  Font font;
  const std::uint8_t mode = data[2];
  font.height = data[3];
  font.width = 8;
  font.bytesPerGlyph = font.height;
  font.glyphCount = (mode & 0x01) ? 512 : 256;
  const std::size_t glyphBytes = static_cast<std::size_t>(font.glyphCount) * font.bytesPerGlyph;
  if (4 + glyphBytes > data.size()) fail("truncated glyphs");
  font.glyphs.assign(data.begin() + 4, data.begin() + 4 + static_cast<std::ptrdiff_t>(glyphBytes));
  if (!(mode & 0x02)) fail("the font has no Unicode table");
  std::size_t at = 4 + glyphBytes;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at + 2 > data.size()) fail("truncated Unicode table");
      const char32_t value = data[at] | data[at + 1] << 8;
      at += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) inSequence = true;
      if (!inSequence) font.glyphOfChar.emplace(value, glyph);
    }
  }
  return font;
}

// Version 2: a 32-byte header; the table gives each glyph UTF-8 characters
// ending in FFh, FEh starting sequences.
Font parsePsf2(const std::vector<std::uint8_t>& data) {
  Font font;
  const std::uint32_t headerSize = readLittle32(data, 8);
  const std::uint32_t flags = readLittle32(data, 12);
  font.glyphCount = static_cast<int>(readLittle32(data, 16));
  font.bytesPerGlyph = static_cast<int>(readLittle32(data, 20));
  font.height = static_cast<int>(readLittle32(data, 24));
  font.width = static_cast<int>(readLittle32(data, 28));
  const std::size_t glyphBytes = static_cast<std::size_t>(font.glyphCount) * font.bytesPerGlyph;
  if (headerSize + glyphBytes > data.size()) fail("truncated glyphs");
  font.glyphs.assign(data.begin() + headerSize, data.begin() + headerSize + static_cast<std::ptrdiff_t>(glyphBytes));
  if (!(flags & 0x01)) fail("the font has no Unicode table");
  std::size_t at = headerSize + glyphBytes;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at >= data.size()) fail("truncated Unicode table");
      const std::uint8_t lead = data[at];
      if (lead == 0xFF) {
        ++at;
        break;
      }
      if (lead == 0xFE) {
        inSequence = true;
        ++at;
        continue;
      }
      const std::string_view table(reinterpret_cast<const char*>(data.data()), data.size());
      const std::optional<char32_t> value = support::nextUtf8(table, at);
      if (!value) fail("malformed UTF-8 in the Unicode table");
      if (!inSequence) font.glyphOfChar.emplace(*value, glyph);
    }
  }
  return font;
}

std::optional<int> glyphFor(const Font& font, char32_t character) {
  const auto found = font.glyphOfChar.find(character);
  if (found == font.glyphOfChar.end()) return std::nullopt;
  return found->second;
}

Font readFont(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(std::string("cannot read ") + path);
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Font font;
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    font = parsePsf1(data);
  } else if (data.size() >= 32 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A && data[3] == 0x86) {
    font = parsePsf2(data);
  } else {
    fail(std::string(path) + " is not a PC Screen Font");
  }
  if (font.width != 8 || font.height != kHeight || font.bytesPerGlyph != kHeight) {
    fail(std::string(path) + " is not 8 x 16");
  }
  return font;
}

// The 16 rows of the glyph for a character from the first font that has it.
std::optional<std::vector<std::uint8_t>> rowsFor(const std::vector<Font>& fonts, char32_t character) {
  for (const Font& font : fonts) {
    if (const std::optional<int> glyph = glyphFor(font, character)) {
      const auto first = font.glyphs.begin() + static_cast<std::ptrdiff_t>(*glyph) * kHeight;
      return std::vector<std::uint8_t>(first, first + kHeight);
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: font_generator OUTPUT.cpp FONT.psf [FONT.psf ...]");
  std::vector<Font> fonts;
  std::string sources;
  for (int i = 2; i < argc; ++i) {
    fonts.push_back(readFont(argv[i]));
    const std::string path = argv[i];
    sources += (i > 2 ? ", " : "") + path.substr(path.find_last_of('/') + 1);
  }

  std::string out;
  out += "// Generated at build time by font_generator from ";
  out += sources;
  out += ". Do not edit.\n#include \"pc/font.h\"\n\nnamespace pc {\n\n";
  out += "const std::array<Glyph, 256> kFontGlyphs = {{\n";
  for (int code = 0; code < 256; ++code) {
    const char32_t character = support::cp437ToUnicode(static_cast<std::uint8_t>(code));
    std::vector<std::uint8_t> rows(kHeight, 0);
    if (code != 0) {
      std::optional<std::vector<std::uint8_t>> found = rowsFor(fonts, character);
      if (!found && character == 0x00A0) found = rowsFor(fonts, 0x0020);
      if (!found) {
        char message[96];
        std::snprintf(message, sizeof message, "no font given has a glyph for byte %02Xh (U+%04X)", code,
                      static_cast<unsigned>(character));
        fail(message);
      }
      rows = *found;
    }
    char line[160];
    int length = std::snprintf(line, sizeof line, "    {{");
    for (int row = 0; row < kHeight; ++row) {
      const unsigned bits = rows[static_cast<std::size_t>(row)];
      length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), "0x%02X%s", bits,
                              row + 1 < kHeight ? "," : "");
    }
    std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), "}},  // %02Xh U+%04X\n",
                  code, static_cast<unsigned>(character));
    out += line;
  }
  out += "}};\n\n}  // namespace pc\n";

  std::ofstream file(argv[1], std::ios::binary);
  file << out;
  if (!file) fail(std::string("cannot write ") + argv[1]);
  return 0;
}
