// The request parser's caps, framing checks and the plain request it yields.
#include "server/http_parser.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>

namespace server {

namespace http = boost::beast::http;

void limit_parser(RequestParser& parser, const HttpLimits& limits) {
  parser.header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(limits.max_header_bytes, UINT32_MAX)));
  // However the body is framed: a Content-Length above it is refused before a byte of the body
  // is read, a chunked body as soon as its chunks add up past it.
  parser.body_limit(limits.max_body_bytes);
}

HttpRefusal refusal_for(const boost::system::error_code& error) {
  if (error == http::error::header_limit) return {431, "the request's headers are larger than this server takes"};
  if (error == http::error::body_limit) return {413, "the body is larger than this server takes"};
  if (error == http::error::bad_content_length || error == http::error::bad_transfer_encoding)
    return {400, "the request's length is given twice or in two ways"};
  if (error == http::error::partial_message) return {400, "the request ended before its body did"};
  return {400, "the request is not HTTP/1.1 this server can read (" + error.message() + ")"};
}

std::optional<HttpRefusal> check_framing(const RequestParser::value_type& header) {
  // Beast takes a repeated Content-Length of the same value; a proxy in front might not.
  if (header.count(http::field::content_length) > 1) return HttpRefusal{400, "the request's length is given twice"};
  const auto coding = header.find(http::field::transfer_encoding);
  if (coding != header.end() && !boost::beast::iequals(coding->value(), "chunked"))
    return HttpRefusal{400, "this server takes no transfer coding but chunked"};
  if (header.version() != 10 && header.version() != 11)
    return HttpRefusal{400, "this server speaks HTTP/1.0 and HTTP/1.1"};
  const auto target = header.target();
  if (target.empty() || (target.front() != '/' && target != "*"))
    return HttpRefusal{400, "the request's target must be a path"};
  return std::nullopt;
}

HttpRequest to_request(RequestParser::value_type& message, std::string remote_addr) {
  HttpRequest r;
  r.method = std::string(message.method_string());
  const std::string_view target(message.target().data(), message.target().size());
  const std::size_t q = target.find('?');
  r.path = percent_decode(target.substr(0, q));
  if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
  for (const auto& f : message) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  r.body = std::move(message.body());
  r.remote_addr = std::move(remote_addr);
  return r;
}

std::vector<ParsedRequest> parse_requests(std::string_view bytes, const HttpLimits& limits) {
  std::vector<ParsedRequest> out;
  while (!bytes.empty()) {
    RequestParser parser;
    limit_parser(parser, limits);
    boost::system::error_code ec;
    bool headers_checked = false;
    ParsedRequest p;
    // Fed in pieces, as a socket would hand them over.
    while (!parser.is_done()) {
      const std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
      bytes.remove_prefix(used);
      if (ec == http::error::need_more) return out;  // the rest is unfinished
      if (ec) break;
      if (parser.is_header_done() && !headers_checked) {
        headers_checked = true;
        if (auto refused = check_framing(parser.get())) {
          p.refusal = *refused;
          out.push_back(std::move(p));
          return out;
        }
      }
      if (used == 0 && !parser.is_done()) return out;
    }
    if (ec) {
      p.refusal = refusal_for(ec);
      out.push_back(std::move(p));
      return out;
    }
    p.keep_alive = parser.get().keep_alive();
    p.request = to_request(parser.get(), "127.0.0.1");
    out.push_back(std::move(p));
    if (!out.back().keep_alive) break;
  }
  return out;
}

}  // namespace server
