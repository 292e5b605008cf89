// The `tapdrift` command line: every command with a sentence on what it does, its options with
// their defaults and checks, and the help and the manual page made from the same definitions.
// Each command's own code takes the options as a struct and never sees the words.
//
// Exit statuses, the same for every command: 0 done, 1 failed, 2 a bad command line or damaged
// input (for `verify`: 0 match, 1 mismatch, 2 damaged, foreign or over the frame limit).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/desktop/play_host.h"
#include "platform/sim/sim_main.h"
#include "replay/verify_main.h"
#include "server/admin_main.h"
#include "server/serve_main.h"
#include "tools/whole_game_bench.h"

namespace cli {

inline constexpr int k_exit_done = 0;
inline constexpr int k_exit_failed = 1;
inline constexpr int k_exit_usage = 2;

enum class Command { play, sim, bench, verify, serve, admin };

struct CommandLine {
  Command command = Command::play;  // `tapdrift` alone plays
  platform::app::desktop::PlayOptions play;
  platform::sim::SimCommandLine sim;
  tools::BenchOptions bench;
  replay::VerifyOptions verify;
  server::ServeOptions serve;
  server::AdminOptions admin;
};

// Reads the words after the program's name into `line`. Returns nothing when `line.command` is
// to run; else the exit status: 0 once help or the version is printed to `out`, 2 once what is
// wrong (the option and the reason) is said on `err`.
std::optional<int> parse_command_line(const std::vector<std::string>& args, CommandLine& line, std::ostream& out,
                                      std::ostream& err);

// The manual page (roff, section 6): every command, every option with its default.
void write_man_page(std::ostream& out);

}  // namespace cli
