// Reloading the scene "Game" as a retry or the next level does: the old scene is taken down and
// the real scene files (data/scenes/Game.json and the files it includes) are loaded again into
// the same world, whose behaviours then wake and build the level's track. The second figure is
// the reading and parsing of those files alone, the part a reload should no longer repeat.
// bench/reload_vs_main.sh runs this program against a build of an earlier commit.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/core/scene_loader.h"
#include "platform/core/world.h"
#include "platform/physics/scene_physics.h"

using platform::core::World;

namespace {

const char* const k_scenes = TAPDRIFT_SOURCE_DIR "/data/scenes";

struct Game {
  platform::physics::ScenePhysics physics;  // outlives the world, as in the hosts
  std::unique_ptr<World> world = std::make_unique<World>();

  explicit Game(benchmark::State& state) {
    world->set_physics(&physics);
    world->prefs().set_int("bestrec", 1);
    world->prefs().set_int("cur_lvl_txt", 10);
    world->set_scene_loader(platform::core::scene_file_loader(k_scenes));
    const std::string err = world->load_scene_now("Game");
    if (!err.empty()) state.SkipWithError(err.c_str());
  }
};

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// One reload: the scene taken down, the files loaded, the behaviours woken (the track built).
static void BM_ReloadGameScene(benchmark::State& state) {
  Game game(state);
  std::uint64_t seed = 1;
  for (auto _ : state) {
    // The same track every time, so that only the loading differs between builds.
    game.world->random().seed_with(seed);
    const std::string err = game.world->load_scene_now("Game");
    if (!err.empty()) {
      state.SkipWithError(err.c_str());
      break;
    }
  }
  state.counters["objects"] = static_cast<double>(game.world->object_count());
}
BENCHMARK(BM_ReloadGameScene)->Unit(benchmark::kMicrosecond);

// Reading and parsing the scene's six files, without making anything.
static void BM_ReadAndParseSceneFiles(benchmark::State& state) {
  const std::string dir = k_scenes;
  const char* files[] = {"Game.json", "run_feedback.json",  "lives_ads.json",
                         "menu.json", "track_effects.json", "characters.json"};
  for (auto _ : state) {
    for (const char* f : files) {
      const std::string text = read(dir + "/" + f);
      auto doc = nlohmann::ordered_json::parse(text, nullptr, true, true);
      benchmark::DoNotOptimize(doc);
    }
  }
}
BENCHMARK(BM_ReadAndParseSceneFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
