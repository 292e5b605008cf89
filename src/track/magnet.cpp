// The magnet's pull.
#include "track/magnet.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/scene_physics.h"

// Objects close in on the magnet by a share of their remaining distance each frame, so they move
// fast when far away and slow down near it. Positions are written directly, without forces.
void Magnet::on_update() { ExplosionDamage(transform().position(), distance, layerint); }

void Magnet::ExplosionDamage(glm::vec3 centre, float radius, int layer_mask) {
  auto* physics = platform::physics::ScenePhysics::of(world());
  if (!physics) return;
  physics->overlap_sphere(world(), centre, radius, static_cast<std::uint32_t>(layer_mask), found_);
  const glm::vec3 target = transform().position();
  // A frame of 0.02 s gives 0.1, a tenth of the way; the upper limit stops frames longer than 0.2
  // s from overshooting.
  const float f = std::clamp(5.0f * time().delta_time, 0.0f, 1.0f);
  for (auto* coll : found_) {
    auto& t = coll->object().transform();
    const glm::vec3 p = t.position();
    t.set_position(p + (target - p) * f);
  }
}

TAPDRIFT_CLASS(Magnet, "Magnet", platform::core::Behaviour) {
  c.field("distance", &Magnet::distance);
  c.field("layerint", &Magnet::layerint);
}
