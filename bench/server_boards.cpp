// Boards of a big leaderboard: a database filled straight in its tables (200,000 players and
// 1,000,000 runs by default, as a server of the third schema version left them), then
// `tapdrift serve` on it (which takes whatever migrations it has), measured over keep-alive
// HTTP on loopback in two phases:
//   1. latency: reader clients ask for level boards, the overall board and players' standings
//      while a submitter sends genuine runs all along (finished runs on tickets, which move the
//      boards, and lost runs); p50 and p99 of each kind of read;
//   2. throughput: more reader clients ask for boards only, as fast as they are answered; board
//      reads a second.
//
//   bench_server_boards [--players 200000] [--runs 1000000] [--seconds 10] [--clients 8]
//                       [--throughput-clients 16] [--postgresql] [--tapdrift PATH]
//
// --postgresql fills and serves a throwaway PostgreSQL cluster (Debian's postgresql 15, made
// with initdb in a temporary folder; as "nobody" when run as root) instead of a SQLite file.
// --tapdrift serves with another build (an older commit's, to compare) instead of the one beside
// this program. Prints NAME=VALUE lines: fill_seconds, serve_start_seconds (the migrations
// included), then for each kind of read (level_board, overall_board, standing, and healthz from
// one more client, for the floor of the tail on this machine) its count, p50_ms and p99_ms, submissions and their
// answers, board_reads_per_second, healthz_reads_per_second (the same clients on a route without the database) and
// errors. Exit 1 when a read failed. Loopback only, always.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "server/player_key.h"
#include "server/sql.h"
#include "server_processes.h"

