// The server's request handling fed a stranger's bytes: read as requests the way the server reads
// them off one connection (caps, framing), and each one that gets through answered by the routes
// over an empty store. Nothing a client sends may crash it or make it fail (a 5xx), and
// every refusal is JSON that parses, in valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "server/api.h"
#include "server/http_parser.h"

namespace {

struct Server {
  // SQLite in memory: nothing left behind however the run ends.
  std::unique_ptr<server::Store> store = server::open_store("sqlite::memory:", {});
  // A run reaches the verifier only with a player's key, which no input can guess; if one ever
  // did, this one answers nonsense and the route must still not crash.
  server::Verifier verifier{{"/bin/false"}, server::VerifyLimits{}};
  std::ostringstream log;
  server::Api api{*store, verifier, server::ApiOptions{}, log};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server_state;  // one store for the whole run, as a server has
  Server* server = &server_state;
  server::HttpLimits limits;
  limits.max_header_bytes = 4096;
  limits.max_body_bytes = 8192;
  for (auto& parsed : server::parse_requests({reinterpret_cast<const char*>(data), size}, limits)) {
    server::HttpResponse res;
    if (!parsed.request) {
      if (parsed.refusal.status < 400 || parsed.refusal.status > 499) std::abort();
      res = server->api.refusal(parsed.refusal.status, parsed.refusal.message);
    } else {
      res = server->api.handle(*parsed.request);
      server->api.log_request(*parsed.request, res, 0);
      if (res.status >= 500) std::abort();
    }
    if (res.status >= 400 && nlohmann::json::parse(res.body, nullptr, false).is_discarded()) std::abort();
  }
  server->log.str({});
  return 0;
}
