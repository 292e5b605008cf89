// The address a request came from when the server stands behind reverse proxies or a load
// balancer: every request then reaches it from a proxy, and the rate limits would put all players
// in the proxy's one bucket. A proxy the operator names (--trusted-proxy) appends the address it
// was reached from to X-Forwarded-For; that header is believed only from such a proxy, read from
// its right end, and only up to the first address that is not a trusted proxy (whatever lies
// further left, a client may have written itself).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http_message.h"

namespace server {

// `text` as one IPv4 or IPv6 address in its canonical form ("::FFFF:1.2.3.4" as "1.2.3.4");
// nullopt when it is not one.
std::optional<std::string> canonical_address(std::string_view text);

// The client behind `req`: `req.remote_addr`, unless that is one of `trusted` (canonical
// addresses), then the rightmost address of X-Forwarded-For that is not. A header that does not
// parse leaves the proxy's own address: a broken proxy puts its clients in one bucket, never a
// client in another's.
std::string client_address(const HttpRequest& req, const std::vector<std::string>& trusted);

}  // namespace server
