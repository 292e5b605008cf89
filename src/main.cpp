// The `tapdrift` command: `play` (the default) opens the game in a window, `sim` runs the
// headless simulator on a scenario script, `bench` runs whole-game benchmarks, `verify` computes
// a replay again, `serve` runs the leaderboard server. src/cli reads the command line; each host
// runs its command from the options it was given.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <string_view>

#include "cli/command_line.h"
#ifdef TAPDRIFT_HAS_SERVER
#include "server/verify_worker.h"
#endif

namespace {

int run(const cli::CommandLine& line) {
  switch (line.command) {
    case cli::Command::sim:
      return platform::sim::sim_main(line.sim, std::cin, std::cout, std::cerr);
    case cli::Command::bench:
      return tools::whole_game_bench(line.bench, std::cout, std::cerr);
    case cli::Command::verify:
      return replay::verify_main(line.verify, std::cin, std::cout, std::cerr);
    case cli::Command::serve:
#ifdef TAPDRIFT_HAS_SERVER
      return server::serve_main(line.serve, std::cout, std::cerr);
#else
      std::fprintf(stderr, "tapdrift: this build has no leaderboard server (cpp-httplib, SQLite or libpq was missing)\n");
      return cli::k_exit_usage;
#endif
    case cli::Command::admin:
#ifdef TAPDRIFT_HAS_SERVER
      return server::admin_main(line.admin, std::cout, std::cerr);
#else
      std::fprintf(stderr, "tapdrift: this build has no leaderboard server (cpp-httplib, SQLite or libpq was missing)\n");
      return cli::k_exit_usage;
#endif
    case cli::Command::play:
      break;
  }
#ifdef TAPDRIFT_HAS_WINDOW
  return platform::app::desktop::run_play(line.play, std::cout, std::cerr);
#else
  std::fprintf(stderr, "tapdrift: this build has no window (configured with TAPDRIFT_WINDOW=OFF); try tapdrift sim\n");
  return cli::k_exit_usage;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TAPDRIFT_HAS_SERVER
  // The server's own verifier processes (server/verify_worker.h): started by `tapdrift serve`,
  // not by people, so no help lists it.
  if (argc > 1 && std::string_view(argv[1]) == "verify-worker")
    return server::verify_worker_main(std::vector<std::string>(argv + 2, argv + argc));
#endif
  cli::CommandLine line;
  if (auto status = cli::parse_command_line({argv + 1, argv + argc}, line, std::cout, std::cerr)) return *status;
  return run(line);
}
