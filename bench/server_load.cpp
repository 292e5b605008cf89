// Load on the leaderboard server: `tapdrift serve` on loopback (a fresh SQLite database in a
// temporary folder, --db URL, or a throwaway PostgreSQL with --postgresql), driven by concurrent
// clients for a bounded time and a bounded number of requests. With --servers N, N servers share
// the database (PostgreSQL only), each with its own verifier workers, and client c talks to server
// c mod N, as a load balancer would spread them; each server leads a session of its own
// (server_processes.h says why). Each client, in turn: submits one of the genuine replays
// recorded for the run (every one once across all clients, then its own again, which must answer
// the same run), submits a forgery of one (its claimed score raised, checksum and all), reads a
// level's board and reads its own standing. A genuine replay answered 503 (the verifier
// pool full) is put back for a later turn, and counted as such: no request is sent again unseen.
// At the end every genuine run the server accepted is fetched back and compared byte for byte.
//
//   bench_server_load [--clients 50] [--seconds 60] [--max-requests 200000] [--replays 120]
//                     [--verify-workers N] [--servers 1] [--db postgresql://... | --postgresql]
//                     [--tapdrift PATH]
//
// --tapdrift drives another build of the game (an older commit's, to compare) instead of the one
// beside this program. --postgresql makes a cluster of Debian's postgresql 15 in the temporary
// folder for the run (as the user "nobody" when run as root).
//
// Prints NAME=VALUE lines: the load average before and after, requests, requests_per_second,
// p50_ms, p99_ms (all requests), the same for submissions and for board reads; every answer by
// what was asked and its status (`answers=genuine 201 x57`); busy_answers (503), put_back
// (genuine replays sent again after a 503); verified_runs (answers that needed a verification: a
// genuine run stored, a forgery refused), verified_runs_per_second, server_cpu_seconds (the
// servers and their verifier workers) and verified_runs_per_second_per_core (verified runs per CPU
// second of those), database_cpu_seconds (with --postgresql: the cluster's processes); then
// accepted_forgeries and lost_submissions, which must both be 0 (exit 1 otherwise). Loopback
// only, always.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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
#include <sstream>
#include <thread>
#include <vector>

#include "replay/replay.h"
#include "server_processes.h"

extern char** environ;

namespace {

using bench_server::slurp;
using bench_server::spawn;

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Genuine replays: lost runs of as many seeds (different tracks, different bytes), a few
// recorded at a time.
std::vector<std::string> record_replays(const std::string& exe, const std::filesystem::path& dir, int count) {
  std::vector<std::string> out(count);
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 6; ++w)
    workers.emplace_back([&] {
      for (int i; (i = next++) < count;) {
        const auto base = dir / ("seed" + std::to_string(i + 1));
        std::ofstream(base.string() + ".sim")
            << "record " << base.string() << ".tdrp\nlaunch\nseconds 1.5\npress Menu_Ui.StartGame\n"
            << "until Player.enabled == false within 3000\nseconds 0.5\n";
        const pid_t pid = spawn({exe, "sim", "--seed", std::to_string(i + 1), "--data-dir", base.string() + "_data",
                                 base.string() + ".sim"},
                                "/dev/null", "/dev/null");
        int status = 0;
        waitpid(pid, &status, 0);
        out[i] = slurp(base.string() + ".tdrp");
      }
    });
  for (auto& t : workers) t.join();
  std::erase_if(out, [](const std::string& s) { return s.empty(); });
  return out;
}

struct Stats {
  std::mutex mutex;
  std::vector<double> all_ms, submit_ms, read_ms;
  long busy = 0, put_back = 0, verified = 0, accepted_forgeries = 0, lost = 0, errors = 0;
  std::map<std::string, long> error_kinds;  // "what status" -> count, for the report
  std::map<std::string, long> answers;      // every answer: "what status" -> count
  void answer(const char* what, const httplib::Result& res) {
    ++answers[std::string(what) + " " + (res ? std::to_string(res->status) : httplib::to_string(res.error()))];
    if (res && res->status == 503) ++busy;
  }
  void error(const char* what, const httplib::Result& res) {
    ++errors;
    ++error_kinds[std::string(what) + " " + (res ? std::to_string(res->status) : httplib::to_string(res.error()))];
  }
  std::vector<std::pair<long, std::string>> accepted;  // run id, bytes
};

