// `tapdrift sim [--seed N] [--dt SECONDS] [--data-dir DIR] [--scene FILE] [SCRIPT|-]`: the
// headless simulator running a scenario script (docs/sim.md). src/cli reads the command line.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "host/host.h"

namespace platform::sim {

struct SimCommandLine {
  host::HostOptions options;
  std::string script = "-";  // a file, or "-" for standard input
};

// The whole sub-command: reads the script (from `in` for "-"), runs it, and returns the exit
// status (0, 1 or 2, as run_script; 2 when the script cannot be read).
int sim_main(const SimCommandLine& command, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace platform::sim
