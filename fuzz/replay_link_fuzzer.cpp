// libFuzzer entry: the input is the address after "#replay=" (replay/replay_link.h),
// decoded and read as the page's program does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/input_checks.h"
#include "replay/replay_link.h"

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The page's own encoding of a script (JavaScript's encodeURIComponent on
// its bytes): letters, digits and -_.!~*'() as they are, every other byte %XX.
std::string encoded(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string link;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      link += c;
    } else {
      link += '%';
      link += kDigits[byte >> 4];
      link += kDigits[byte & 15];
    }
  }
  return link;
}

// The escapes in `link`, or -1 when a '%' lacks its two hexadecimal digits.
long escapes(std::string_view link) {
  long count = 0;
  for (std::size_t at = 0; at < link.size(); ++at) {
    if (link[at] != '%') continue;
    if (at + 2 >= link.size() || !isHexDigit(link[at + 1]) || !isHexDigit(link[at + 2])) return -1;
    ++count;
    at += 2;
  }
  return count;
}

void checkRoundTrip(std::string_view text) {
  const replay::LinkRead back = replay::decodeReplayLink(encoded(text));
  if (!back.ok || back.text != text) fuzzing::violated("encoded and decoded, the text is not itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  checkRoundTrip(link);  // any bytes, as a script the page's link would carry
  const replay::LinkRead read = replay::decodeReplayLink(link);
  const long count = escapes(link);
  if (read.ok != (count >= 0)) fuzzing::violated(read.ok ? "a bad escape decoded" : "a sound link refused");
  if (!read.ok) {
    if (!read.text.empty()) fuzzing::violated("a refused link left text");
    return 0;
  }
  if (read.text.size() != size - 2 * static_cast<std::size_t>(count)) {
    fuzzing::violated(std::to_string(count) + " escapes in " + std::to_string(size) + " bytes gave " +
                      std::to_string(read.text.size()));
  }
  checkRoundTrip(read.text);
  // What the page's program then does with it (hosts/web/web_host.cpp).
  if (!read.text.empty()) fuzzing::checkedScript(read.text, "replay", "distance_demo");
  return 0;
}
