// Scenario scripts of `tapdrift sim`: one command a line (docs/sim.md is the reference). The whole
// script is read and checked first, so a bad line stops it before anything runs; then the lines
// run in order on one headless host.
//
// Exit status: 0 when the script ran through; 1 when an `expect` or `until` did not hold (the
// message names the line and the value seen); 2 for a bad script, option or scene.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "host/host.h"

namespace platform::sim {

inline constexpr int k_sim_ok = 0;
inline constexpr int k_sim_failed = 1;
inline constexpr int k_sim_bad = 2;

// Runs `script` on a new headless host made with `options`. Printed values and the game's log
// lines go to `out`; messages about failures and faults go to `err` as
// "tapdrift sim: line N: ...". Returns the exit status.
int run_script(const host::HostOptions& options, std::string_view script, std::ostream& out, std::ostream& err);

// Reads and checks `script` as run_script does first, without running any of it: "" or the
// message of the first bad line, "line N: ...". (The fuzz target of the script reader.)
std::string check_script(std::string_view script);

}  // namespace platform::sim
