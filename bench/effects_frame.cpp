// The frame cost of a level-10 run played by the autopilot with every effect running (particles,
// trails, blob-shadow projectors, speed streaks and puffs, floating texts), beside the same run with
// those effects switched off in the scene and its templates. One iteration is one frame, from the
// launch through the menu to the level's finish, then again from a fresh launch.
#include <benchmark/benchmark.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "host/host.h"
#include "tools/autopilot.h"
#include "tools/bench_support.h"

namespace {

using platform::core::Object;
using host::Host;

void set_level_10(host::Host& host) {
  tools::save_returning_player(host.store(), 10);
  host.store().set_int("LifeCounter", 20);
}

// Switches off every effect component of the scene and of its templates, so copies made later
// come without them too.
void switch_effects_off(platform::core::World& world) {
  static const std::set<std::string> effects = {"ParticleSystem", "TrailRenderer", "Projector",        "parent_shadow",
                                                "body_Trash",     "smoke",         "pass_ball_driver", "remove_txt"};
  const std::function<void(Object&)> walk = [&](Object& o) {
    for (auto& c : o.components())
      if (effects.count(c->class_info().name)) c->set_enabled(false);
    for (auto* child : o.children()) walk(*child);
  };
  for (auto* r : world.roots()) walk(*r);
  for (auto* t : world.templates()) walk(*t);
}

void run_level(benchmark::State& state, bool effects) {
  std::ostream quiet(nullptr);
  host::HostOptions options;
  options.seed = 1;
  host::Host host(options, quiet);
  if (!host.open().empty()) return state.SkipWithError("no data folder");
  const auto relaunch = [&] {
    set_level_10(host);
    if (auto error = host.launch(); !error.empty()) return state.SkipWithError(error.c_str());
    if (!effects) switch_effects_off(host.world());
  };
  relaunch();
  tools::Autopilot pilot;
  long frames = 0, levels = 0;
  for (auto _ : state) {
    pilot.before_frame(host.world());
    host.frame();
    ++frames;
    if (frames % 30 == 0 && host.store().get_int("cur_lvl_txt", 0) != 10) {
      state.PauseTiming();
      ++levels;
      relaunch();
      pilot.forget_world();
      state.ResumeTiming();
    }
  }
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["levels_finished"] = static_cast<double>(levels);
  state.counters["runs_lost"] = static_cast<double>(pilot.losses());
}

void BM_Level10WithEffects(benchmark::State& state) { run_level(state, true); }
void BM_Level10WithoutEffects(benchmark::State& state) { run_level(state, false); }
BENCHMARK(BM_Level10WithEffects)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Level10WithoutEffects)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
