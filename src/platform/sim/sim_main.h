// `tapdrift sim [--seed N] [--dt SECONDS] [--data-dir DIR] [--scene FILE] [SCRIPT|-]`: the
// command line of the headless simulator (docs/sim.md).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sim/headless_host.h"

namespace platform::sim {

struct SimCommandLine {
  HostOptions options;
  std::string script = "-";  // a file, or "-" for standard input
};

// Reads the words after "sim". Returns an empty string, or what is wrong (exit status 2).
std::string parse_sim_command_line(const std::vector<std::string>& args, SimCommandLine& out);

// The whole sub-command: reads the options and the script (from `in` for "-"), runs it, and
// returns the exit status (0, 1 or 2, as run_script).
int sim_main(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace platform::sim