// The machine's load average over 1, 5 and 15 minutes, as uptime prints it.
std::string load_average() {
  std::string text = slurp("/proc/loadavg");
  std::istringstream in(text);
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 50, seconds = 60, replays = 120, verify_workers = 0, servers = 1;
  long max_requests = 200000;
  bool throwaway_postgresql = false;
  std::string db, exe = TAPDRIFT_EXE;
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--postgresql") {
      throwaway_postgresql = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "bench_server_load: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string v = argv[i + 1];
    if (a == "--clients")
      clients = std::max(1, std::stoi(v));
    else if (a == "--seconds")
      seconds = std::max(1, std::stoi(v));
    else if (a == "--max-requests")
      max_requests = std::max(1L, std::stol(v));
    else if (a == "--replays")
      replays = std::max(1, std::stoi(v));
    else if (a == "--db")
      db = v;
    else if (a == "--tapdrift")
      exe = v;
    else if (a == "--verify-workers")
      verify_workers = std::max(1, std::stoi(v));
    else if (a == "--servers")
      servers = std::max(1, std::stoi(v));
    else {
      std::fprintf(stderr, "bench_server_load: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  char pattern[] = "/tmp/tapdrift_load_XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::filesystem::path dir = pattern;
  std::unique_ptr<bench_server::ThrowawayPostgresql> postgresql;
  if (throwaway_postgresql) {
    postgresql = std::make_unique<bench_server::ThrowawayPostgresql>(dir);
    if (postgresql->url.empty()) {
      std::fprintf(stderr, "bench_server_load: PostgreSQL did not start: %s\n", slurp(dir / "pg.log").c_str());
      return 2;
    }
    db = postgresql->url;
  }
  if (servers > 1 && !db.starts_with("postgres")) {
    std::fprintf(stderr, "bench_server_load: --servers above 1 needs PostgreSQL (--db or --postgresql)\n");
    return 2;
  }
  const std::string load_before = load_average();

  const std::vector<std::string> genuine = record_replays(exe, dir, replays);
  if (genuine.empty()) {
    std::fprintf(stderr, "bench_server_load: no replay was recorded\n");
    return 2;
  }
  std::vector<std::string> forged;
  for (const std::string& g : genuine) {
    replay::ParseResult p = replay::parse_replay(g);
    p.replay.claim.score += 1000;
    forged.push_back(replay::encode_binary(p.replay));
  }

  std::vector<std::string> serve_args = {
      exe,   "serve", "--listen", "127.0.0.1:0", "--submissions-per-minute", "1000000", "--new-players-per-minute",
      "1000"};
  if (verify_workers > 0) serve_args.insert(serve_args.end(), {"--verify-workers", std::to_string(verify_workers)});
  if (db.empty())
    serve_args.insert(serve_args.end(), {"--data-dir", (dir / "data").string()});
  else
    serve_args.insert(serve_args.end(), {"--db", db});
  // The CPU time of the servers and of the workers they wait for, counted once they have exited.
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  const double database_cpu_before = postgresql ? postgresql->cpu_seconds() : 0;
  std::vector<pid_t> pids;
  std::vector<int> ports;
  auto stop_servers = [&] {
    for (const pid_t pid : pids) kill(pid, SIGTERM);
    for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
  };
  for (int s = 0; s < servers; ++s) {
    const std::string out = (dir / ("serve" + std::to_string(s) + ".out")).string(),
                      log = (dir / ("serve" + std::to_string(s) + ".log")).string();
    pids.push_back(spawn(serve_args, out, log, true));
    int port = 0;
    for (int i = 0; i < 200 && port == 0; ++i) {
      const std::string text = slurp(out);
      const auto at = text.find("127.0.0.1:");
      if (at != std::string::npos && text.find('\n', at) != std::string::npos)
        port = std::stoi(text.substr(at + 10));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (port == 0) {
      std::fprintf(stderr, "bench_server_load: a server did not start: %s\n", slurp(log).c_str());
      stop_servers();
      return 2;
    }
    ports.push_back(port);
  }

  Stats stats;
  std::atomic<std::size_t> next_genuine{0};
  std::vector<std::size_t> put_back;  // genuine replays answered busy, for another turn (under stats.mutex)
  std::atomic<long> requests{0};
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      httplib::Client http("127.0.0.1", ports[static_cast<std::size_t>(c) % ports.size()]);
      http.set_read_timeout(120, 0);
      auto r = http.Post("/api/v1/players", "", "application/json");
      {
        std::lock_guard lock(stats.mutex);
        stats.answer("new player", r);
        if (!r || r->status != 201) {
          stats.error("new player", r);
          return;
        }
      }
      const httplib::Headers auth = {{"Authorization", "Bearer " + json::parse(r->body)["key"].get<std::string>()}};
      std::vector<double> all, submits, reads;
      std::string own;  // a genuine replay this client had accepted
      long own_id = 0;
      for (int step = 0; Clock::now() < end && requests++ < max_requests; ++step) {
        auto t0 = Clock::now();
        // Each request's own time.
        auto timed = [&](bool submit) {
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          all.push_back(ms);
          (submit ? submits : reads).push_back(ms);
          t0 = Clock::now();
        };
        switch (step % 4) {
          case 0: {  // a genuine run: a new one (or one put back) while any is left, else this client's own again
            std::size_t i = genuine.size();
            {
              std::lock_guard lock(stats.mutex);
              if (!put_back.empty()) {
                i = put_back.back();
                put_back.pop_back();
              }
            }
            if (i == genuine.size()) i = next_genuine++;
            const bool fresh = i < genuine.size();
            const std::string& bytes = fresh ? genuine[i] : own;
            if (bytes.empty()) break;
            auto res = http.Post("/api/v1/runs", auth, bytes, "application/octet-stream");
            timed(true);
            std::lock_guard lock(stats.mutex);
            stats.answer(fresh ? "genuine" : "again", res);
            if (res && res->status == 503) {
              if (fresh) {
                put_back.push_back(i);
                ++stats.put_back;
              }
              break;
            }
            const bool ok = res && (res->status == (fresh ? 201 : 200));
            if (!ok) {
              ++stats.lost;
              stats.error("genuine", res);
            } else {
              const long id = json::parse(res->body)["id"].get<long>();
              if (fresh) {
                ++stats.verified;
                stats.accepted.emplace_back(id, bytes);
                own = bytes;
                own_id = id;
              } else if (id != own_id) {
                ++stats.lost;  // the same bytes must name the same run
              }
            }
            break;
          }
          case 1: {  // a forgery: must never be accepted
            const std::string& bytes = forged[(static_cast<std::size_t>(c) * 7 + step) % forged.size()];
            auto res = http.Post("/api/v1/runs", auth, bytes, "application/octet-stream");
            timed(true);
            std::lock_guard lock(stats.mutex);
            stats.answer("forgery", res);
            if (res && res->status == 503) break;  // counted busy, and not sent again
            if (res && res->status / 100 == 2) ++stats.accepted_forgeries;
            if (res && res->status == 422) ++stats.verified;
            if (!res || res->status != 422) stats.error("forgery", res);
            break;
          }
          case 2: {
            auto res = http.Get("/api/v1/levels/1/top");
            timed(false);
            std::lock_guard lock(stats.mutex);
            stats.answer("board", res);
            if (!res || res->status != 200) stats.error("board", res);
            break;
          }
          case 3: {
            auto res = http.Get("/api/v1/players/me", auth);
            timed(false);
            std::lock_guard lock(stats.mutex);
            stats.answer("standing", res);
            if (!res || res->status != 200) stats.error("standing", res);
            break;
          }
        }
      }
      std::lock_guard lock(stats.mutex);
      stats.all_ms.insert(stats.all_ms.end(), all.begin(), all.end());
      stats.submit_ms.insert(stats.submit_ms.end(), submits.begin(), submits.end());
      stats.read_ms.insert(stats.read_ms.end(), reads.begin(), reads.end());
    });
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  // Every accepted run is still there, byte for byte.
  httplib::Client http("127.0.0.1", ports[0]);
  for (const auto& [id, bytes] : stats.accepted) {
    auto res = http.Get(("/api/v1/runs/" + std::to_string(id)).c_str());
    if (!res || res->status != 200 || res->body != bytes) ++stats.lost;
  }
  stop_servers();
  const std::string load_after = load_average();
  // The database's sessions end as the servers' connections close.
  if (postgresql) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double database_cpu = postgresql ? postgresql->cpu_seconds() - database_cpu_before : 0;
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  auto seconds_of = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  const double server_cpu = seconds_of(after.ru_utime) + seconds_of(after.ru_stime) - seconds_of(before.ru_utime) -
                            seconds_of(before.ru_stime);
  // Kept when something went wrong, for its server log.
  const bool clean = stats.accepted_forgeries == 0 && stats.lost == 0 && stats.errors == 0;
  std::error_code ec;
  if (!clean) std::fprintf(stderr, "bench_server_load: the servers' logs are in %s/serve*.log\n", dir.c_str());
  postgresql.reset();
  if (clean) std::filesystem::remove_all(dir, ec);

  std::printf("load_average_before=%s\nload_average_after=%s\n", load_before.c_str(), load_after.c_str());
  std::printf("servers=%d\nverify_workers_per_server=%s\n", servers,
              verify_workers > 0 ? std::to_string(verify_workers).c_str() : "default");
  std::printf("clients=%d\nseconds=%.1f\nrequests=%zu\nrequests_per_second=%.0f\n", clients, elapsed,
              stats.all_ms.size(), static_cast<double>(stats.all_ms.size()) / elapsed);
  std::printf("p50_ms=%.2f\np99_ms=%.2f\n", percentile(stats.all_ms, 0.50), percentile(stats.all_ms, 0.99));
  std::printf("submissions=%zu\nsubmit_p50_ms=%.2f\nsubmit_p99_ms=%.2f\n", stats.submit_ms.size(),
              percentile(stats.submit_ms, 0.50), percentile(stats.submit_ms, 0.99));
  std::printf("reads=%zu\nread_p50_ms=%.2f\nread_p99_ms=%.2f\n", stats.read_ms.size(), percentile(stats.read_ms, 0.50),
              percentile(stats.read_ms, 0.99));
  for (const auto& [what, n] : stats.answers) std::printf("answers=%s x%ld\n", what.c_str(), n);
  std::printf("genuine_replays=%zu\naccepted_runs=%zu\nbusy_answers=%ld\nput_back=%ld\nerrors=%ld\n", genuine.size(),
              stats.accepted.size(), stats.busy, stats.put_back, stats.errors);
  std::printf("verified_runs=%ld\nverified_runs_per_second=%.1f\nserver_cpu_seconds=%.2f\n", stats.verified,
              static_cast<double>(stats.verified) / elapsed, server_cpu);
  std::printf("verified_runs_per_second_per_core=%.1f\n",
              server_cpu > 0 ? static_cast<double>(stats.verified) / server_cpu : 0.0);
  // Only for the cluster this bench made (--postgresql).
  if (throwaway_postgresql) std::printf("database_cpu_seconds=%.2f\n", database_cpu);
  for (const auto& [what, n] : stats.error_kinds) std::printf("error=%s x%ld\n", what.c_str(), n);
  std::printf("accepted_forgeries=%ld\nlost_submissions=%ld\n", stats.accepted_forgeries, stats.lost);
  return clean ? 0 : 1;
}
