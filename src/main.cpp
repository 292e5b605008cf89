// The `tapdrift` command: `play` (the default) opens the game in a window, `sim` runs the
// headless simulator on a scenario script, `bench` runs whole-game benchmarks, `verify` computes a replay again. One
// function per sub-command, so each host plugs in its own.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/sim/sim_main.h"
#include "replay/verify_main.h"
#include "tools/whole_game_bench.h"
#ifdef TAPDRIFT_HAS_WINDOW
#include "platform/app/desktop/play_host.h"
#endif
#ifdef TAPDRIFT_HAS_SERVER
#include "server/serve_main.h"
#include "server/verify_worker.h"
#endif

namespace {

int run_sim(const std::vector<std::string>& args) {
  return platform::sim::sim_main(args, std::cin, std::cout, std::cerr);
}

int run_play(const std::vector<std::string>& args) {
#ifdef TAPDRIFT_HAS_WINDOW
  return platform::app::desktop::play_main(args, std::cout, std::cerr);
#else
  std::fprintf(stderr, "tapdrift: this build has no window (configured with TAPDRIFT_WINDOW=OFF); try tapdrift sim\n");
  return 2;
#endif
}

int run_serve(const std::vector<std::string>& args) {
#ifdef TAPDRIFT_HAS_SERVER
  return server::serve_main(args, std::cout, std::cerr);
#else
  std::fprintf(stderr, "tapdrift: this build has no leaderboard server (cpp-httplib, SQLite or libpq was missing)\n");
  return 2;
#endif
}

int run_bench(const std::vector<std::string>& args) { return tools::whole_game_bench(args, std::cout, std::cerr); }

int run_verify(const std::vector<std::string>& args) {
  return replay::verify_main(args, std::cin, std::cout, std::cerr);
}

void usage() {
  std::fprintf(stderr,
               "usage: tapdrift [play]\n"
               "       tapdrift sim [--seed N] [--dt SECONDS] [--data-dir DIR] [--scene FILE] [SCRIPT|-]\n"
               "       tapdrift bench [--frames N] [--seed N]\n"
               "       tapdrift verify [--max-frames N] FILE|-\n"
               "       tapdrift serve [--listen HOST:PORT] [--data-dir DIR] [--db URL]\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "play";
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  if (command == "sim") return run_sim(args);
  if (command == "play") return run_play(args);
  if (command == "bench") return run_bench(args);
  if (command == "verify") return run_verify(args);
  if (command == "serve") return run_serve(args);
#ifdef TAPDRIFT_HAS_SERVER
  // The server's own verifier processes (server/verify_worker.h); not for people.
  if (command == "verify-worker") return server::verify_worker_main(args);
#endif
  if (command == "--help" || command == "-h" || command == "help") {
    usage();
    return 0;
  }
  std::fprintf(stderr, "tapdrift: unknown command \"%s\"\n", command.c_str());
  usage();
  return 2;
}
