// The speed effects and spawners.
#include "track/speed_effects.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/anim/trail.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "run/path_generator.h"
#include "state/registry.h"

namespace {

using PathgeneratorNS::PathGenerator;

// No run in the registry counts as not hovering, so callers need no null check of their own.
bool hovering(platform::core::World& world) {
  const PathGenerator* run = state::game(world).alter_addpath.get();
  return run && run->Bounce_bool;
}

constexpr float k_spawn_delay = 0.2f;
constexpr float k_spawn_scale = 0.01f;
constexpr float k_driver_life = 2.0f;
constexpr float k_driver_hover_speed = 3.0f;
constexpr float k_smoke_life = 1.0f;
constexpr float k_circle_radius = 5.0f;

}  // namespace

// ---- body_Trash ---------------------------------------------------------------------------------

void body_Trash::on_update() {
  // Every hovering frame queues another call: at 60 frames a second about 12 are waiting when the
  // first falls due. Calls queued just before the hover ends still run, up to 0.2 s later.
  if (hovering(world())) invoke("path_track", k_spawn_delay);
}

void body_Trash::path_track() {
  // An empty template skips only the copy; the waiting calls are dropped either way.
  if (const auto* prf = _forevermoveballPrf.get()) {
    auto* copy = world().instantiate(*prf, transform().position(), glm::quat(1, 0, 0, 0));
    copy->transform().set_local_scale(glm::vec3(k_spawn_scale));
  }
  // The frames since the last copy each asked for one; only this one is kept.
  cancel_invokes();
}

// ---- pass_ball_driver ---------------------------------------------------------------------------

void pass_ball_driver::on_create() {
  // The trail and its material are both optional; without them the object still gets its removal
  // time below.
  if (auto* trail = object().get_component<platform::anim::TrailRenderer>())
    if (auto* m = trail->material()) m->set_color(platform::core::k_tint_color, platform::core::Color{1, 1, 1, 1});
  world().destroy(&object(), k_driver_life);
}

void pass_ball_driver::on_fixed_update() {
  const PathGenerator* run = state::game(world()).alter_addpath.get();
  if (!run) return;
  // Distance per physics step, not per second: it is not scaled by the step time, so changing the
  // physics rate changes how fast the streak passes.
  const float speed = run->Bounce_bool ? k_driver_hover_speed : run->Speed_line;
  transform().translate(-transform().forward() * speed, true);
}

// ---- smoke --------------------------------------------------------------------------------------

void smoke::on_create() {
  transform_rigit = object().get_component_ref<platform::physics::RigidBody>();
  world().destroy(&object(), k_smoke_life);
}

void smoke::on_fixed_update() {
  if (!hovering(world())) return;
  // The strength is drawn anew at each step, so puffs made together drift apart. A puff without a
  // body still takes the plain step below.
  if (auto* body = transform_rigit.get()) body->add_impulse(-transform().forward() * random().range(5.0f, 10.0f));
  transform().translate(-transform().forward(), true);
}

// ---- circle -------------------------------------------------------------------------------------

glm::vec3 circle::RandomCircle(glm::vec3 center, float radius) {
  // The angle runs from +y towards +x: a draw of 0.25 gives 90 degrees, a point at center.x +
  // radius, level with the centre.
  const float a = glm::radians(random().value() * 360.0f);
  return {center.x + radius * std::sin(a), center.y + radius * std::cos(a), center.z};
}

void circle::on_update() {
  const platform::core::Object* prf = prefab.get();
  if (!prf) return;
  const glm::vec3 c = transform().position();
  for (int i = 0; i < numObjects; ++i) {
    const glm::vec3 p = RandomCircle(c, k_circle_radius);
    // The point lies 5 units from the centre, so the vector has a length to normalize. The
    // rotation turns +z, the forward axis, onto it.
    const glm::quat facing = glm::rotation(glm::vec3(0, 0, 1), glm::normalize(c - p));
    world().instantiate(*prf, p, facing);
  }
}

TAPDRIFT_CLASS(body_Trash, "body_Trash", platform::core::Behaviour) {
  c.field("_forevermoveballPrf", &body_Trash::_forevermoveballPrf);
  // `on_update` asks for this method by the same string, so the two must change together.
  c.method("path_track", &body_Trash::path_track);
}

TAPDRIFT_CLASS(pass_ball_driver, "pass_ball_driver", platform::core::Behaviour) {}

TAPDRIFT_CLASS(smoke, "smoke", platform::core::Behaviour) { c.field("transform_rigit", &smoke::transform_rigit); }

TAPDRIFT_CLASS(circle, "circle", platform::core::Behaviour) {
  c.field("numObjects", &circle::numObjects);
  c.field("prefab", &circle::prefab);
}
