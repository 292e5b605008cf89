// The leaderboard's HTTP JSON API under /api/v1/ (docs/server.md lists every route with
// examples). It trusts nothing a client says about a run: a submitted replay is recomputed by the
// Verifier and only the computed outcome is stored.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>

#include "server/rate_limiter.h"
#include "server/store.h"
#include "server/tickets.h"
#include "server/verifier.h"

namespace httplib {
class Server;
}

namespace server {

struct ApiOptions {
  std::size_t max_body_bytes = 256 * 1024;  // a replay of a long run is a few tens of KB
  double submissions_per_minute_per_key = 20;
  double submissions_per_minute_per_address = 60;
  double submission_burst = 10;  // a key's bucket; an address's holds three times as many

  double new_players_per_minute_per_address = 10;
  int board_size = 50;  // at most this many rows in a board
  TicketOptions tickets;
};

class Api {
 public:
  // `log` receives one line per request; the store, the verifier and the log outlive the Api.
  Api(Store& store, Verifier& verifier, ApiOptions options, std::ostream& log);

  // Adds the routes, the size limit, the error handlers and the request log to `http`.
  void install(httplib::Server& http);

 private:
  Store& store_;
  Verifier& verifier_;
  ApiOptions options_;
  std::ostream& log_;
  std::mutex log_mutex_;
  RateLimiter per_key_, per_address_, new_players_;
};

// A display name as it will be stored, or empty when `name` breaks the rules: 1 to 24
// characters, letters, digits, space, '-', '_' and '.', no space at either end or twice in a row.
std::optional<std::string> valid_display_name(std::string_view name);

}  // namespace server
