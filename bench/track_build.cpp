// Building the track: the longest one a level can have (10 segments of the long type, each with
// 12 obstacles and 24 pickup balls) made from the real scene's templates, as it is built behind
// the loading panel within one frame. It must stay well under a millisecond.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/core/scene_loader.h"
#include "platform/core/world.h"
#include "platform/physics/scene_physics.h"
#include "state/registry.h"
#include "track/pathmaker.h"

using PathMakerDll::pathmaker;
using platform::core::World;

namespace {

const char* const k_scene = TAPDRIFT_SOURCE_DIR "/data/scenes/Game.json";

// The real scene, loaded with its own (short) level-1 track, and its generator.
struct LoadedScene {
  platform::physics::ScenePhysics physics;  // outlives the world, as in the hosts
  std::unique_ptr<World> world = std::make_unique<World>();
  pathmaker* track = nullptr;

  explicit LoadedScene(benchmark::State& state) {
    world->set_physics(&physics);
    world->prefs().set_int("bestrec", 1);
    world->prefs().set_int("cur_lvl_txt", 25);
    const std::string err = platform::core::load_scene_file(*world, k_scene);
    if (!err.empty()) state.SkipWithError(err.c_str());
    track = state::game(*world).pathmaker_alter.get();
    if (!track) state.SkipWithError("the scene has no track generator");
  }
};

// Ten long segments with twelve obstacles each; sizes and lots vary as draws would.
pathmaker::Plan longest_plan() {
  pathmaker::Plan plan;
  plan.side = 1;
  constexpr int lots[] = {1, 2, 3, 9, 5, 6, 9, 12};
  for (int s = 0; s < 10; ++s) {
    plan.segments.push_back({2, 11});
    for (int i = 0; i < 12; ++i) {
      plan.sizes.push_back((s + i) % 4);
      plan.lots.push_back(lots[(s * 12 + i) % 8]);
    }
    for (int b = 0; b < 24; ++b) plan.ball_sides.push_back((s + b) % 2);
  }
  return plan;
}

}  // namespace

// The build alone: 10 segments, 10 balancers, 120 obstacles and 240 balls copied and placed.
static void BM_BuildLongestTrack(benchmark::State& state) {
  const pathmaker::Plan plan = longest_plan();
  std::size_t objects = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<LoadedScene>(state);
    if (!scene->track) break;
    const std::size_t before = scene->world->object_count();
    state.ResumeTiming();

    scene->track->build(plan);

    state.PauseTiming();
    objects = scene->world->object_count() - before;
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["objects_made"] = static_cast<double>(objects);
}
BENCHMARK(BM_BuildLongestTrack)->Unit(benchmark::kMicrosecond);

// The build followed by what the first physics step then does with it: taking in the ~380 new
// colliders and placing them.
static void BM_BuildLongestTrackAndTakeInColliders(benchmark::State& state) {
  const pathmaker::Plan plan = longest_plan();
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<LoadedScene>(state);
    if (!scene->track) break;
    scene->physics.sync(*scene->world);  // the scene's own colliders are taken in already
    state.ResumeTiming();

    scene->track->build(plan);
    scene->physics.sync(*scene->world);

    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildLongestTrackAndTakeInColliders)->Unit(benchmark::kMicrosecond);

// What a scene load really runs: the draws and the build of a level-25 track (4 to 10
// segments of mixed types, as the seed falls).
static void BM_MakePathsLevel25(benchmark::State& state) {
  std::uint64_t seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<LoadedScene>(state);
    if (!scene->track) break;
    scene->world->random().seed_with(seed++);
    state.ResumeTiming();

    scene->track->MakePaths();

    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MakePathsLevel25)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
