// Particle effects: a small deterministic CPU simulation of billboard particles that the
// presentation draws. The game plays and stops effects, sets their simulation speed and their
// emission rate; a burst effect (a landing, a collected pickup) is a short non-looping effect
// with a burst count.
//
// Simulation: each frame the effect advances by the frame's game time times `simulation_speed`:
// live particles age, fall by the gravity modifier and move by their velocity; while emitting,
// `emission_rate` particles per second of effect time are born at the object, heading along its
// forward axis (+z) within a cone of `shape_angle` degrees, from a disc of `shape_radius` across
// it, at `start_speed`. `burst_count` particles are born at once when it starts playing and at the
// start of each loop. A non-looping effect emits for `duration` seconds of effect time. Particles
// live in world space: moving the effect afterwards does not move them.
//
// Randomness comes from the effect's own generator, seeded with `seed`, never from the world's,
// so effects do not change the game's random draws and a run repeats exactly.
//
// Play rules, as in common engines: play() on a playing effect does nothing; stop() ends the
// emission at once and the live particles finish their lives; a non-looping effect stays
// playing until its duration is over and its last particle died. All settings are plain fields
// of the scene file (camelCase names in particle_system.cpp); copies take the settings, not the
// particles.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/core/color.h"
#include "platform/core/component.h"

namespace platform::anim {

struct Particle {
  glm::vec3 position{0.0f};  // world
  glm::vec3 velocity{0.0f};  // world units per second of effect time
  float age = 0.0f;
  float lifetime = 1.0f;
  float size = 0.1f;
};

class ParticleSystem : public core::Behaviour {
 public:
  ParticleSystem() = default;
  ParticleSystem(const ParticleSystem& other);

  float duration = 5.0f;
  bool loop = true;
  bool play_on_awake = true;  // start playing each time it becomes active and enabled
  float start_lifetime = 1.0f;
  float start_speed = 5.0f;
  float start_size = 0.1f;
  // Particles fade from the start colour to the end colour over their lives.
  core::Color start_color{1.0f, 1.0f, 1.0f, 1.0f};
  core::Color end_color{1.0f, 1.0f, 1.0f, 0.0f};
  float gravity_modifier = 0.0f;  // multiples of 9.81 units/s^2 toward world -y
  float emission_rate = 10.0f;    // particles per second of effect time
  int burst_count = 0;
  int max_particles = 1000;
  float shape_angle = 25.0f;
  float shape_radius = 0.0f;
  float simulation_speed = 1.0f;
  std::string texture;  // sprite name; empty for a soft round dot
  std::uint32_t seed = 1;

  void play();
  void stop();
  // Removes every live particle (playing goes on).
  void clear();
  bool is_playing() const { return playing_; }
  bool is_emitting() const { return emitting_; }
  // Effect time since play() (within the current loop).
  float elapsed() const { return elapsed_; }
  std::size_t particle_count() const { return particles_.size(); }
  // Live particles, in no particular order.
  const std::vector<Particle>& particles() const { return particles_; }
  // The colour of a particle at its age.
  core::Color color_of(const Particle& p) const;

  // Advances the effect by `seconds` of effect time (the frame moment calls it with the frame's
  // game time times the simulation speed).
  void simulate(float seconds);

  void on_enable() override;
  void on_update() override;

 private:
  float next_unit();  // uniform in [0, 1)
  void emit(int count);

  std::vector<Particle> particles_;
  float elapsed_ = 0.0f;
  float emit_accumulator_ = 0.0f;
  bool playing_ = false;
  bool emitting_ = false;
  bool seeded_ = false;
  std::uint64_t rng_ = 0;
};

}  // namespace platform::anim
