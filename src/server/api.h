// The leaderboard's HTTP JSON API under /api/v1/ (docs/server.md lists every route with
// examples). It trusts nothing a client says about a run: a submitted replay is recomputed by the
// Verifier and only the computed outcome is stored. The routes take a plain request and give a
// plain answer (http_message.h); the transport that carries them is http_server.h.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/http_message.h"
#include "server/metrics.h"
#include "server/rate_limiter.h"
#include "server/store.h"
#include "server/tickets.h"
#include "server/verifier.h"

namespace server {

struct ApiOptions {
  std::size_t max_body_bytes = 256 * 1024;  // a replay of a long run is a few tens of KB
  // Submissions: a key's bucket holds `submission_burst`; an address's three times a key's
  // allowance, an address's network (IPv4 /24, IPv6 /64) three times an address's.
  double submissions_per_minute_per_key = 20;
  double submissions_per_minute_per_address = 60;
  double submissions_per_minute_per_network = 180;
  double submission_burst = 10;

  // New players: an address's network may make three times an address's.
  double new_players_per_minute_per_address = 10;
  double new_players_per_minute_per_network = 30;
  int board_size = 50;  // at most this many rows in a board
  TicketOptions tickets;
  // Reverse proxies whose X-Forwarded-For names the client (server/client_address.h), as
  // canonical addresses; empty: every peer is the client.
  std::vector<std::string> trusted_proxies;
  bool json_log = false;  // the request log as one JSON object a line
  int board_max_age = 5;  // seconds a proxy or browser may keep a board (Cache-Control)
};

class Api {
 public:
  // `log` receives one line per request; the store, the verifier, the log and `limiter` outlive
  // the Api. Without a limiter the buckets are kept in this process.
  Api(Store& store, Verifier& verifier, ApiOptions options, std::ostream& log, RateLimiter* limiter = nullptr);

  // The answer to one request; from any thread, many at once. A failure of the server's own
  // (the store, the verifier) is logged and answers 500, or 503 with Retry-After while the
  // database cannot be reached; nothing a client sends makes one.
  HttpResponse handle(const HttpRequest& req);
  // The answer to a request the transport refused before routing (`status` is a 4xx).
  HttpResponse refusal(int status, const std::string& message);
  // Writes the request's log line: never the Authorization header, the body or the query, and
  // what it quotes of the request escaped.
  void log_request(const HttpRequest& req, const HttpResponse& res, double ms);
  Metrics& metrics() { return metrics_; }

 private:
  HttpResponse route(const HttpRequest& req);
  // The player the request's key belongs to, or the 401 to answer.
  std::optional<Player> authorise(const HttpRequest& req, HttpResponse& refused);

  HttpResponse create_player(const HttpRequest& req);
  HttpResponse rename_player(const HttpRequest& req);
  HttpResponse show_player(const HttpRequest& req);
  HttpResponse remove_player(const HttpRequest& req);
  HttpResponse ready();
  // A board's answer: an ETag of its body, a short public max-age, and 304 to a matching
  // If-None-Match. The body is made by `build` only when the boards changed since it was last
  // made for `key` (the board and its length).
  HttpResponse cached_board(const HttpRequest& req, const std::string& key,
                            const std::function<nlohmann::json()>& build);
  HttpResponse issue_ticket(const HttpRequest& req);
  HttpResponse submit_run(const HttpRequest& req);
  HttpResponse fetch_run(std::int64_t run_id);
  HttpResponse level_board(const HttpRequest& req, std::int64_t level);
  HttpResponse overall_board(const HttpRequest& req);

  Store& store_;
  Verifier& verifier_;
  ApiOptions options_;
  std::ostream& log_;
  std::mutex log_mutex_;
  Metrics metrics_;
  // Boards as last answered, by board and length, with the boards' version they were read at.
  struct CachedBoard {
    std::int64_t version = 0;
    std::string body, etag;
  };
  std::mutex board_cache_mutex_;
  std::unordered_map<std::string, CachedBoard> board_cache_;
  std::unique_ptr<RateLimiter> own_limiter_;
  RateLimiter& limiter_;
  RateLimit per_key_, per_address_, per_network_, new_players_, new_players_network_;
};

// A display name as it will be stored, or empty when `name` breaks the rules: 1 to 24
// characters, letters, digits, space, '-', '_' and '.', no space at either end or twice in a row.
std::optional<std::string> valid_display_name(std::string_view name);

// The route a request took, as a pattern ("/api/v1/levels/{level}/top"; "other" for none): what
// the metrics count by, so no client can make a series of its own.
std::string route_pattern(const HttpRequest& req);

// Whether an If-None-Match header names `etag` (or is "*"); a weak tag matches its strong one.
bool etag_matches(std::string_view if_none_match, std::string_view etag);

}  // namespace server
