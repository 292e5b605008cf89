// Particle effects: emission by rate and burst, simulation speed, play and stop rules, emission
// direction, determinism that leaves the world's random draws alone, and copies.
#include "platform/anim/particle_system.h"

#include <gtest/gtest.h>

#include "platform/core/reflect.h"
#include "platform/core/world.h"

using namespace platform;

namespace {

// Frame times that are exact in binary, so emission counts come out exact.
constexpr float k_dt = 1.0f / 64.0f;

// An effect that waits for play(), as the game's effects are set up in the scene.
anim::ParticleSystem* add_effect(core::World& w, const char* name) {
  w.begin_batch();
  auto* fx = w.create_object(name)->add_component<anim::ParticleSystem>();
  fx->play_on_awake = false;
  w.end_batch();
  return fx;
}

anim::ParticleSystem* make_effect(core::World& w, float rate = 16.0f) {
  auto* fx = add_effect(w, "fx");
  fx->emission_rate = rate;
  fx->start_lifetime = 100.0f;
  fx->duration = 1000.0f;
  fx->play();
  return fx;
}

void run(core::World& w, int frames, float dt = k_dt) {
  for (int i = 0; i < frames; ++i) w.frame(dt);
}

}  // namespace

TEST(ParticleEmission, RateTimesEffectTimeAndSimulationSpeedScalesIt) {
  const struct {
    float speed;
    std::size_t after_one_second;
  } cases[] = {{1.0f, 16}, {2.0f, 32}, {0.5f, 8}, {0.0f, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.speed);
    core::World w;
    auto* fx = make_effect(w);
    fx->simulation_speed = c.speed;
    run(w, 64);
    EXPECT_EQ(fx->particle_count(), c.after_one_second);
    EXPECT_FLOAT_EQ(fx->elapsed(), c.speed);
  }
}

TEST(ParticleEmission, DoubleSpeedIsTheSameEffectInHalfTheTime) {
  // Speed 2 at 1/64 s frames runs exactly what speed 1 runs at 1/32 s frames: same births,
  // same ages, same positions.
  core::World fast, slow;
  auto* a = make_effect(fast);
  auto* b = make_effect(slow);
  for (auto* fx : {a, b}) {
    fx->start_speed = 3.0f;
    fx->shape_angle = 40.0f;
    fx->gravity_modifier = 0.5f;
  }
  a->simulation_speed = 2.0f;
  run(fast, 40, k_dt);
  run(slow, 40, 2.0f * k_dt);
  ASSERT_EQ(a->particle_count(), b->particle_count());
  ASSERT_GT(a->particle_count(), 0u);
  for (std::size_t i = 0; i < a->particle_count(); ++i) {
    EXPECT_EQ(a->particles()[i].position, b->particles()[i].position);
    EXPECT_EQ(a->particles()[i].age, b->particles()[i].age);
  }
  // And the particles do move: the head of the stream is away from the emitter.
  EXPECT_GT(glm::length(a->particles()[0].position), 1.0f);
}

TEST(ParticlePlay, StopEndsEmissionAndParticlesLiveOut) {
  core::World w;
  auto* fx = make_effect(w);
  fx->start_lifetime = 0.5f;
  run(w, 16);
  const std::size_t live = fx->particle_count();
  EXPECT_EQ(live, 4u);
  fx->stop();
  EXPECT_FALSE(fx->is_playing());
  run(w, 8);
  EXPECT_LE(fx->particle_count(), live);
  EXPECT_GT(fx->particle_count(), 0u);
  run(w, 32);
  EXPECT_EQ(fx->particle_count(), 0u);
  fx->emission_rate = 160.0f;  // the game's air-speed settings change while stopped
  run(w, 8);
  EXPECT_EQ(fx->particle_count(), 0u);
  fx->play();
  run(w, 8);
  EXPECT_EQ(fx->particle_count(), 20u);
}

