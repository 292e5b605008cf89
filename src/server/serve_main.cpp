// The `tapdrift serve` command: options, the store, the verifier pool and the HTTP server.
#include "server/serve_main.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "platform/storage/data_directory.h"
#include "server/api.h"
#include "server/http_server.h"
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

constexpr const char* k_usage =
    "usage: tapdrift serve [--listen HOST:PORT] [--data-dir DIR] [--db sqlite:PATH|postgresql://...]\n"
    "                      [--verify-workers N] [--max-frames N] [--verify-cpu-seconds N]\n"
    "                      [--submissions-per-minute N] [--submission-burst N] [--new-players-per-minute N]\n"
    "                      [--max-body-bytes N] [--max-header-bytes N]\n"
    "                      [--idle-timeout SECONDS] [--header-timeout SECONDS] [--body-timeout SECONDS]\n";

template <class T>
bool parse_number(const std::string& text, T& out, T low) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= low;
}

}  // namespace

int serve_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& log) {
  std::string host = "127.0.0.1", db_url, data_dir;
  int port = 8087;
  VerifyLimits limits;
  bool burst_chosen = false;
  // Sanitizer builds reserve terabytes of address space for their shadow memory.
  if (k_sanitized) limits.memory_bytes = 0;
  limits.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
  ApiOptions api_options;
  HttpServerOptions http_options;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    const std::string value = has_value ? args[i + 1] : "";
    bool ok = has_value;
    if (a == "--listen" && has_value) {
      const std::size_t colon = value.rfind(':');
      // HOST:PORT, with an IPv6 address in brackets: [::1]:8087.
      ok = colon != std::string::npos && colon > 0 && parse_number(value.substr(colon + 1), port, 0) && port <= 65535;
      if (ok) host = value.substr(0, colon);
      if (ok && host.front() == '[') ok = host.size() > 2 && host.back() == ']';
    } else if (a == "--data-dir" && has_value) {
      data_dir = value;
    } else if (a == "--db" && has_value) {
      db_url = value;
    } else if (a == "--verify-workers" && has_value) {
      ok = parse_number(value, limits.workers, 1);
    } else if (a == "--max-frames" && has_value) {
      ok = parse_number(value, limits.max_frames, std::int64_t{1});
    } else if (a == "--verify-cpu-seconds" && has_value) {
      ok = parse_number(value, limits.cpu_seconds, 1);
      limits.wall_seconds = 2.0 * limits.cpu_seconds;
    } else if (a == "--submissions-per-minute" && has_value) {
      // A fraction is a slower rate: 0.5 is one run every two minutes.
      double n = 0;
      ok = parse_number(value, n, 0.0) && n > 0;
      api_options.submissions_per_minute_per_key = n;
      api_options.submissions_per_minute_per_address = 3.0 * n;
      api_options.submissions_per_minute_per_network = 9.0 * n;
      if (!burst_chosen) api_options.submission_burst = std::clamp(n, 1.0, 10.0);
    } else if (a == "--submission-burst" && has_value) {
      int n = 0;
      ok = parse_number(value, n, 1);
      api_options.submission_burst = n;
      burst_chosen = true;
    } else if (a == "--new-players-per-minute" && has_value) {
      int n = 0;
      ok = parse_number(value, n, 1);
      api_options.new_players_per_minute_per_address = n;
      api_options.new_players_per_minute_per_network = 3.0 * n;
    } else if (a == "--max-body-bytes" && has_value) {
      ok = parse_number(value, api_options.max_body_bytes, std::size_t{1});
      http_options.limits.max_body_bytes = api_options.max_body_bytes;
    } else if (a == "--max-header-bytes" && has_value) {
      ok = parse_number(value, http_options.limits.max_header_bytes, std::size_t{256});
    } else if (a == "--idle-timeout" && has_value) {
      ok = parse_number(value, http_options.idle_seconds, 0.01);
    } else if (a == "--header-timeout" && has_value) {
      ok = parse_number(value, http_options.header_seconds, 0.01);
    } else if (a == "--body-timeout" && has_value) {
      ok = parse_number(value, http_options.body_seconds, 0.01);
    } else {
      ok = false;
    }
    if (!ok) {
      log << "tapdrift serve: bad option " << a << (has_value ? " " + value : "") << '\n' << k_usage;
      return 2;
    }
    ++i;
  }

  std::unique_ptr<Store> store;
  try {
    std::filesystem::path dir = data_dir;
    if (dir.empty() && db_url.empty()) {
      const auto fallback = platform::storage::default_data_directory();
      if (!fallback) {
        log << "tapdrift serve: no data folder (set HOME or XDG_DATA_HOME, or give --data-dir)\n";
        return 2;
      }
      dir = *fallback;
    }
    store = open_store(db_url, dir);
  } catch (const std::exception& e) {
    log << "tapdrift serve: " << e.what() << '\n';
    return 1;
  }

  Verifier verifier({"/proc/self/exe", "verify-worker"}, limits);
  Api api(*store, verifier, api_options, log);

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
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    http.stop();
  });
  out << "listening on http://" << host << ':' << bound << '\n' << std::flush;
  http.run();
  // Stopped by a signal, or from within: either way the stopper is woken and joined.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}

}  // namespace server
