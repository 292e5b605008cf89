// The leaderboard server's HTTP layer under hostile clients, measured: `tapdrift serve` on
// loopback (a fresh SQLite database in a temporary folder) while this program plays the clients.
//
//   bench_server_http_attacks [--exe PATH] [--scenario slow|idle|keepalive|headers|chunked|protocol]...
//                             [--slowloris 300] [--slow-bodies 300] [--seconds 10] [--idle 10000]
//                             [--serve-arg ARG]...
//
// slow: SLOWLORIS connections send a header line every second and never end their headers,
//   SLOW-BODIES connections send their body a byte a second (each reconnects when the server
//   closes it), and meanwhile one client asks for a board again and again on fresh
//   connections: probe_p50_ms, probe_p99_ms, probe_max_ms, probe_failures (no answer in 10 s).
// idle: IDLE connections each make one request and stay open (keep-alive), then a new client asks
//   for a board: idle_held (still open), rss_mb before and while they are held, new_request_ms.
// keepalive: 500 requests one after another on one kept-alive connection: keepalive_p50_ms,
//   keepalive_p99_ms.
// headers: 32 connections send 32 MB each of headers that never end: rss_peak_mb while they
//   send, rss_after_mb two seconds after they close.
// chunked: a 5 MB chunked replay from a real player: chunked_5mb_status; and 300 MB chunked:
//   chunked_300mb_status, rss_peak_mb.
// protocol: pipelining, doubled framing, a POST with no body, a lower-case scheme, a damaged
//   replay that is not UTF-8, a path that would forge a log line, new players from 50 addresses
//   of one /24, whether a refused address spends the key's run, a second server on a port in use,
//   and listening on [::1] (reads the golden replay --golden, tests/replays/level1.tdr).
// --exe runs another build of tapdrift (the one this bench was built with by default), and
// --serve-arg hands it an option (e.g. --serve-arg --idle-timeout --serve-arg 60). Loopback
// only, always; every connection has a deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay.h"
#include "server_processes.h"

extern char** environ;

namespace {

using bench_server::slurp;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Server {
  pid_t pid = -1;
  int port = 0;
  std::filesystem::path dir;

  Server(const std::string& exe, const std::vector<std::string>& extra, const std::string& listen = "127.0.0.1:0") {
    static int servers = 0;
    dir = std::filesystem::temp_directory_path() /
          ("tapdrift_http_bench_" + std::to_string(::getpid()) + "_" + std::to_string(++servers));
    std::filesystem::create_directories(dir);
    std::vector<std::string> argv = {exe, "serve", "--listen", listen, "--data-dir", (dir / "data").string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 200 && pid > 0 && port == 0; ++i) {
      const std::string out = slurp(dir / "out");
      const auto at = out.find("listening on http://");
      const auto colon = out.find("]:") != std::string::npos ? out.find("]:") + 1 : out.rfind(':');
      if (at != std::string::npos && out.find('\n', at) != std::string::npos)
        port = std::stoi(out.substr(colon + 1));
      else if (::waitpid(pid, nullptr, WNOHANG) == pid)
        pid = -1;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Server() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // SIGTERM and wait.
  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  std::string log() const { return slurp(dir / "log"); }
  double rss_mb() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
  }
};

int connect_to(int port, const char* source = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (source) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One whole answer (headers and a Content-Length body) within `timeout_ms`: its status, or 0.
int read_answer(int fd, double timeout_ms, std::string* body = nullptr) {
  std::string in;
  const auto start = Clock::now();
  std::size_t need = std::string::npos;
  int status = 0;
  for (;;) {
    if (need == std::string::npos) {
      const auto end = in.find("\r\n\r\n");
      if (end != std::string::npos) {
        status = std::atoi(in.c_str() + 9);
        std::size_t length = 0;
        const auto cl = in.find("Content-Length: ");
        if (cl != std::string::npos && cl < end) length = std::stoul(in.substr(cl + 16));
        need = end + 4 + length;
      }
    }
    if (need != std::string::npos && in.size() >= need) {
      if (body) *body = in.substr(in.find("\r\n\r\n") + 4);
      return status;
    }
    const double left = timeout_ms - ms_since(start);
    if (left <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left) + 1) <= 0) return 0;
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    in.append(buf, static_cast<std::size_t>(n));
  }
}

constexpr const char* k_board = "GET /api/v1/top HTTP/1.1\r\nHost: bench\r\n\r\n";

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Attackers that keep `count` connections each doing `step` once a second, reconnecting when
// the server closes one.
struct SlowAttack {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  std::atomic<long> reconnects{0};

