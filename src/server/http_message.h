// A request and its answer as the leaderboard's routes see them: plain values, with no socket
// behind them, so the routes can be called by the HTTP transport, by tests and by the fuzzer
// alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct HttpRequest {
  std::string method;  // as sent: "GET", "POST", ...
  std::string path;    // percent-decoded, without the query
  std::string query;   // after '?', as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;         // empty when the request has none
  std::string remote_addr;  // the peer's address; an IPv4 peer of an IPv6 socket as plain IPv4

  // The first header of this name (names compare without case), or empty.
  std::string header(std::string_view name) const;
  // The query parameter's decoded value ('+' is a space), or nullopt when absent.
  std::optional<std::string> query_param(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type;  // none when empty
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  void set_header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
  std::string header(std::string_view name) const;
};

// `text` decoded from percent escapes; an escape that is not two hex digits stays as it is.
// With `plus_is_space`, '+' decodes to ' ' (query strings).
std::string percent_decode(std::string_view text, bool plus_is_space = false);

// `text` made safe to put in a log line: bytes below 0x20, 0x7f and above, and the backslash,
// are written as \xNN, so no client can start a line of its own or send terminal escapes.
std::string escape_for_log(std::string_view text);

}  // namespace server
