// What replays cost. Recording: headless frames of a level-20 run played by the autopilot, with
// and without a recorder attached (Arg 1 / Arg 0); the difference per frame is recording's cost
// in the frame (its frame hook, the latched input it reads, the preference calls it passes on).
// Counters: the replay's bytes per recorded run. Verifying: a golden level-20 replay computed
// again from its bytes, as `tapdrift verify` does (one iteration is one whole verification).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "host/host.h"
#include "replay/recorder.h"
#include "replay/replay_run.h"
#include "tools/autopilot.h"
#include "tools/bench_support.h"

namespace {

using host::Host;

void set_level_20(host::Host& host) {
  tools::save_returning_player(host.store(), 20);
  host.store().set_int("LifeCounter", 20);
}

void BM_Level20Frames(benchmark::State& state) {
  const bool recording = state.range(0) != 0;
  std::ostream quiet(nullptr);
  host::Host host({}, quiet);
  if (!host.open().empty()) return state.SkipWithError("no data folder");
  std::size_t runs = 0, bytes = 0;
  std::unique_ptr<replay::Recorder> recorder;
  if (recording) {
    recorder = std::make_unique<replay::Recorder>(host, [&](const replay::Replay& r) {
      ++runs;
      bytes += replay::encode_binary(r).size();
    });
  }
  set_level_20(host);
  if (auto error = host.launch(); !error.empty()) return state.SkipWithError(error.c_str());
  tools::Autopilot pilot;
  long frames = 0;
  for (auto _ : state) {
    pilot.before_frame(host.world());
    host.frame();
    if (++frames % 30 == 0 && host.store().get_int("cur_lvl_txt", 0) != 20) {
      state.PauseTiming();
      set_level_20(host);
      if (auto error = host.launch(); !error.empty()) state.SkipWithError(error.c_str());
      pilot.forget_world();
      state.ResumeTiming();
    }
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  if (recording) {
    state.counters["runs_recorded"] = static_cast<double>(runs);
    state.counters["bytes_per_run"] = runs ? static_cast<double>(bytes) / static_cast<double>(runs) : 0.0;
  }
}
BENCHMARK(BM_Level20Frames)->Arg(0)->Arg(1)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_VerifyGoldenLevel20(benchmark::State& state) {
  std::ifstream in(TAPDRIFT_SOURCE_DIR "/tests/replays/level20.tdr", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const replay::Verification v = replay::verify_replay(bytes, 1u << 30);
    if (v.verdict != replay::Verdict::match) return state.SkipWithError(("no match: " + v.message).c_str());
    frames += v.frames;
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyGoldenLevel20)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
