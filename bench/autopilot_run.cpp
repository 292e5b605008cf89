// Headless frames of a level-20 run played by the autopilot: the whole game on the headless host
// (scene, physics, ads client, the pilot looking and tapping before each frame), from the launch
// through the menu to the level's finish, then again from a fresh launch. One iteration is one
// frame. Counters: frames per second, the pilot's own share of a frame, the peak resident memory
// of the process, and the levels finished and runs lost on the way (none may be lost).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ostream>

#include "host/host.h"
#include "tools/autopilot.h"
#include "tools/bench_support.h"

namespace {

using host::Host;

void set_level_20(host::Host& host) {
  tools::save_returning_player(host.store(), 20);
  host.store().set_int("LifeCounter", 20);
}

void BM_Level20RunWithAutopilot(benchmark::State& state) {
  std::ostream quiet(nullptr);  // the game's log lines go nowhere
  host::HostOptions options;
  options.seed = 1;
  host::Host host(options, quiet);
  if (!host.open().empty()) {
    state.SkipWithError("no data folder");
    return;
  }
  set_level_20(host);
  if (auto error = host.launch(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  tools::Autopilot pilot;
  long frames = 0, levels = 0;
  double pilot_seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    pilot.before_frame(host.world());
    pilot_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    host.frame();
    ++frames;
    // The level number is saved at the finish, 4 s before the next level loads: looking twice
    // a second is enough to stay within this level.
    if (frames % 30 == 0 && host.store().get_int("cur_lvl_txt", 0) != 20) {
      // The level is finished: play it again from a fresh launch.
      state.PauseTiming();
      ++levels;
      set_level_20(host);
      if (auto error = host.launch(); !error.empty()) state.SkipWithError(error.c_str());
      pilot.forget_world();
      state.ResumeTiming();
    }
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["pilot_us_per_frame"] = frames ? 1e6 * pilot_seconds / static_cast<double>(frames) : 0.0;
  state.counters["peak_rss_MiB"] = static_cast<double>(tools::peak_rss_kib()) / 1024.0;
  state.counters["levels_finished"] = static_cast<double>(levels);
  state.counters["runs_lost"] = static_cast<double>(pilot.losses());
}
// Enough frames for several whole runs of the level (one takes about 3,000).
BENCHMARK(BM_Level20RunWithAutopilot)->Iterations(30000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
