// The frame that saves: a returning player's level 1 played by the autopilot on the headless host,
// with the preferences in a folder on this machine's disk (not a tmpfs: the cost is the disk's).
// The level's finish writes the level numbers, the records and the lives in one frame; that frame
// is timed, and so is the longest frame of the level. One iteration is one level, from a fresh
// launch to its finish. The benchmark's time is the finish frame's; counters give the longest
// frame of the level and the frames that wrote preferences.
//
// The data folder is TAPDRIFT_BENCH_DATA_DIR when set, else a new folder under /var/tmp.
// Builds against older versions of the store too (without saving modes only the immediate one).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "host/host.h"
#include "tools/autopilot.h"
#include "tools/bench_support.h"

namespace {

using host::Host;
using host::HostOptions;

// 0: the saving mode of the simulator (or the only one there is); 1: the window's saving thread.
template <class Options>
bool choose_saving(Options& options, int mode) {
  if constexpr (requires { options.saving = decltype(options.saving)::background; }) {
    options.saving = mode == 1 ? decltype(options.saving)::background : decltype(options.saving)::in_frame;
    return true;
  } else {
    return mode == 0;
  }
}

std::filesystem::path make_data_dir() {
  const char* given = std::getenv("TAPDRIFT_BENCH_DATA_DIR");
  std::string base = given && *given ? given : "/var/tmp";
  std::string pattern = base + "/tapdrift-bench-save-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

void BM_LevelFinishFrame(benchmark::State& state) {
  host::HostOptions options;
  options.seed = 1;
  if (!choose_saving(options, static_cast<int>(state.range(0)))) {
    state.SkipWithError("this version saves in one way only");
    return;
  }
  const std::filesystem::path dir = make_data_dir();
  if (dir.empty()) {
    state.SkipWithError("cannot make a data folder");
    return;
  }
  options.data_dir = dir;
  std::ostream quiet(nullptr);
  double longest = 0, finish_total = 0, finish_longest = 0;
  long levels = 0, losses = 0;
  {
    host::Host host(options, quiet);
    if (!host.open().empty()) {
      state.SkipWithError("no data folder");
      return;
    }
    for (auto _ : state) {
      tools::save_returning_player(host.store(), 1);
      host.store().set_int("LifeCounter", 20);
      if (auto error = host.launch(); !error.empty()) {
        state.SkipWithError(error.c_str());
        break;
      }
      tools::Autopilot pilot;
      double finish = -1;
      for (long frame = 0; frame < 20000 && finish < 0; ++frame) {
        pilot.before_frame(host.world());
        const int level = host.store().get_int("cur_lvl_txt", 0);
        const auto t0 = std::chrono::steady_clock::now();
        host.frame();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        longest = std::max(longest, seconds);
        if (host.store().get_int("cur_lvl_txt", 0) != level) finish = seconds;
      }
      losses += pilot.losses();
      if (finish < 0) {
        state.SkipWithError("the level did not finish");
        break;
      }
      ++levels;
      finish_total += finish;
      finish_longest = std::max(finish_longest, finish);
      state.SetIterationTime(finish);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  state.counters["finish_frame_ms_mean"] = levels ? 1e3 * finish_total / static_cast<double>(levels) : 0.0;
  state.counters["finish_frame_ms_max"] = 1e3 * finish_longest;
  state.counters["longest_frame_ms"] = 1e3 * longest;
  state.counters["levels"] = static_cast<double>(levels);
  state.counters["runs_lost"] = static_cast<double>(losses);
}
BENCHMARK(BM_LevelFinishFrame)
    ->ArgName("background")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
