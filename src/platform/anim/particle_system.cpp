// The particle simulation and its registration.
#include "platform/anim/particle_system.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace platform::anim {

// Leaves the particles, clocks, play flags and generator state at their defaults, so a copy starts
// stopped and draws its own sequence from the seed. A setting added to the class must be added
// here too, or copies silently fall back to its default.
ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : core::Behaviour(o),
      duration(o.duration),
      loop(o.loop),
      play_on_awake(o.play_on_awake),
      start_lifetime(o.start_lifetime),
      start_speed(o.start_speed),
      start_size(o.start_size),
      start_color(o.start_color),
      end_color(o.end_color),
      gravity_modifier(o.gravity_modifier),
      emission_rate(o.emission_rate),
      burst_count(o.burst_count),
      max_particles(o.max_particles),
      shape_angle(o.shape_angle),
      shape_radius(o.shape_radius),
      simulation_speed(o.simulation_speed),
      texture(o.texture),
      seed(o.seed) {}

// Seeds on the first draw rather than at construction, so a seed set in between still counts;
// changing it after that draw has no effect. Neither play() nor clear() reseeds, so a replay
// continues the sequence.
float ParticleSystem::next_unit() {
  if (!seeded_) {
    seeded_ = true;
    rng_ = seed;
  }
  // splitmix64: tiny, fast and the same on every platform.
  std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215/16777216
  // and never rounds up to 1.
  return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
}

// Births beyond the free room are dropped, not queued: with 990 of 1000 alive, a request for 25
// makes 10.
void ParticleSystem::emit(int count) {
  const int room = std::max(0, max_particles) - static_cast<int>(particles_.size());
  count = std::min(count, room);
  if (count <= 0) return;
  const glm::vec3 origin = transform().position();
  const glm::quat rotation = transform().rotation();
  const float cone = glm::radians(std::clamp(shape_angle, 0.0f, 180.0f));
  for (int i = 0; i < count; ++i) {
    // Each particle takes four draws in a fixed order; adding, removing or reordering one changes
    // every later particle of the same seed.
    const float phi = glm::two_pi<float>() * next_unit();
    const float theta = cone * next_unit();
    const glm::vec3 dir{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
    // The square root spreads births evenly over the disc; without it half of them would land
    // within half the radius, a quarter of the area.
    const float r = shape_radius * std::sqrt(next_unit());
    const float psi = glm::two_pi<float>() * next_unit();
    Particle p;
    p.position = origin + rotation * glm::vec3(r * std::cos(psi), r * std::sin(psi), 0.0f);
    p.velocity = rotation * dir * start_speed;
    p.lifetime = start_lifetime;
    p.size = start_size;
    particles_.push_back(p);
  }
}

// After stop() this restarts at once, even with old particles still alive, and those take up room
// that the opening burst needs.
void ParticleSystem::play() {
  if (playing_) return;
  particles_.reserve(static_cast<std::size_t>(std::max(0, max_particles)));
  playing_ = true;
  emitting_ = true;
  elapsed_ = 0.0f;
  emit_accumulator_ = 0.0f;
  emit(burst_count);
}

void ParticleSystem::stop() {
  playing_ = false;
  emitting_ = false;
}

void ParticleSystem::clear() { particles_.clear(); }

core::Color ParticleSystem::color_of(const Particle& p) const {
  return core::lerp(start_color, end_color, p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f);
}

// Existing particles move before new ones are born, so a newborn stays at its birth place until
// the next step. A zero or negative step changes nothing.
void ParticleSystem::simulate(float dt) {
  if (dt <= 0.0f) return;
  const float fall = 9.81f * gravity_modifier * dt;
  for (std::size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // Order does not matter to billboards: fill the hole with the last one.
      p = particles_.back();
      particles_.pop_back();
      // The index stays put so that the particle moved into this slot is also advanced in this
      // step.
      continue;
    }
    p.velocity.y -= fall;
    p.position += p.velocity * dt;
    ++i;
  }
  if (emitting_) {
    float emitting_time = dt;
    elapsed_ += dt;
    if (elapsed_ >= duration) {
      if (loop && duration > 0.0f) {
        // Carries the overshoot into the next loop: 5.2 with a duration of 5 becomes 0.2. A step
        // spanning several loops still gives one burst.
        elapsed_ = std::fmod(elapsed_, duration);
        emit(burst_count);
      } else {
        // Counts only the part of the step before the end: with a duration of 1, going from 0.95
        // to 1.05 emits for 0.05.
        emitting_time = std::max(0.0f, dt - (elapsed_ - duration));
        elapsed_ = duration;
        emitting_ = false;
      }
    }
    // The fraction is carried between steps, so low rates still emit: at 0.4 births a step, the
    // third step reaches 1.2, makes one and keeps 0.2.
    emit_accumulator_ += std::max(0.0f, emission_rate) * emitting_time;
    const float whole = std::floor(emit_accumulator_);
    emit_accumulator_ -= whole;
    // Capped before the cast, because converting a float too large for an int is undefined.
    emit(static_cast<int>(std::min(whole, 1.0e6f)));
  }
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::on_enable() {
  if (play_on_awake) play();
}

void ParticleSystem::on_update() {
  // Particles left over after stop() still need stepping, so the playing flag alone cannot end the
  // update.
  if (!playing_ && particles_.empty()) return;
  simulate(time().delta_time * simulation_speed);
}

}  // namespace platform::anim

TAPDRIFT_CLASS(platform::anim::ParticleSystem, "ParticleSystem", platform::core::Behaviour) {
  using platform::anim::ParticleSystem;
  c.field("duration", &ParticleSystem::duration);
  c.field("loop", &ParticleSystem::loop);
  c.field("playOnAwake", &ParticleSystem::play_on_awake);
  c.field("startLifetime", &ParticleSystem::start_lifetime);
  c.field("startSpeed", &ParticleSystem::start_speed);
  c.field("startSize", &ParticleSystem::start_size);
  c.field("startColor", &ParticleSystem::start_color);
  c.field("endColor", &ParticleSystem::end_color);
  c.field("gravityModifier", &ParticleSystem::gravity_modifier);
  c.field("emissionRate", &ParticleSystem::emission_rate);
  c.field("burstCount", &ParticleSystem::burst_count);
  c.field("maxParticles", &ParticleSystem::max_particles);
  c.field("shapeAngle", &ParticleSystem::shape_angle);
  c.field("shapeRadius", &ParticleSystem::shape_radius);
  c.field("simulationSpeed", &ParticleSystem::simulation_speed);
  c.field("texture", &ParticleSystem::texture);
  c.field("seed", &ParticleSystem::seed);
  c.property<bool>(
      "playing", [](const ParticleSystem& p) { return p.is_playing(); },
      [](ParticleSystem& p, const bool& on) { on ? p.play() : p.stop(); });
  c.property<int>("particleCount", [](const ParticleSystem& p) { return static_cast<int>(p.particle_count()); });
  c.method("play", &ParticleSystem::play);
  c.method("stop", &ParticleSystem::stop);
  c.method("clear", &ParticleSystem::clear);
}
