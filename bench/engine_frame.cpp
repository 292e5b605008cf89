// The engine's frame: 1,000 objects each carrying a behaviour, and 10,000 waiting routines of
// which 100 resume in each frame.
#include <benchmark/benchmark.h>

#include "platform/core/reflect.h"
#include "platform/core/world.h"

using namespace platform::core;

namespace {

class Mover : public Behaviour {
 public:
  float speed = 1.0f;
  void on_update() override {
    auto& t = transform();
    t.set_local_position(t.local_position() + glm::vec3(0, 0, -speed * time().delta_time));
  }
};

class Sleeper : public Behaviour {
 public:
  long resumed = 0;
  // Each run wakes at its own phase, so that a fixed share of all runs comes due per frame.
  Routine nap(float first, float period) {
    co_await wait_seconds(first);
    for (;;) {
      ++resumed;
      co_await wait_seconds(period);
    }
  }
};

}  // namespace

TAPDRIFT_CLASS(Mover, "BenchMover", Behaviour) { c.field("speed", &Mover::speed); }
TAPDRIFT_CLASS(Sleeper, "BenchSleeper", Behaviour) {}

static void BM_Frame1000Behaviours(benchmark::State& state) {
  World w;
  for (int i = 0; i < 1000; ++i) w.create_object("o")->add_component<Mover>();
  w.frame(1.0f / 60);
  for (auto _ : state) w.frame(1.0f / 60);
  state.counters["objects"] = static_cast<double>(w.object_count());
}
BENCHMARK(BM_Frame1000Behaviours);

static void BM_Frame10000RoutinesResuming100(benchmark::State& state) {
  World w;
  auto* s = w.create_object("sleepers")->add_component<Sleeper>();
  const float dt = 1.0f / 64;  // exact in binary, so the phases stay put
  // 10,000 runs spread over 100 frames: 100 come due in each frame.
  const float period = 100 * dt;
  for (int i = 0; i < 10000; ++i) s->start_routine(s->nap((i % 100) * dt + dt * 0.5f, period));
  for (int i = 0; i < 200; ++i) w.frame(dt);
  const long before = s->resumed;
  long frames = 0;
  for (auto _ : state) {
    w.frame(dt);
    ++frames;
  }
  state.counters["routines"] = static_cast<double>(w.scheduler().live_routines());
  state.counters["resumed_per_frame"] = frames ? static_cast<double>(s->resumed - before) / frames : 0;
}
BENCHMARK(BM_Frame10000RoutinesResuming100);

BENCHMARK_MAIN();
