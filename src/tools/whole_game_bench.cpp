// The whole-game benchmarks of `tapdrift bench`.
#include "tools/whole_game_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "tools/autopilot.h"
#include "tools/bench_support.h"

namespace tools {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps backward, so a change of the system time during a run cannot
// distort a measurement.
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Rounds to `digits` decimals, so 12.3456 with 2 digits gives "12.35"; text beyond 63 characters
// would be cut off to fit the buffer.
std::string fixed(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
  return buffer;
}

}  // namespace

int whole_game_bench(const BenchOptions& bench, std::ostream& out, std::ostream& err) {
  const long frames = bench.frames;
  std::ostream quiet(nullptr);  // the game's log lines go nowhere
  host::HostOptions options;
  options.seed = bench.seed;
  host::Host host(options, quiet);
  if (auto error = host.open(); !error.empty()) {
    err << "tapdrift bench: " << error << "\n";
    return 2;
  }

  // A launch: the scene loads and the level's track is built in the same frame.
  for (int level : {1, 10, 25}) {
    constexpr int k_launches = 20;
    double total = 0;
    for (int i = 0; i < k_launches; ++i) {
      // Done before t0 is taken, so preparing the store stays out of the launch time.
      save_returning_player(host.store(), level);
      const auto t0 = Clock::now();
      if (auto error = host.launch(); !error.empty()) {
        err << "tapdrift bench: " << error << "\n";
        return 2;
      }
      total += seconds_since(t0);
    }
    // The mean over the launches, in milliseconds: a total of 0.05 s over 20 launches prints
    // 2.500.
    out << "launch_ms_level" << level << "=" << fixed(1e3 * total / k_launches, 3) << "\n";
  }

  // A fresh player from the menu on, played by the autopilot.
  host.store().set_int("bestrec", 0);
  // The store is shared with the launches above, so the level keys are reset before launching
  // again: the track is planned from cur_lvl_txt, and 0 gives it four segments.
  host.store().set_int("cur_lvl_txt", 0);
  host.store().set_int("nxt_lvl_txt", 0);
  if (auto error = host.launch(); !error.empty()) {
    err << "tapdrift bench: " << error << "\n";
    return 2;
  }
  Autopilot pilot;
  double pilot_seconds = 0;
  const auto t0 = Clock::now();
  for (long i = 0; i < frames; ++i) {
    // The pilot acts before the frame it steers. Its time is summed separately but also lies
    // within `elapsed`, so us_per_frame includes pilot_us_per_frame.
    const auto p0 = Clock::now();
    pilot.before_frame(host.world());
    pilot_seconds += seconds_since(p0);
    host.frame();
  }
  const double elapsed = seconds_since(t0);
  const int reached = host.store().get_int("cur_lvl_txt", 0);
  out << "frames=" << frames << "\n";
  out << "frames_per_second=" << fixed(static_cast<double>(frames) / elapsed, 0) << "\n";
  out << "us_per_frame=" << fixed(1e6 * elapsed / static_cast<double>(frames), 2) << "\n";
  out << "pilot_us_per_frame=" << fixed(1e6 * pilot_seconds / static_cast<double>(frames), 2) << "\n";
  // The saved level is one ahead of the levels finished, so 4 reports 3; the clamp keeps a store
  // still at 0 from reporting -1.
  out << "levels_finished=" << std::max(0, reached - 1) << "\n";
  out << "runs_lost=" << pilot.losses() << "\n";
  // WebAssembly has no resident memory to report.
  if (const long kib = peak_rss_kib(); kib > 0)
    out << "peak_rss_MiB=" << fixed(static_cast<double>(kib) / 1024.0, 1) << "\n";
  return 0;
}

}  // namespace tools
