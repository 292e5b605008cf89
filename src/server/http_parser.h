// Reading HTTP/1.1 requests from the bytes a client sends (Boost.Beast's parser), with the caps
// and framing rules this server holds every client to: headers at most `max_header_bytes`
// (else 431), a body at most `max_body_bytes` however it is framed (else 413), and framing that
// two readers could take two ways refused (400): a second Content-Length, Content-Length with
// Transfer-Encoding, a transfer coding other than chunked. A request with neither Content-Length
// nor chunked has an empty body. The server and the fuzzer read requests with these same calls.
#pragma once

#include <boost/beast/http.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http_message.h"

namespace server {

struct HttpLimits {
  std::size_t max_header_bytes = 16 * 1024;  // the request line and every header, together
  std::size_t max_body_bytes = 256 * 1024;   // a replay of a long run is a few tens of KB
};

// Why a request is answered without reaching a route.
struct HttpRefusal {
  int status = 400;
  std::string message;
};

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// Puts `limits` on a fresh parser.
void limit_parser(RequestParser& parser, const HttpLimits& limits);
// The answer to a parser's error.
HttpRefusal refusal_for(const boost::system::error_code& error);
// Checked once the headers are in, before the body is read: a refusal, or nullopt to go on.
std::optional<HttpRefusal> check_framing(const RequestParser::value_type& header);
// The plain request of a whole parsed message (its body moved out).
HttpRequest to_request(RequestParser::value_type& message, std::string remote_addr);

// Every request in `bytes`, in order, as the server would read them off one connection: each
// either parsed, or refused (and nothing after a refusal is read). Bytes after the last whole
// request are ignored.
struct ParsedRequest {
  std::optional<HttpRequest> request;  // empty when refused
  HttpRefusal refusal;
  bool keep_alive = true;
};
std::vector<ParsedRequest> parse_requests(std::string_view bytes, const HttpLimits& limits);

}  // namespace server
