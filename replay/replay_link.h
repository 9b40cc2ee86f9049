// replay_link.h - a key script carried in a page's address: PROGRAM.html#replay=
// followed by the script's text, percent-encoded as the page's own link writes
// it (JavaScript's encodeURIComponent of the text).
//
// The page hands over the address's fragment after "#replay=" as it stands
// (the browser keeps an address's fragment in ASCII, escaping whatever else
// was typed or pasted), and the decoding is here, so every byte of the
// script reaches the key-script reader (key_script.h), which refuses what it
// cannot read, a NUL included.
//
// Decoding takes %XX (X a hexadecimal digit, in either case) as the byte XX
// and every other character as itself ('+' too: it is no blank here). A '%'
// without two hexadecimal digits after it (a link cut inside an escape, or
// one never encoded) makes the whole link unreadable. The text is never
// longer than the link.
//
//   const replay::LinkRead link = replay::decodeReplayLink(fragment);
//   if (!link.ok) refuse(replay::kUnreadableLink);
//   else parseKeyScript(link.text, "replay", program)...
#pragma once

#include <string>
#include <string_view>

namespace replay {

// What a page says of a link it cannot decode.
inline constexpr std::string_view kUnreadableLink =
    "the address is cut short or not URI-encoded (is the whole link there?)";

struct LinkRead {
  bool ok = false;
  std::string text;  // the decoded bytes; empty when not ok
};

LinkRead decodeReplayLink(std::string_view link);

}  // namespace replay