TEST(ParticlePlay, BurstEffectPlaysOnceUntilItsLastParticleDies) {
  core::World w;
  auto* fx = add_effect(w, "landing");
  fx->loop = false;
  fx->duration = 0.25f;
  fx->emission_rate = 0.0f;
  fx->burst_count = 12;
  fx->start_lifetime = 0.5f;
  fx->play();
  EXPECT_EQ(fx->particle_count(), 12u);
  run(w, 16);
  fx->play();  // still playing: no second burst
  EXPECT_EQ(fx->particle_count(), 12u);
  EXPECT_FALSE(fx->is_emitting());
  run(w, 17);
  EXPECT_EQ(fx->particle_count(), 0u);
  EXPECT_FALSE(fx->is_playing());
  fx->play();
  EXPECT_EQ(fx->particle_count(), 12u);

  fx->clear();
  EXPECT_EQ(fx->particle_count(), 0u);
  fx->max_particles = 5;
  fx->stop();
  fx->play();
  EXPECT_EQ(fx->particle_count(), 5u);  // the cap holds bursts too
}

TEST(ParticleEmission, ParticlesLeaveAlongTheObjectsForwardAxisAndFall) {
  core::World w;
  auto* fx = add_effect(w, "jet");
  core::Object* o = &fx->object();
  o->transform().set_position({1, 2, 3});
  o->transform().set_euler_angles({0, 90, 0});  // forward is +x
  fx->shape_angle = 0.0f;
  fx->start_speed = 4.0f;
  fx->emission_rate = 0.0f;
  fx->burst_count = 3;
  fx->start_lifetime = 10.0f;
  fx->play();
  run(w, 16);  // 0.25 s
  for (auto& p : fx->particles()) {
    EXPECT_NEAR(p.position.x, 2.0f, 1e-4f);
    EXPECT_NEAR(p.position.y, 2.0f, 1e-4f);
    EXPECT_NEAR(p.position.z, 3.0f, 1e-4f);
  }
  // Particles stay where they were born when the emitter moves.
  o->transform().set_position({50, 0, 0});
  fx->gravity_modifier = 1.0f;
  run(w, 16);
  for (auto& p : fx->particles()) {
    EXPECT_NEAR(p.position.x, 3.0f, 1e-4f);
    EXPECT_LT(p.position.y, 2.0f - 0.25f);
  }
}

TEST(ParticleDeterminism, EffectsRepeatExactlyAndLeaveTheWorldsDrawsAlone) {
  auto fingerprint = [](bool with_effect, float& sum) {
    core::World w;
    w.random().seed_with(42);
    if (with_effect) {
      auto* fx = make_effect(w, 50.0f);
      fx->shape_angle = 30.0f;
      fx->shape_radius = 0.5f;
      run(w, 30);
      for (auto& p : fx->particles()) sum += p.position.x + p.position.y + p.position.z;
    }
    return w.random().next_u64();
  };
  float s1 = 0, s2 = 0, s3 = 0;
  const auto plain = fingerprint(false, s3);
  EXPECT_EQ(fingerprint(true, s1), plain);
  fingerprint(true, s2);
  EXPECT_EQ(s1, s2);
  EXPECT_NE(s1, 0.0f);
}

TEST(ParticleCopies, ACopyTakesTheSettingsNotTheParticlesAndPlaysOnAwake) {
  core::World w;
  core::Object* tpl = w.create_template("sparks");
  auto* fx = tpl->add_component<anim::ParticleSystem>();
  fx->emission_rate = 32.0f;
  fx->simulation_speed = 3.0f;
  fx->burst_count = 7;
  core::Object* live = w.create_object("source");
  live->set_active(false);
  auto* src = live->add_component<anim::ParticleSystem>();
  src->burst_count = 9;
  live->set_active(true);
  EXPECT_EQ(src->particle_count(), 9u);  // played on awake

  auto* copy = w.instantiate(*tpl)->get_component<anim::ParticleSystem>();
  EXPECT_EQ(copy->emission_rate, 32.0f);
  EXPECT_EQ(copy->simulation_speed, 3.0f);
  EXPECT_TRUE(copy->is_playing());
  EXPECT_EQ(copy->particle_count(), 7u);
  auto* copy2 = w.instantiate(*live)->get_component<anim::ParticleSystem>();
  EXPECT_EQ(copy2->particle_count(), 9u);  // its own burst, not the original's particles

  // The console's names.
  const core::ClassInfo& info = copy->class_info();
  EXPECT_EQ(info.find_field("simulationSpeed")->get(copy).as<double>(), 3.0);
  EXPECT_EQ(info.find_field("emissionRate")->set(copy, core::Value(12.5)), "");
  EXPECT_EQ(copy->emission_rate, 12.5f);
  EXPECT_EQ(info.find_field("playing")->set(copy, core::Value(false)), "");
  EXPECT_FALSE(copy->is_playing());
}
