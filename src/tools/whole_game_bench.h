// `tapdrift bench`: whole-game benchmarks on the headless host. A fresh player is launched and
// the autopilot plays from the menu on, level after level, for a number of frames; the command
// reports the frames simulated per second (with the pilot's share), the time a launch takes
// (loading the scene "Game" and building the level's track) at three levels, the levels
// finished and runs lost on the way, and the peak resident memory of the process (where the
// platform reports one: not in WebAssembly).
#pragma once

#include <cstdint>
#include <ostream>

namespace tools {

struct BenchOptions {
  long frames = 20000;     // frames the autopilot plays (`--frames N`, at least 1)
  std::uint64_t seed = 1;  // the world's random generator (`--seed N`)
};

// Runs the benchmarks; writes `NAME=VALUE` lines to `out` and faults to `err`. Returns the
// process exit status: 0, or 2 for a scene that does not load.
int whole_game_bench(const BenchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tools
