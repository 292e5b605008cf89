// The dropping, pushed and chained balls of the track.
#include "track/dropped_balls.h"

#include <glm/gtc/quaternion.hpp>

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"

namespace {

// Copies the components in x, y, z, w order, so that two rotations can be kept as plain vectors
// and compared with a dot product.
glm::vec4 as_vec4(glm::quat q) { return {q.x, q.y, q.z, q.w}; }

// How far a landed ball is lifted so that it sits on the segment rather than in it.
constexpr float k_settle_lift = 0.08f;

}  // namespace

void ParentFinder::on_start() { start_routine(settle_check()); }

// Judges the landing one second after the start. The contact handler fills `parent` in the
// meantime, so a ball that has touched no "Touch" object by then is destroyed.
platform::core::Routine ParentFinder::settle_check() {
  rotation = as_vec4(transform().rotation());
  co_await platform::core::wait_seconds(1.0f);
  auto& world = this->world();
  if (!parent.get()) world.destroy(&object());
  // For unit quaternions the dot product is the cosine of half the angle between them, so the
  // threshold below allows a turn of about 0.16 degrees. The test is written negated so that a NaN
  // also destroys the ball.
  alter_rotation = as_vec4(transform().rotation());
  // A ball that tumbled while falling did not land cleanly.
  if (!(glm::dot(rotation, alter_rotation) > 0.999999f)) world.destroy(&object());
}

void ParentFinder::on_contact_begin(platform::core::Object& other) {
  auto& world = this->world();
  if (other.compare_tag("Obstacle")) world.destroy(&object());
  if (other.compare_tag("tail")) {
    world.destroy(&other);
    world.destroy(&object());
  }
  // Landing: the handle stored here is what settle_check looks for. The ball is shown, loses its
  // rigid body so that it stops falling, and becomes a trigger, so that it no longer blocks what
  // meets it.
  if (other.compare_tag("Touch")) {
    parent = other.handle();
    if (auto* r = object().get_component<platform::core::MeshRenderer>()) r->set_enabled(true);
    if (auto* body = object().get_component<platform::physics::RigidBody>()) {
      body->set_use_gravity(false);
      world.destroy(body);
    }
    if (auto* coll = object().get_component<platform::physics::Collider>()) coll->set_trigger(true);
    transform().set_position(transform().position() + glm::vec3(0.0f, k_settle_lift, 0.0f));
  }
}

// Pushes the ball the way it faces with a random strength from 0.5 to 1; without a rigid body
// nothing happens.
void ShootBall::OnObjectSpwan() {
  if (auto* body = object().get_component<platform::physics::RigidBody>())
    body->add_impulse(transform().forward() * random().range(0.5f, 1.0f));
}

void Scoreball::CreateBall() {
  // The chain must already hold a ball to place the next one from; an empty list, a last ball that
  // is gone or a missing prefab adds nothing.
  if (Bodies.empty()) return;
  const platform::core::Object* last = Bodies.back().get();
  const platform::core::Object* prefab = prefab_ball.get();
  if (!last || !prefab) return;
  // The copy goes to the world position equal to the last ball's local position.
  auto* ball = world().instantiate(*prefab, last->transform().local_position(), glm::quat(1, 0, 0, 0));
  ball->set_layer(13);
  // The copy is made solid and left to the physics simulation, whatever the prefab's own settings
  // are.
  if (auto* coll = ball->get_component<platform::physics::Collider>()) coll->set_trigger(false);
  if (auto* body = ball->get_component<platform::physics::RigidBody>()) body->set_kinematic(false);
  // The new ball becomes the last one, so the next call places its copy from this ball.
  Bodies.push_back(ball->handle());
}

TAPDRIFT_CLASS(ParentFinder, "ParentFinder", platform::core::Behaviour) {
  c.field("parent", &ParentFinder::parent);
  c.field("rotation", &ParentFinder::rotation);
  c.field("alter_rotation", &ParentFinder::alter_rotation);
}

TAPDRIFT_CLASS(ShootBall, "ShootBall", platform::core::Behaviour) {
  c.method("OnObjectSpwan", &ShootBall::OnObjectSpwan);
}

class ScoreballReflection {
 public:
  static void reflect(platform::core::ClassBuilder<Scoreball>& c) {
    c.field("Bodies", &Scoreball::Bodies);
    c.field("prefab_ball", &Scoreball::prefab_ball);
    c.method("CreateBall", &Scoreball::CreateBall);
  }
};

TAPDRIFT_CLASS(Scoreball, "Scoreball", platform::core::Behaviour) { ScoreballReflection::reflect(c); }
