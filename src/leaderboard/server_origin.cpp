// A leaderboard server's origin, computed as the browser computes it.
#include "leaderboard/server_origin.h"

#include <cctype>

namespace leaderboard {
namespace {

// The cast is needed: std::tolower is undefined for a negative char other than EOF.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool all_of(std::string_view s, bool (*ok)(char)) {
  for (char c : s)
    if (!ok(c)) return false;
  return !s.empty();
}

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }
bool v6_char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(colon + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));

  std::string_view host = authority, port;
  // A bracketed address is cut at "]" first, since its own colons would be mistaken for the one
  // before the port.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos || !all_of(authority.substr(1, close - 1), v6_char)) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    const auto at = authority.rfind(':');
    if (at != std::string_view::npos) {
      host = authority.substr(0, at);
      port = authority.substr(at + 1);
    }
    // "@" is no name_char, so "user@host" stops here; "a:b:80" does too, as the last colon leaves
    // "a:b" for the host.
    if (!all_of(host, name_char)) return std::nullopt;
  }

  std::string origin = scheme + "://" + lower(host);
  if (port.empty()) return origin;
  // At most five digits keep the value within int, so std::stoi cannot throw.
  if (!all_of(port, digit) || port.size() > 5) return std::nullopt;
  const int number = std::stoi(std::string(port));
  if (number < 1 || number > 65535) return std::nullopt;
  // Printing the number, not the text, drops leading zeros: ":08087" gives ":8087", and ":00080"
  // vanishes for http.
  if (number != (scheme == "http" ? 80 : 443)) origin += ":" + std::to_string(number);
  return origin;
}

std::string file_name_of(std::string_view origin) {
  std::string name;
  const auto colon = origin.find("://");
  name += origin.substr(0, colon);
  name += '_';
  for (char c : origin.substr(colon == std::string_view::npos ? origin.size() : colon + 3)) name += c == ':' ? '_' : c;
  return name;
}

}  // namespace leaderboard
