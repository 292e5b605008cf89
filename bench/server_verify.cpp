// What a verification costs the server: one short replay (a lost first run, the golden loss.tdr
// unless --replay FILE) verified again and again, one at a time, three ways:
//   workers   the server's pool (server::Verifier) with one long-lived `tapdrift verify-worker`;
//   process   a fresh `tapdrift verify -` process for each replay, as the server once did;
//   inline    replay::verify_replay in this process (no process, pipe or filter: what the
//             worker's loop itself costs; run it under valgrind --tool=callgrind to count
//             instructions, at two --runs, and take the difference).
//
//   bench_server_verify [--mode workers|process|inline|all] [--runs 200] [--replay FILE]
//                       [--tapdrift PATH]
//
// Prints, per mode, MODE_runs, MODE_cpu_ms_per_run (CPU time of this program and the processes it
// waited for), MODE_wall_ms_per_run and MODE_runs_per_second_per_core (runs per CPU second).
// Every verification must answer match (exit 1 otherwise).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "replay/replay_run.h"
#include "server/verifier.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return s(self.ru_utime) + s(self.ru_stime) + s(children.ru_utime) + s(children.ru_stime);
}

// A fresh `tapdrift verify -` with the replay on its standard input: whether it matched.
bool verify_in_a_process(const std::string& exe, const std::string& replay) {
  int in[2];
  if (pipe(in) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {exe, "verify", "-"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  if (spawned) {
    std::size_t at = 0;
    while (at < replay.size()) {
      const ssize_t w = write(in[1], replay.data() + at, replay.size() - at);
      if (w <= 0) break;
      at += static_cast<std::size_t>(w);
    }
  }
  close(in[1]);
  int status = 0;
  if (!spawned || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "all", replay_file = std::string(TAPDRIFT_SOURCE_DIR) + "/tests/replays/loss.tdr",
              exe = TAPDRIFT_EXE;
  int runs = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--mode")
      mode = v;
    else if (a == "--runs")
      runs = std::max(1, std::stoi(v));
    else if (a == "--replay")
      replay_file = v;
    else if (a == "--tapdrift")
      exe = v;
    else {
      std::fprintf(stderr, "bench_server_verify: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::ifstream in(replay_file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string replay = bytes.str();
  if (replay.empty()) {
    std::fprintf(stderr, "bench_server_verify: cannot read %s\n", replay_file.c_str());
    return 2;
  }

  bool all_matched = true;
  auto measure = [&](const char* name, auto&& verify_once) {
    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    int matched = 0;
    verify_once(matched);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpu_seconds() - cpu0;
    if (matched != runs) all_matched = false;
    std::printf("%s_runs=%d\n%s_matched=%d\n%s_cpu_ms_per_run=%.2f\n%s_wall_ms_per_run=%.2f\n", name, runs, name,
                matched, name, 1000.0 * cpu / runs, name, 1000.0 * wall / runs);
    std::printf("%s_runs_per_second_per_core=%.1f\n", name, cpu > 0 ? runs / cpu : 0.0);
    std::fflush(stdout);
  };
  if (mode == "workers" || mode == "all")
    measure("workers", [&](int& matched) {
      server::VerifyLimits limits;
      limits.workers = 1;
      limits.memory_bytes = 0;
      // The pool is destroyed inside the measure, so its worker has exited and been counted.
      server::Verifier pool({exe, "verify-worker"}, limits);
      for (int i = 0; i < runs; ++i) matched += pool.verify(replay).kind == server::VerifyResult::Kind::match;
    });
  if (mode == "process" || mode == "all")
    measure("process", [&](int& matched) {
      for (int i = 0; i < runs; ++i) matched += verify_in_a_process(exe, replay);
    });
  if (mode == "inline" || mode == "all")
    measure("inline", [&](int& matched) {
      for (int i = 0; i < runs; ++i)
        matched += replay::verify_replay(replay, 1'000'000).verdict == replay::Verdict::match;
    });
  return all_matched ? 0 : 1;
}