namespace {

using bench_server::slurp;
using bench_server::spawn;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

int run_and_wait(std::vector<std::string> argv) {
  const pid_t pid = spawn(std::move(argv), "/dev/null", "/dev/null");
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// A throwaway PostgreSQL cluster on a free loopback port, stopped at destruction.
class PgCluster {
 public:
  explicit PgCluster(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
        throw std::runtime_error("cannot hand the cluster's folder to nobody");
    }
    if (run_and_wait(as_unprivileged({k_bin + "/initdb", "-D", (dir_ / "data").string(), "-U", "tapdrift",
                                      "--auth=trust", "-E", "UTF8", "--no-sync"})) != 0)
      throw std::runtime_error("initdb failed");
    port_ = free_port();
    const std::string options = "-p " + std::to_string(port_) + " -k " + dir_.string() +
                                " -c listen_addresses=127.0.0.1 -c max_connections=100 -c shared_buffers=256MB";
    if (run_and_wait(as_unprivileged({k_bin + "/pg_ctl", "-D", (dir_ / "data").string(), "-l", (dir_ / "log").string(),
                                      "-o", options, "-w", "start"})) != 0)
      throw std::runtime_error("pg_ctl start failed: " + slurp(dir_ / "log"));
  }
  ~PgCluster() {
    run_and_wait(as_unprivileged({k_bin + "/pg_ctl", "-D", (dir_ / "data").string(), "-m", "fast", "-w", "stop"}));
  }
  std::string url() const { return "postgresql://tapdrift@127.0.0.1:" + std::to_string(port_) + "/postgres"; }

 private:
  inline static const std::string k_bin = "/usr/lib/postgresql/15/bin";
  static std::vector<std::string> as_unprivileged(std::vector<std::string> argv) {
    if (geteuid() != 0) return argv;
    std::vector<std::string> out = {"/usr/sbin/runuser", "-u", "nobody", "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
  }
  std::filesystem::path dir_;
  int port_ = 0;
};

// A valid key of its own for each bench player.
std::string player_key(int i) {
  return server::sha256_hex("bench-key-" + std::to_string(i)).substr(0, server::k_key_hex_length);
}

// Players with keys the bench knows (player_key(i)), then runs made inside the
// database: a player at random, a level that is low more often than high, a score from a few
// hundred values (so places are shared widely), four in five finished. Then each player's best
// of each level, as the third schema version keeps them.
void fill(server::SqlPool& pool, int players, int runs) {
  pool.with_connection([&](server::SqlConnection& c) {
    const bool pg = c.dialect() == server::Dialect::postgresql;
    c.begin_write();
    server::migrate_schema(c, 3);
    constexpr int k_batch = 500;
    for (int first = 1; first <= players; first += k_batch) {
      std::string sql = "INSERT INTO players (key_hash, name) VALUES ";
      std::vector<server::SqlParam> params;
      for (int i = first; i < std::min(players + 1, first + k_batch); ++i) {
        if (i > first) sql += ", ";
        params.emplace_back(server::sha256_hex(player_key(i)));
        params.emplace_back("Bench " + std::to_string(i));
        sql += "($" + std::to_string(params.size() - 1) + ", $" + std::to_string(params.size()) + ")";
      }
      c.query(sql, params);
    }
    const std::string rnd = pg ? "floor(random() * 2147483647)::BIGINT" : "abs(random() % 2147483647)";
    const std::string low = pg ? "LEAST" : "MIN";
    const std::string series = pg ? "generate_series(1, " + std::to_string(runs) + ") AS n(i)"
                                  : "(WITH RECURSIVE s(i) AS (VALUES (1) UNION ALL SELECT i + 1 FROM s WHERE i < " +
                                        std::to_string(runs) + ") SELECT i FROM s) AS n";
    c.exec_script(
        "INSERT INTO runs (player_id, replay_hash, replay, level, score, outcome, frames, game_time,"
        " sim_version, run_identity, ranked) SELECT 1 + " +
        rnd + " % " + std::to_string(players) + ", 'bench-' || i, " + (pg ? "'\\x00'::BYTEA" : "X'00'") +
        ", lv, 10 * lv + " + rnd + " % 300, CASE WHEN " + rnd +
        " % 5 = 0 THEN 'lost' ELSE 'finished' END, 600, 10.0, 1," + " 'bench-' || i, 1 FROM (SELECT i, 1 + " + low +
        "(" + rnd + " % 10, " + rnd + " % 10) AS lv FROM " + series + ") AS r");
    c.exec_script(
        "INSERT INTO best (player_id, level, score, run_id) SELECT player_id, level, score, id FROM"
        " (SELECT player_id, level, score, id, ROW_NUMBER() OVER (PARTITION BY player_id, level"
        " ORDER BY score DESC, id) AS n FROM runs WHERE ranked = 1 AND outcome = 'finished') AS b WHERE n = 1");
    c.commit();
    if (pg) c.exec_script("ANALYZE");
  });
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Replays of `script` recorded with `tapdrift sim`, one a seed, a few at a time.
std::vector<std::string> record(const std::string& exe, const std::filesystem::path& dir,
                                const std::vector<std::uint64_t>& seeds, const std::string& script,
                                const std::string& tag) {
  std::vector<std::string> out(seeds.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 6; ++w)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < seeds.size();) {
        const auto base = dir / (tag + std::to_string(i));
        std::ofstream(base.string() + ".sim") << "record " << base.string() << ".tdrp\n" << script;
        run_and_wait({exe, "sim", "--seed", std::to_string(seeds[i]), "--data-dir", base.string() + "_data",
                      base.string() + ".sim"});
        out[i] = slurp(base.string() + ".tdrp");
      }
    });
  for (auto& t : workers) t.join();
  std::erase_if(out, [](const std::string& s) { return s.empty(); });
  return out;
}