  void start(int port, int count, std::string opening, std::string step) {
    threads.emplace_back([this, port, count, opening, step] {
      std::vector<int> fds(static_cast<std::size_t>(count), -1);
      while (!stop) {
        for (int& fd : fds) {
          if (fd < 0) {
            fd = connect_to(port);
            if (fd >= 0 && !send_all(fd, opening)) {
              ::close(fd);
              fd = -1;
            }
            ++reconnects;
          } else if (!send_all(fd, step)) {
            ::close(fd);
            fd = -1;
          }
        }
        for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      for (int fd : fds)
        if (fd >= 0) ::close(fd);
    });
  }
  ~SlowAttack() {
    stop = true;
    for (auto& t : threads) t.join();
  }
};

void probe_boards(int port, double seconds, const char* prefix) {
  std::vector<double> times;
  int failures = 0;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    const auto t = Clock::now();
    const int fd = connect_to(port);
    const int status = fd >= 0 && send_all(fd, k_board) ? read_answer(fd, 10000) : 0;
    if (fd >= 0) ::close(fd);
    if (status == 200)
      times.push_back(ms_since(t));
    else
      ++failures;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("%s_probes=%zu\n%s_p50_ms=%.2f\n%s_p99_ms=%.2f\n%s_max_ms=%.2f\n%s_failures=%d\n", prefix, times.size(),
              prefix, percentile(times, 0.5), prefix, percentile(times, 0.99), prefix,
              times.empty() ? -1 : *std::max_element(times.begin(), times.end()), prefix, failures);
}

void slow(const Server& s, int slowloris, int slow_bodies, double seconds) {
  SlowAttack attack;
  attack.start(s.port, slowloris, "GET /api/v1/top HTTP/1.1\r\nHost: bench\r\n", "X-Slow: 1\r\n");
  attack.start(s.port, slow_bodies,
               "POST /api/v1/players HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\n"
               "Content-Length: 100000\r\n\r\n",
               " ");
  std::this_thread::sleep_for(std::chrono::seconds(2));  // all connected and trickling
  probe_boards(s.port, seconds, "probe");
  std::printf("slow_reconnects=%ld\n", attack.reconnects.load());
}

void idle(const Server& s, int count) {
  const double before = s.rss_mb();
  std::vector<int> fds;
  int answered = 0;
  for (int i = 0; i < count; ++i) {
    const int fd = connect_to(s.port);
    if (fd < 0) break;
    fds.push_back(fd);
    // A request each, answered or not: the old server answers only as many as it has threads.
    send_all(fd, k_board);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (int fd : fds) answered += read_answer(fd, 1) == 200;
  int held = 0;
  for (int fd : fds) {
    pollfd p{fd, POLLIN, 0};
    char c;
    held += ::poll(&p, 1, 0) == 0 || ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }
  const double during = s.rss_mb();
  const auto t = Clock::now();
  const int fd = connect_to(s.port);
  const int status = fd >= 0 && send_all(fd, k_board) ? read_answer(fd, 30000) : 0;
  const double took = ms_since(t);
  if (fd >= 0) ::close(fd);
  std::printf(
      "idle_connections=%zu\nidle_answered_at_once=%d\nidle_held=%d\nrss_before_mb=%.1f\nrss_idle_mb=%.1f\n"
      "new_request_status=%d\nnew_request_ms=%.1f\n",
      fds.size(), answered, held, before, during, status, took);
  for (int f : fds) ::close(f);
}

void keepalive(const Server& s) {
  const int fd = connect_to(s.port);
  std::vector<double> times;
  for (int i = 0; i < 500 && fd >= 0; ++i) {
    const auto t = Clock::now();
    if (!send_all(fd, k_board) || read_answer(fd, 5000) != 200) break;
    times.push_back(ms_since(t));
  }
  if (fd >= 0) ::close(fd);
  std::printf("keepalive_requests=%zu\nkeepalive_p50_ms=%.2f\nkeepalive_p99_ms=%.2f\n", times.size(),
              percentile(times, 0.5), percentile(times, 0.99));
}

void headers(const Server& s) {
  const double before = s.rss_mb();
  std::atomic<double> peak{before};
  std::vector<std::thread> senders;
  std::atomic<long> sent_total{0};
  const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
  for (int c = 0; c < 32; ++c)
    senders.emplace_back([&] {
      const int fd = connect_to(s.port);
      if (fd < 0) return;
      timeval tv{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      std::string lines;
      while (lines.size() < 64 * 1024) lines += line;
      bool sent_ok = send_all(fd, "GET /api/v1/top HTTP/1.1\r\nHost: bench\r\n");
      for (long sent = 0; sent_ok && sent < 32L * 1024 * 1024; sent += static_cast<long>(lines.size())) {
        sent_ok = send_all(fd, lines);
        if (sent_ok) sent_total += static_cast<long>(lines.size());
      }
      const double r = s.rss_mb();
      double p = peak.load();
      while (r > p && !peak.compare_exchange_weak(p, r)) {
      }
      ::close(fd);
    });
  for (auto& t : senders) t.join();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::printf("headers_sent_mb=%.1f\nrss_before_mb=%.1f\nrss_peak_mb=%.1f\nrss_after_mb=%.1f\n",
              static_cast<double>(sent_total) / (1024.0 * 1024.0), before, peak.load(), s.rss_mb());
}

std::string new_key(int port) {
  const int fd = connect_to(port);
  std::string body;
  send_all(fd, "POST /api/v1/players HTTP/1.1\r\nHost: bench\r\nContent-Length: 0\r\n\r\n");
  read_answer(fd, 5000, &body);
  ::close(fd);
  const auto at = body.find("\"key\":\"");
  return at == std::string::npos ? "" : body.substr(at + 7, 64);
}

void chunked(const Server& s) {
  const std::string key = new_key(s.port);
  for (const long mb : {5L, 300L}) {
    const int fd = connect_to(s.port);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    send_all(fd, "POST /api/v1/runs HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + key +
                     "\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "10000\r\n" + std::string(65536, 'x') + "\r\n";
    double peak = s.rss_mb();
    for (long sent = 0; sent < mb * 1024 * 1024; sent += 65536) {
      if (!send_all(fd, chunk)) break;
      if (sent % (8L << 20) == 0) peak = std::max(peak, s.rss_mb());
    }
    send_all(fd, "0\r\n\r\n");
    const int status = read_answer(fd, 30000);
    peak = std::max(peak, s.rss_mb());
    ::close(fd);
    std::printf("chunked_%ldmb_status=%d\nchunked_%ldmb_rss_peak_mb=%.1f\n", mb, status, mb, peak);
  }
}

// One request on a fresh connection (from `source`): the answer's status within `timeout_ms`.
int ask(int port, const std::string& bytes, double timeout_ms = 15000, std::string* body = nullptr,
        const char* source = nullptr) {
  const int fd = connect_to(port, source);
  if (fd < 0) return 0;
  const int status = send_all(fd, bytes) ? read_answer(fd, timeout_ms, body) : 0;
  ::close(fd);
  return status;
}

std::string post(const std::string& path, const std::string& key, const std::string& body,
                 const std::string& scheme = "Bearer") {
  return "POST " + path + " HTTP/1.1\r\nHost: bench\r\nAuthorization: " + scheme + " " + key +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// The findings about the protocol, each one line: what the server answered.
void protocol(const std::string& exe, const std::vector<std::string>& serve_args, const std::string& damaged_text) {
  Server s(exe, serve_args);
  // Three requests in one write.
  {
    const int fd = connect_to(s.port);
    send_all(fd, std::string(k_board) + k_board + k_board);
    int answers = 0;
    while (answers < 3 && read_answer(fd, 2000) == 200) ++answers;
    ::close(fd);
    std::printf("pipelined_answers_of_3=%d\n", answers);
  }
  std::printf(
      "two_lengths_status=%d\n",
      ask(s.port, "POST /api/v1/players HTTP/1.1\r\nHost: b\r\nContent-Length: 0\r\nContent-Length: 2\r\n\r\n{}"));
  std::printf("length_and_chunked_status=%d\n", ask(s.port,
                                                    "POST /api/v1/players HTTP/1.1\r\nHost: b\r\nContent-Length: 5\r\n"
                                                    "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"));
  {
    const auto t = Clock::now();
    const int status = ask(s.port, "POST /api/v1/players HTTP/1.1\r\nHost: b\r\n\r\n");
    std::printf("post_without_body_status=%d\npost_without_body_ms=%.0f\n", status, ms_since(t));
  }
  const std::string key = new_key(s.port);
  std::printf("lowercase_bearer_status=%d\n",
              ask(s.port, "GET /api/v1/players/me HTTP/1.1\r\nHost: b\r\nAuthorization: bearer " + key + "\r\n\r\n"));
  {
    std::string body;
    const int status = ask(s.port, post("/api/v1/runs", key, damaged_text), 15000, &body);
    std::printf("damaged_utf8_replay_status=%d\ndamaged_utf8_replay_answer_is_utf8=%d\n", status, valid_utf8(body));
  }
  // A path that would start a forged log line and send a terminal escape.
  ask(s.port, "GET /api/v1/x%0a1.2.3.4%20GET%20/forged%1b[2J HTTP/1.1\r\nHost: b\r\n\r\n");
  // Players from 50 addresses of one /24.
  int made = 0;
  for (int host = 2; host < 52; ++host) {
    const std::string source = "127.0.0." + std::to_string(host);
    for (int i = 0; i < 10; ++i)
      made += ask(s.port, "POST /api/v1/players HTTP/1.1\r\nHost: b\r\nContent-Length: 0\r\n\r\n", 5000, nullptr,
                  source.c_str()) == 201;
  }
  std::printf("players_from_50_addresses_of_one_24=%d\n", made);
  s.stop();
  const std::string log = s.log();
  std::printf("log_has_escape_byte=%d\nlog_has_forged_line=%d\n", log.find('\x1b') != std::string::npos,
              log.find("\n1.2.3.4 GET /forged") != std::string::npos);

  // A refusal spends nothing: a key refused by its address keeps its own run for elsewhere.
  Server r(exe, {"--submissions-per-minute", "0.05", "--submission-burst", "1"});
  std::vector<std::string> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(new_key(r.port));
  for (int k = 0; k < 3; ++k) ask(r.port, post("/api/v1/runs", keys[k], "junk"), 5000, nullptr, "127.0.0.60");
  const int refused = ask(r.port, post("/api/v1/runs", keys[3], "junk"), 5000, nullptr, "127.0.0.60");
  const int elsewhere = ask(r.port, post("/api/v1/runs", keys[3], "junk"), 5000, nullptr, "127.0.0.61");
  std::printf("refused_by_address_status=%d\nsame_key_elsewhere_status=%d\n", refused, elsewhere);

  // A second server on a port in use, and IPv6 loopback.
  {
    Server second(exe, serve_args, "127.0.0.1:" + std::to_string(r.port));
    std::printf("second_server_on_a_taken_port_started=%d\n", second.port != 0);
    if (second.port == 0) std::printf("second_server_said=%s", second.log().c_str());
  }
  Server v6(exe, serve_args, "[::1]:0");
  std::printf("ipv6_loopback_listens=%d\n", v6.port != 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = TAPDRIFT_EXE;
  std::string golden = "tests/replays/level1.tdr";
  std::vector<std::string> scenarios, serve_args;
  int slowloris = 300, slow_bodies = 300, idle_count = 10000;
  double seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--exe")
      exe = v;
    else if (a == "--scenario")
      scenarios.push_back(v);
    else if (a == "--slowloris")
      slowloris = std::stoi(v);
    else if (a == "--slow-bodies")
      slow_bodies = std::stoi(v);
    else if (a == "--seconds")
      seconds = std::stod(v);
    else if (a == "--idle")
      idle_count = std::stoi(v);
    else if (a == "--serve-arg")
      serve_args.push_back(v);
    else if (a == "--golden")
      golden = v;
    else {
      std::fprintf(stderr, "bench_server_http_attacks: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (scenarios.empty()) scenarios = {"keepalive", "slow", "idle", "headers", "chunked", "protocol"};
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  for (const std::string& name : scenarios) {
    if (name == "protocol") {
      // A text replay with bytes that are not UTF-8 where the reader quotes its line.
      replay::ParseResult parsed = replay::parse_replay(slurp(golden));
      if (parsed.error != replay::ParseError::none) {
        std::fprintf(stderr, "bench_server_http_attacks: cannot read %s (run from the source folder)\n",
                     golden.c_str());
        return 1;
      }
      std::string text = replay::encode_text(parsed.replay);
      text.insert(text.find('\n') + 1, "\xff\xfe\xc3 ");
      std::printf("scenario=protocol\n");
      protocol(exe, serve_args, text);
      continue;
    }
    // A fresh server for each, so one's leftovers do not weigh on the next.
    Server s(exe, serve_args);
    if (s.port == 0) {
      std::fprintf(stderr, "bench_server_http_attacks: %s serve did not start\n", exe.c_str());
      return 1;
    }
    std::printf("scenario=%s\n", name.c_str());
    std::fflush(stdout);
    if (name == "slow")
      slow(s, slowloris, slow_bodies, seconds);
    else if (name == "idle")
      idle(s, idle_count);
    else if (name == "keepalive")
      keepalive(s);
    else if (name == "headers")
      headers(s);
    else if (name == "chunked")
      chunked(s);
    std::fflush(stdout);
  }
  return 0;
}
