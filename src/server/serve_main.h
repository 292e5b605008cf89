// `tapdrift serve`: the leaderboard server. Options and their defaults are in docs/server.md;
// src/cli reads them from the command line into ServeOptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace server {

// Every option of `tapdrift serve`, with its default. A zero for a count means the server's own
// default (the verifier's limits, the API's rates).
struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8087;  // 0: one the system chooses
  std::string data_dir;  // empty: the user's data folder
  std::string db;        // empty: SQLite in the data folder; sqlite:PATH or postgresql://...
  int verify_workers = 0;  // 0: half the machine's threads, at least one
  std::int64_t max_frames = 216000;  // the longest replay verified: an hour at 60 frames a second
  int verify_cpu_seconds = 10;  // a verification's CPU time (twice that of wall time)
  double submissions_per_minute = 20;  // per key; an address may send three times as many
  std::optional<int> submission_burst;  // a key's bucket; none: the rate, between 1 and 10
  int new_players_per_minute = 10;  // per address
  std::size_t max_body_bytes = 256 * 1024;  // however the body is framed
  std::size_t max_header_bytes = 16 * 1024;  // the request line and every header
  double idle_timeout = 5;    // seconds waiting for a request, on a new connection and between requests
  double header_timeout = 10;  // seconds from a request's first byte to the end of its headers
  double body_timeout = 30;    // seconds for the whole body
  // Reverse proxies or load balancers whose X-Forwarded-For names the client, as canonical
  // addresses (server/client_address.h).
  std::vector<std::string> trusted_proxies;
  std::string log_format = "text";  // the request log: "text", or "json" (one object a line)
  double drain_timeout = 30;  // seconds SIGTERM waits for the requests under way
  // PostgreSQL: seconds to connect, for one statement, and waiting for a free connection; past
  // them a request answers 503 with Retry-After.
  double db_connect_timeout = 5;
  double db_statement_timeout = 5;
  double db_pool_timeout = 5;
};

// Runs until SIGINT or SIGTERM, then drains (http_server.h) and returns 0. Prints "listening on http://HOST:PORT" to `out` once it accepts
// connections (with --listen HOST:0 the port is the one the system chose), and one line per
// request to `log`. Returns the process's exit status.
int serve_main(const ServeOptions& options, std::ostream& out, std::ostream& log);

}  // namespace server
