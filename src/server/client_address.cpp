// The client's address through trusted proxies.
#include "server/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace server {
namespace {

// Joins the X-Forwarded-For headers into one list and walks it from the right, passing over
// trusted proxies until an entry is not one. Entries are canonicalised before the look-up, which
// is plain string equality, so `trusted` must hold canonical text too. A list that runs out, or an
// entry that does not parse, falls back to the peer's address.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_trusted(const std::string& address, const std::vector<std::string>& trusted) {
  return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
}

}  // namespace

std::optional<std::string> canonical_address(std::string_view text) {
  // INET6_ADDRSTRLEN counts the terminating NUL, so text that fills it cannot be an address.
  if (text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string s(text);
  unsigned char bytes[16];
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, s.c_str(), bytes) == 1) return inet_ntop(AF_INET, bytes, out, sizeof out);
  if (inet_pton(AF_INET6, s.c_str(), bytes) != 1) return std::nullopt;
  static constexpr unsigned char k_mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // The IPv4 part is the last four bytes; giving it as plain IPv4 lets a mapped address match a
  // proxy listed in IPv4 form.
  if (std::memcmp(bytes, k_mapped, sizeof k_mapped) == 0) return inet_ntop(AF_INET, bytes + 12, out, sizeof out);
  return inet_ntop(AF_INET6, bytes, out, sizeof out);
}

std::string client_address(const HttpRequest& req, const std::vector<std::string>& trusted) {
  if (trusted.empty() || !is_trusted(req.remote_addr, trusted)) return req.remote_addr;
  // Every X-Forwarded-For header, in order, is one list.
  std::string list;
  for (const auto& [name, value] : req.headers) {
    if (name.size() != 15 || strncasecmp(name.c_str(), "X-Forwarded-For", 15) != 0) continue;
    if (!list.empty()) list += ',';
    list += value;
  }
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t comma = rest.rfind(',');
    const std::string_view entry = trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    const auto address = canonical_address(entry);
    if (!address) break;
    // With P and Q trusted, the list "A, B, Q" from peer P gives B; A is never read.
    if (!is_trusted(*address, trusted)) return *address;
  }
  return req.remote_addr;
}

}  // namespace server
