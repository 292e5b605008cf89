// Loading a scene of many objects and taking it down again, as a reload does: the time per object
// must stay the same from 100,000 objects to 2,000,000 (it grew with the count when every removed
// root was erased from the front of the world's list). Half the objects are roots, half are a
// child of one of them, each with a position, so the file, the parse, the making and the removal
// all grow with the count.
//
//   build/release/bench/bench_scene_load                  (100k, 400k and 2M objects)
//   build/release/bench/bench_scene_load --benchmark_filter=/100000
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/core/scene_loader.h"
#include "platform/core/world.h"

namespace {

std::string scene_text(long objects) {
  std::string out = R"({"scene": "Big", "objects": [)";
  for (long i = 0; i < objects / 2; ++i) {
    const std::string n = std::to_string(i);
    out += (i ? "," : "");
    out += R"({"name": "o)" + n + R"(", "position": [1, 2, 3], "children": [{"name": "c)" + n +
           R"(", "position": [0, 1, 0]}]})";
  }
  return out + "]}";
}

void count(benchmark::State& state, long objects) {
  state.counters["objects"] = static_cast<double>(objects);
  // Shown as the time per object.
  state.counters["per_object"] = benchmark::Counter(
      static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// A first load: the text parsed and checked, every object made; then the scene taken down.
static void BM_LoadSceneText(benchmark::State& state) {
  const long objects = state.range(0);
  const std::string text = scene_text(objects);
  platform::core::World world;
  for (auto _ : state) {
    const std::string err = platform::core::load_scene_text(world, text, "Big.json");
    if (!err.empty()) {
      state.SkipWithError(err.c_str());
      break;
    }
    world.clear();
  }
  count(state, objects);
}
BENCHMARK(BM_LoadSceneText)->Arg(100000)->Arg(400000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// A reload of an unchanged file (made again from what the first load wrote down), then taken down.
static void BM_ReloadSceneFile(benchmark::State& state) {
  const long objects = state.range(0);
  const auto dir = std::filesystem::temp_directory_path() / ("tapdrift-bench-scene-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "Big.json";
  std::ofstream(file) << scene_text(objects);
  platform::core::World world;
  world.set_scene_loader(platform::core::scene_file_loader(dir));
  // The first load parses the file and writes down what it made; the reloads replay that.
  if (const std::string err = world.load_scene_now("Big"); !err.empty()) state.SkipWithError(err.c_str());
  world.clear();
  for (auto _ : state) {
    const std::string err = world.load_scene_now("Big");
    if (!err.empty()) {
      state.SkipWithError(err.c_str());
      break;
    }
    world.clear();
  }
  count(state, objects);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReloadSceneFile)->Arg(100000)->Arg(400000)->Arg(2000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
