// The `tapdrift serve` command: options, the store, the verifier pool and the HTTP server.
#include "server/serve_main.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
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
  // A fraction is a slower rate: 0.5 is one run every two minutes.
  api_options.submissions_per_minute_per_key = options.submissions_per_minute;
  api_options.submissions_per_minute_per_address = 3.0 * options.submissions_per_minute;
  api_options.submission_burst = options.submission_burst ? *options.submission_burst
                                                          : std::clamp(options.submissions_per_minute, 1.0, 10.0);
  api_options.new_players_per_minute_per_address = options.new_players_per_minute;
  api_options.max_body_bytes = options.max_body_bytes;

  std::unique_ptr<Store> store;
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
    store = open_store(db_url, dir);
  } catch (const std::exception& e) {
    log << "tapdrift serve: " << e.what() << '\n';
    return 1;
  }

  Verifier verifier({"/proc/self/exe", "verify"}, limits);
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
