// Heap allocations of the whole game's frames: a returning player at level 10 played by the
// autopilot on the headless host, with the global operator new counting each allocation. A
// frame of steady play (the ball rolling on the track: no scene load, no menu, no level
// change) must allocate nothing; the loads, the menu and the finish may.
//
// Counters: steady_frames (frames looked at), steady_allocations (allocations in them: the goal
// is 0), allocations_per_frame over all frames, and the autopilot's own allocations per frame
// (a tool, outside the game's frame).
//
// Run: build/release/bench/bench_frame_allocations
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <ostream>

#include "platform/core/world.h"
#include "platform/physics/scene_physics.h"
#include "host/host.h"
#include "tools/autopilot.h"
#include "tools/bench_support.h"

namespace {

long g_allocations = 0;
bool g_watch = false;  // inside host.frame()
// Where to look for the culprit in a debugger: a breakpoint on watched_allocation shows each
// allocation of a frame, one on steady_frame_end whether that frame counted as steady.
[[gnu::noinline]] void watched_allocation() { asm volatile(""); }
[[gnu::noinline]] void steady_frame_end(bool steady) { asm volatile("" ::"r"(steady)); }

void* counted(std::size_t size) {
  ++g_allocations;
  if (g_watch) watched_allocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* counted_aligned(std::size_t size, std::align_val_t align) {
  ++g_allocations;
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++g_allocations;
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) { return counted_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return counted_aligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using host::Host;

void BM_FrameAllocations(benchmark::State& state) {
  std::ostream quiet(nullptr);  // the game's log lines go nowhere
  host::HostOptions options;
  options.seed = 1;
  host::Host host(options, quiet);
  if (!host.open().empty()) {
    state.SkipWithError("no data folder");
    return;
  }
  tools::save_returning_player(host.store(), 10);
  if (auto error = host.launch(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  tools::Autopilot pilot;
  bool quiet_before = false;
  long frames = 0, steady_frames = 0, steady_allocations = 0, game_allocations = 0, pilot_allocations = 0;
  for (auto _ : state) {
    const long a0 = g_allocations;
    pilot.before_frame(host.world());
    const long a1 = g_allocations;
    const platform::core::World& world = host.world();
    const auto made = world.objects_made();
    const auto live = world.object_count();
    const platform::core::ObjectRef first_root =
        world.roots().empty() ? platform::core::ObjectRef() : world.roots()[0]->handle();
    g_watch = true;
    host.frame();
    g_watch = false;
    const long allocations = g_allocations - a1;
    pilot_allocations += a1 - a0;
    game_allocations += allocations;
    ++frames;
    // Steady play: past the start of the run (the first 10 s: menu, start, first jump), the same
    // scene (a load makes new roots), no object made or removed in this frame or the one before
    // (no pickup taken, no floating score, no panel, no first frame of something new), and no
    // contact or trigger in the step (no landing, no take-off, no finish).
    const auto* physics = platform::physics::ScenePhysics::of(world);
    const bool quiet_frame = world.objects_made() == made && world.object_count() == live;
    const bool steady = frames > 600 && !world.roots().empty() && world.roots()[0]->handle() == first_root &&
                        quiet_frame && quiet_before && physics && physics->physics().events().empty();
    quiet_before = quiet_frame;
    steady_frame_end(steady);
    if (steady) {
      ++steady_frames;
      steady_allocations += allocations;
    }
  }
  state.counters["steady_frames"] = static_cast<double>(steady_frames);
  state.counters["steady_allocations"] = static_cast<double>(steady_allocations);
  state.counters["allocations_per_frame"] = frames ? static_cast<double>(game_allocations) / frames : 0.0;
  state.counters["pilot_allocations_per_frame"] = frames ? static_cast<double>(pilot_allocations) / frames : 0.0;
  if (steady_allocations > 0) state.SkipWithError("steady play allocated");
}
BENCHMARK(BM_FrameAllocations)->Iterations(6000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
