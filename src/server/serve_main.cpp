// The `tapdrift serve` command: options, the store, the verifier pool and the HTTP server.
#include "server/serve_main.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "platform/storage/data_directory.h"
#include "server/api.h"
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
    "                      [--max-body-bytes N]\n";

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

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    const std::string value = has_value ? args[i + 1] : "";
    bool ok = has_value;
    if (a == "--listen" && has_value) {
      const std::size_t colon = value.rfind(':');
      ok = colon != std::string::npos && colon > 0 && parse_number(value.substr(colon + 1), port, 0) && port <= 65535;
      if (ok) host = value.substr(0, colon);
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
    } else if (a == "--max-body-bytes" && has_value) {
      ok = parse_number(value, api_options.max_body_bytes, std::size_t{1});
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

  httplib::Server http;
  // cpp-httplib gives each open connection a thread for as long as it is kept alive: enough
  // threads that clients waiting on a verification do not starve the quick board reads, and a
  // short keep-alive so idle connections let go of theirs.
  http.new_task_queue = [workers = limits.workers] {
    return new httplib::ThreadPool(static_cast<std::size_t>(std::max(64, 8 * workers)));
  };
  http.set_read_timeout(10, 0);
  http.set_write_timeout(10, 0);
  http.set_keep_alive_timeout(5);
  http.set_keep_alive_max_count(1000);
  api.install(http);

  // cpp-httplib listens with a backlog of 5: under load, connections beyond it wait a second for
  // a SYN retry or are reset. Linux lets a listening socket be given a longer queue afterwards.
  int listen_fd = -1;
  http.set_socket_options([&listen_fd](socket_t sock) {
    httplib::default_socket_options(sock);
    listen_fd = sock;
  });
  const int bound = port == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    log << "tapdrift serve: cannot listen on " << host << ':' << port << '\n';
    return 1;
  }
  if (listen_fd >= 0) ::listen(listen_fd, SOMAXCONN);
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    http.stop();
  });
  out << "listening on http://" << host << ':' << bound << '\n' << std::flush;
  const bool listened = http.listen_after_bind();
  // Stopped by a signal, or the listener failed: either way the stopper is woken and joined.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  if (!listened) {
    log << "tapdrift serve: the listener stopped\n";
    return 1;
  }
  return 0;
}

}  // namespace server
