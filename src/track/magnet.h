// A magnet: each frame it pulls the colliders of chosen layers that lie within its reach a
// little toward itself.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "platform/core/component.h"

namespace platform::physics {
class Collider;
}

class Magnet : public platform::core::Behaviour {
 public:
  // Radius of attraction around the magnet's world position.
  float distance = 0.0f;
  // Layer mask of the colliders it attracts (bit n for layer n).
  int layerint = 0;

  // Each frame: one attraction step around its own position.
  void on_update() override;
  // One attraction step: every collider in `layer_mask` overlapping the sphere of `radius`
  // around `centre` moves 5 x frame time (at most all) of the way toward the magnet. Without a
  // physics system nothing moves.
  void ExplosionDamage(glm::vec3 centre, float radius, int layer_mask);

 private:
  std::vector<platform::physics::Collider*> found_;  // reused every frame
};
