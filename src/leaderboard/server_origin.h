// Which leaderboard server a URL names, as the browser tells sites apart: its origin (scheme, host
// and port). A player's key belongs to the origin that issued it and is sent nowhere else, so the
// key and the consent both hosts keep are filed under this text. The page's fetch and the window's
// HTTP client must agree on it, which is why it follows the browser's rules: the scheme and the
// host in lower case, and the port left out when it is the scheme's own (80, 443).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace leaderboard {

// "http://127.0.0.1:8087" for "HTTP://127.0.0.1:8087/any/path"; nothing for anything but an
// http:// or https:// URL with a plain host name, an IPv4 or a bracketed IPv6 address and an
// optional port (names with a user or password, or with characters a host cannot have, are
// refused rather than guessed at).
std::optional<std::string> origin_of(std::string_view url);

// The origin as part of a file name: "http_127.0.0.1_8087". Distinct origins give distinct names
// (an origin never holds "_"), and nothing in it can climb out of a folder.
std::string file_name_of(std::string_view origin);

}  // namespace leaderboard
