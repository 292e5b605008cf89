// The client's address behind trusted proxies: X-Forwarded-For is believed only from a proxy the
// operator named, read from its right end up to the first address that is not such a proxy.
#include "server/client_address.h"

#include <gtest/gtest.h>

namespace {

using server::client_address;
using server::HttpRequest;

TEST(ClientAddress, IsTheRightmostAddressNoTrustedProxyAdded) {
  const std::vector<std::string> proxies = {"10.0.0.1", "10.0.0.2", "2001:db8::1"};
  struct Case {
    const char* peer;
    std::vector<const char*> forwarded;  // one X-Forwarded-For header each
    const char* client;
  } cases[] = {
      {"1.2.3.4", {"6.6.6.6"}, "1.2.3.4"},                  // not from a proxy: the header is the client's own
      {"10.0.0.1", {}, "10.0.0.1"},                          // a proxy that says nothing
      {"10.0.0.1", {"1.2.3.4"}, "1.2.3.4"},
      {"10.0.0.1", {"6.6.6.6, 1.2.3.4"}, "1.2.3.4"},         // what the client wrote itself is left of it
      {"10.0.0.1", {"6.6.6.6", "1.2.3.4"}, "1.2.3.4"},       // two headers are one list
      {"10.0.0.1", {"1.2.3.4 ,10.0.0.2"}, "1.2.3.4"},        // through two proxies
      {"10.0.0.1", {"10.0.0.2"}, "10.0.0.1"},                // only proxies: the peer
      {"10.0.0.1", {"1.2.3.4, not an address"}, "10.0.0.1"}, // a header that does not parse
      {"10.0.0.1", {"1.2.3.4:80"}, "10.0.0.1"},
      {"10.0.0.1", {"2001:DB8:0:0::7"}, "2001:db8::7"},      // canonical, so limits by network hold
      {"10.0.0.1", {"::ffff:1.2.3.4"}, "1.2.3.4"},
      {"2001:db8::1", {"1.2.3.4"}, "1.2.3.4"},
  };
  for (const Case& c : cases) {
    HttpRequest req;
    req.remote_addr = c.peer;
    for (const char* f : c.forwarded) req.headers.emplace_back("x-forwarded-for", f);
    EXPECT_EQ(client_address(req, proxies), c.client) << c.peer << " forwarding " << testing::PrintToString(c.forwarded);
  }
  // No proxy named: the header is never read.
  HttpRequest req;
  req.remote_addr = "10.0.0.1";
  req.headers.emplace_back("X-Forwarded-For", "1.2.3.4");
  EXPECT_EQ(client_address(req, {}), "10.0.0.1");
}

}  // namespace
