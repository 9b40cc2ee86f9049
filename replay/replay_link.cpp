// A key script in a page's address (see replay_link.h).
#include "replay/replay_link.h"

#include <optional>

namespace replay {
namespace {

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

LinkRead decodeReplayLink(std::string_view link) {
  LinkRead read;
  read.text.reserve(link.size());
  for (std::size_t at = 0; at < link.size(); ++at) {
    if (link[at] != '%') {
      read.text += link[at];
      continue;
    }
    // The bounds are tested before each read, so a link ending in "%" or "%4" yields no digit.
    const std::optional<int> high = at + 1 < link.size() ? hexDigit(link[at + 1]) : std::nullopt;
    const std::optional<int> low = at + 2 < link.size() ? hexDigit(link[at + 2]) : std::nullopt;
    // A fresh result drops the text decoded so far.
    if (!high || !low) return {};
    // For "%4a", 4 << 4 | 10 gives 74, 'J'.
    read.text += static_cast<char>(*high << 4 | *low);
    // The loop's own step passes the third character, so "%2541" becomes "%41" and is not decoded
    // again.
    at += 2;
  }
  read.ok = true;
  return read;
}

}  // namespace replay
