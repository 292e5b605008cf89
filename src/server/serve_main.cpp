// The `tapdrift serve` command: options, the store, the verifier pool and the HTTP server.
#include "server/serve_main.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/storage/data_directory.h"
#include "server/api.h"
#include "server/client_address.h"
#include "server/http_server.h"
#include "server/rate_limiter.h"
#include "server/sql.h"
#include "server/store.h"
#include "server/verifier.h"

namespace server {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool k_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool k_sanitized = true;
#else
constexpr bool k_sanitized = false;
#endif
#else
constexpr bool k_sanitized = false;
#endif

}  // namespace

int serve_main(const ServeOptions& options, std::ostream& out, std::ostream& log) {
  const std::string& host = options.host;
  const std::string& db_url = options.db;
  const int port = options.port;
  VerifyLimits limits;
  // Sanitizer builds reserve terabytes of address space for their shadow memory.
  if (k_sanitized) limits.memory_bytes = 0;
  limits.workers = options.verify_workers > 0 ? options.verify_workers
                                              : static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
  limits.max_frames = options.max_frames;
  limits.cpu_seconds = options.verify_cpu_seconds;
  limits.wall_seconds = 2.0 * options.verify_cpu_seconds;
  ApiOptions api_options;
  // A fraction is a slower rate: 0.5 is one run every two minutes. An address may send three times
  // a key's rate, and its network (IPv4 /24, IPv6 /64) three times an address's.
  api_options.submissions_per_minute_per_key = options.submissions_per_minute;
  api_options.submissions_per_minute_per_address = 3.0 * options.submissions_per_minute;
  api_options.submissions_per_minute_per_network = 9.0 * options.submissions_per_minute;
  api_options.submission_burst = options.submission_burst ? *options.submission_burst
                                                          : std::clamp(options.submissions_per_minute, 1.0, 10.0);
  api_options.new_players_per_minute_per_address = options.new_players_per_minute;
  api_options.new_players_per_minute_per_network = 3.0 * options.new_players_per_minute;
  api_options.max_body_bytes = options.max_body_bytes;
  api_options.json_log = options.log_format == "json";
  for (const std::string& proxy : options.trusted_proxies)
    if (auto address = canonical_address(proxy)) api_options.trusted_proxies.push_back(std::move(*address));
  HttpServerOptions http_options;
  http_options.limits.max_body_bytes = options.max_body_bytes;
  http_options.limits.max_header_bytes = options.max_header_bytes;
  http_options.idle_seconds = options.idle_timeout;
  http_options.header_seconds = options.header_timeout;
  http_options.body_seconds = options.body_timeout;

  std::unique_ptr<Store> store;
  std::unique_ptr<RateLimiter> shared_limits;
  try {
    std::filesystem::path dir = options.data_dir;
    if (dir.empty() && db_url.empty()) {
      const auto fallback = platform::storage::default_data_directory();
      if (!fallback) {
        log << "tapdrift serve: no data folder (set HOME or XDG_DATA_HOME, or give --data-dir)\n";
        return 2;
      }
      dir = *fallback;
    }
    const PgTimeouts timeouts{.connect_seconds = options.db_connect_timeout,
                              .statement_seconds = options.db_statement_timeout,
                              .pool_wait_seconds = options.db_pool_timeout};
    store = open_store(db_url, dir, timeouts);
    // On PostgreSQL every server draws from the same buckets, on connections of their own so a
    // check never waits behind the boards' queries.
    if (db_url.starts_with("postgresql://") || db_url.starts_with("postgres://"))
      shared_limits = open_postgresql_rate_limiter(open_postgresql(db_url, 4, timeouts));
  } catch (const std::exception& e) {
    log << "tapdrift serve: " << e.what() << '\n';
    return 1;
  }

  Verifier verifier({"/proc/self/exe", "verify-worker"}, limits);
  Api api(*store, verifier, api_options, log, shared_limits.get());
  api.metrics().set_queue([&verifier] { return verifier.waiting(); }, [&verifier] { return verifier.running(); });

  // SIGINT and SIGTERM stop the server from a thread of their own; blocked before any thread
  // starts, so every thread inherits the mask and only that one receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // Enough routes at once that clients waiting on a verification do not starve the quick board
  // reads: the verifier holds at most `workers` running and `queue` waiting.
  http_options.handler_threads = std::max(64, 8 * limits.workers);
  HttpServer http(
      http_options, [&api](const HttpRequest& req) { return api.handle(req); },
      [&api](int status, const std::string& message) { return api.refusal(status, message); },
      [&api](const HttpRequest& req, const HttpResponse& res, double ms) { api.log_request(req, res, ms); });

  // Every connection holds a file descriptor, idle ones too: take all the system allows.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  std::string error;
  const int bound = http.listen(host, port, error);
  if (bound < 0) {
    log << "tapdrift serve: " << error << '\n';
    return 1;
  }
  // The first signal drains: no new connection or request, the ones under way finish (for at
  // most --drain-timeout). A second one stops at once.
  std::atomic<bool> finished = false;
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    if (finished) return;
    http.drain(options.drain_timeout);
    sigwait(&stop_signals, &signal);
    if (!finished) http.stop();
  });
  out << "listening on http://" << host << ':' << bound << '\n' << std::flush;
  http.run();
  // Stopped by a signal, or from within: either way the stopper is woken and joined.
  finished = true;
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}

}  // namespace server