struct Reads {
  std::mutex mutex;
  std::map<std::string, std::vector<double>> ms;  // by kind
  long errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int players = 200000, runs = 1000000, seconds = 10, clients = 8, throughput_clients = 16;
  bool postgresql = false;
  std::string exe = TAPDRIFT_EXE;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--postgresql") {
      postgresql = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "bench_server_boards: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    if (a == "--players")
      players = std::max(10, std::stoi(v));
    else if (a == "--runs")
      runs = std::max(10, std::stoi(v));
    else if (a == "--seconds")
      seconds = std::max(1, std::stoi(v));
    else if (a == "--clients")
      clients = std::max(1, std::stoi(v));
    else if (a == "--throughput-clients")
      throughput_clients = std::max(1, std::stoi(v));
    else if (a == "--tapdrift")
      exe = v;
    else {
      std::fprintf(stderr, "bench_server_boards: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  char pattern[] = "/tmp/tapdrift_boards_XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::filesystem::path dir = pattern;
  std::unique_ptr<PgCluster> pg;
  std::string db;
  try {
    if (postgresql) {
      // The cluster's user (nobody, under root) passes through the bench's folder to its own.
      std::filesystem::permissions(dir, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
      pg = std::make_unique<PgCluster>(dir / "pg");
      db = pg->url();
    } else {
      db = "sqlite:" + (dir / "boards.sqlite").string();
    }
    const auto fill_start = Clock::now();
    auto pool =
        postgresql ? server::open_postgresql(db, 1, {.statement_seconds = 3600}) : server::open_sqlite(db.substr(7));
    fill(*pool, players, runs);
    std::printf("fill_seconds=%.1f\n", std::chrono::duration<double>(Clock::now() - fill_start).count());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_server_boards: %s\n", e.what());
    return 2;
  }

  // Lost runs of their own seeds, recorded while nothing else runs.
  std::vector<std::uint64_t> lost_seeds;
  for (std::uint64_t s = 1; s <= 24; ++s) lost_seeds.push_back(s);
  const std::vector<std::string> lost = record(
      exe, dir, lost_seeds,
      "launch\nseconds 1.5\npress Menu_Ui.StartGame\nuntil Player.enabled == false within 3000\nseconds 0.5\n", "lost");

  const auto serve_start = Clock::now();
  const pid_t server = spawn({exe, "serve", "--listen", "127.0.0.1:0", "--db", db, "--submissions-per-minute",
                              "1000000", "--new-players-per-minute", "1000"},
                             (dir / "serve.out").string(), (dir / "serve.log").string());
  int port = 0;
  while (port == 0 && Clock::now() - serve_start < std::chrono::minutes(10)) {
    const std::string out = slurp(dir / "serve.out");
    const auto at = out.find("127.0.0.1:");
    if (at != std::string::npos && out.find('\n', at) != std::string::npos)
      port = std::stoi(out.substr(at + 10));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (port == 0) {
    std::fprintf(stderr, "bench_server_boards: the server did not start: %s\n", slurp(dir / "serve.log").c_str());
    kill(server, SIGTERM);
    return 2;
  }
  std::printf("serve_start_seconds=%.2f\n", std::chrono::duration<double>(Clock::now() - serve_start).count());

  // Finished runs on tickets of bench players, their tickets then told they were issued an hour
  // ago (a run may only arrive its own game time after its ticket): each moves two boards.
  constexpr int k_finished = 24;
  std::vector<std::pair<std::string, std::string>> finished;  // key, replay
  {
    httplib::Client http("127.0.0.1", port);
    std::vector<std::uint64_t> seeds;
    std::vector<std::string> keys;
    for (int i = 0; i < k_finished; ++i) {
      const std::string key = player_key(1 + i * (players / k_finished));
      auto t = http.Post("/api/v1/tickets", {{"Authorization", "Bearer " + key}}, "", "text/plain");
      if (!t || t->status != 201) continue;
      seeds.push_back(json::parse(t->body)["seed"].get<std::uint64_t>());
      keys.push_back(key);
    }
    const std::vector<std::string> replays =
        record(exe, dir, seeds, "launch\nautoplay on\nuntil pref:cur_lvl_txt >= 2 within 20000\nautoplay off\n", "won");
    for (std::size_t i = 0; i < replays.size() && i < keys.size(); ++i) finished.emplace_back(keys[i], replays[i]);
    auto raw = postgresql ? server::open_postgresql(db, 1) : server::open_sqlite(db.substr(7));
    raw->with_connection([](server::SqlConnection& c) {
      c.query("UPDATE tickets SET issued_ms = issued_ms - 3600000 WHERE run_id IS NULL");
    });
  }

  // Phase 1: reads while runs are submitted.
  Reads reads;
  std::map<std::string, long> submitted;  // "kind status" -> count
  std::atomic<bool> reading{true};
  std::thread submitter([&] {
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_read_timeout(120, 0);
    // Spread over the phase, so that runs arrive all along it.
    const auto every = std::chrono::duration<double>(seconds) / static_cast<double>(finished.size() + lost.size() + 1);
    auto next_at = Clock::now();
    std::size_t next_finished = 0, next_lost = 0;
    for (int step = 0; reading; ++step) {
      std::this_thread::sleep_until(next_at);
      next_at += std::chrono::duration_cast<Clock::duration>(every);
      const bool won = step % 2 == 0 && next_finished < finished.size();
      if (!won && next_lost >= lost.size()) {
        if (next_finished >= finished.size()) break;
        continue;
      }
      const std::string key = won ? finished[next_finished].first : player_key(1 + step % players);
      const std::string& bytes = won ? finished[next_finished++].second : lost[next_lost++];
      auto res = http.Post("/api/v1/runs", {{"Authorization", "Bearer " + key}}, bytes, "application/octet-stream");
      const bool ranked = res && res->status == 201 && json::parse(res->body).value("ranked", false);
      ++submitted[std::string(won ? "finished " : "lost ") + (ranked ? "ranked " : "") +
                  (res ? std::to_string(res->status) : "none")];
    }
  });
  // mode 0: boards and standings; 1: boards only; 2: /healthz only (the transport's own ceiling).
  auto read_loop = [&](int c, int mode, std::atomic<long>* count, Clock::time_point end) {
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    std::mt19937 rng(static_cast<unsigned>(c) * 7919u + 1u);
    std::map<std::string, std::vector<double>> mine;
    long errors = 0;
    for (int step = 0; Clock::now() < end; ++step) {
      const int kind = mode == 2 ? 3 : mode == 1 ? step % 2 : step % 3;
      const auto t0 = Clock::now();
      const char* name = kind == 0 ? "level_board" : kind == 1 ? "overall_board" : kind == 2 ? "standing" : "healthz";
      const httplib::Result res = [&] {
        if (kind == 0) return http.Get("/api/v1/levels/" + std::to_string(1 + rng() % 5) + "/top");
        if (kind == 1) return http.Get("/api/v1/top");
        if (kind == 3) return http.Get("/healthz");
        const int player = 1 + static_cast<int>(rng() % static_cast<unsigned>(players));
        return http.Get("/api/v1/players/me", {{"Authorization", "Bearer " + player_key(player)}});
      }();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (!res || res->status != 200) {
        ++errors;
        continue;
      }
      if (count) ++*count;
      mine[name].push_back(ms);
    }
    std::lock_guard lock(reads.mutex);
    for (auto& [k, v] : mine) reads.ms[k].insert(reads.ms[k].end(), v.begin(), v.end());
    reads.errors += errors;
  };
  {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) threads.emplace_back(read_loop, c, 0, nullptr, end);
    // One more client on /healthz alongside: the tail the transport and this machine's load give
    // a request that touches no database.
    threads.emplace_back(read_loop, clients, 2, nullptr, end);
    for (auto& t : threads) t.join();
    reading = false;
    submitter.join();
  }
  for (const auto& [kind, ms] : reads.ms)
    std::printf("%s_reads=%zu\n%s_p50_ms=%.2f\n%s_p99_ms=%.2f\n", kind.c_str(), ms.size(), kind.c_str(),
                percentile(ms, 0.5), kind.c_str(), percentile(ms, 0.99));
  for (const auto& [what, n] : submitted) std::printf("submitted=%s x%ld\n", what.c_str(), n);

  // Phase 2: board reads only, as fast as they come; then the same for /healthz, which answers
  // without the database: what the transport itself allows on this machine now.
  const long errors_before = reads.errors;
  for (const int mode : {1, 2}) {
    std::atomic<long> answered{0};
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < throughput_clients; ++c) threads.emplace_back(read_loop, 1000 + c, mode, &answered, end);
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const char* what = mode == 1 ? "board" : "healthz";
    std::printf("%s_throughput_reads=%ld\n%s_reads_per_second=%.0f\n", what, answered.load(), what,
                static_cast<double>(answered.load()) / elapsed);
  }
  std::printf("throughput_clients=%d\n", throughput_clients);
  std::printf("errors=%ld\nthroughput_errors=%ld\n", errors_before, reads.errors - errors_before);

  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  pg.reset();
  const bool clean = reads.errors == 0;
  std::error_code ec;
  if (clean)
    std::filesystem::remove_all(dir, ec);
  else
    std::fprintf(stderr, "bench_server_boards: the server's log is in %s/serve.log\n", dir.c_str());
  return clean ? 0 : 1;
}
