// The rigid body component: its settings and state, kept in the physics world while a system
// holds it and in the component before, and its entries in the reflection table.
#include "platform/physics/rigid_body.h"

#include <algorithm>

#include "platform/core/reflect.h"

namespace platform::physics {

// Keeps a body's settings in desc_ and passes each change on to the physics world while a system
// holds the component. Setters write desc_ first, so the settings survive when the system lets go.
// The two velocities differ: the world changes them as it steps, so their getters ask the live
// body and use desc_ only while the component waits. Forces and impulses given while waiting are
// stored, and ScenePhysics::adopt hands them over with the new body. The reflection table goes
// through the same accessors, so its values get the same clamps.
RigidBody::RigidBody(const RigidBody& other) : PhysicsComponent(other), desc_(other.desc_) {
  // A copy starts moving as the original moves now.
  desc_.velocity = other.velocity();
  desc_.angular_velocity = other.angular_velocity();
}

RigidBody::~RigidBody() {
  // Must run here, while id_ and slot_ are still valid: forget destroys the world's body and
  // clears the pointers that colliders keep to this object. A waiting component is taken off its
  // list by the base destructor.
  if (system()) system()->forget(*this);
}

PhysicsWorld* RigidBody::live() const { return system() ? &system()->physics_ : nullptr; }

glm::vec3 RigidBody::velocity() const { return live() ? live()->velocity(id_) : desc_.velocity; }

void RigidBody::set_velocity(glm::vec3 v) {
  desc_.velocity = v;
  if (live()) live()->set_velocity(id_, v);
}

glm::vec3 RigidBody::angular_velocity() const {
  return live() ? live()->angular_velocity(id_) : desc_.angular_velocity;
}

void RigidBody::set_angular_velocity(glm::vec3 w) {
  desc_.angular_velocity = w;
  if (live()) live()->set_angular_velocity(id_, w);
}

// While waiting, forces add up: (1, 0, 0) and then (2, 0, 0) reach the new body as one force of
// (3, 0, 0).
void RigidBody::add_force(glm::vec3 force) {
  if (live())
    live()->add_force(id_, force);
  else if (!desc_.kinematic)
    pending_force_ += force;
}

// While waiting, the impulse becomes a velocity change at once: 10 on a mass of 2 adds 5.
void RigidBody::add_impulse(glm::vec3 impulse) {
  if (live())
    live()->add_impulse(id_, impulse);
  else if (!desc_.kinematic)
    desc_.velocity += impulse / desc_.mass;
}

float RigidBody::mass() const { return desc_.mass; }

void RigidBody::set_mass(float m) {
  // Zero and negative masses become 1e-6, because add_impulse divides by the mass.
  desc_.mass = std::max(m, 1e-6f);
  if (live()) live()->set_mass(id_, desc_.mass);
}

float RigidBody::drag() const { return desc_.drag; }

void RigidBody::set_drag(float d) {
  desc_.drag = std::max(d, 0.0f);
  if (live()) live()->set_drag(id_, desc_.drag);
}

float RigidBody::angular_drag() const { return desc_.angular_drag; }

void RigidBody::set_angular_drag(float d) {
  desc_.angular_drag = std::max(d, 0.0f);
  if (live()) live()->set_angular_drag(id_, desc_.angular_drag);
}

bool RigidBody::use_gravity() const { return desc_.use_gravity; }

void RigidBody::set_use_gravity(bool on) {
  desc_.use_gravity = on;
  if (live()) live()->set_use_gravity(id_, on);
}

bool RigidBody::is_kinematic() const { return desc_.kinematic; }

void RigidBody::set_kinematic(bool on) {
  desc_.kinematic = on;
  // Stored motion is dropped so that it cannot return when the body becomes dynamic again.
  // Switching kinematic off restores nothing.
  if (on) {
    desc_.velocity = glm::vec3(0.0f);
    desc_.angular_velocity = glm::vec3(0.0f);
    pending_force_ = glm::vec3(0.0f);
  }
  if (live()) live()->set_kinematic(id_, on);
}

bool RigidBody::freeze_rotation() const { return desc_.freeze_rotation; }

void RigidBody::set_freeze_rotation(bool on) {
  desc_.freeze_rotation = on;
  if (live()) live()->set_freeze_rotation(id_, on);
}

}  // namespace platform::physics

namespace {
using platform::physics::RigidBody;
}  // namespace

// The order of assignments matters for one pair: setting isKinematic to true clears both
// velocities, so a velocity set before it is lost.
TAPDRIFT_CLASS(RigidBody, "RigidBody", platform::core::Component) {
  c.property<float>(
      "mass", [](const RigidBody& b) { return b.mass(); }, [](RigidBody& b, const float& v) { b.set_mass(v); });
  c.property<float>(
      "drag", [](const RigidBody& b) { return b.drag(); }, [](RigidBody& b, const float& v) { b.set_drag(v); });
  c.property<float>(
      "angularDrag", [](const RigidBody& b) { return b.angular_drag(); },
      [](RigidBody& b, const float& v) { b.set_angular_drag(v); });
  c.property<bool>(
      "useGravity", [](const RigidBody& b) { return b.use_gravity(); },
      [](RigidBody& b, const bool& v) { b.set_use_gravity(v); });
  c.property<bool>(
      "isKinematic", [](const RigidBody& b) { return b.is_kinematic(); },
      [](RigidBody& b, const bool& v) { b.set_kinematic(v); });
  c.property<bool>(
      "freezeRotation", [](const RigidBody& b) { return b.freeze_rotation(); },
      [](RigidBody& b, const bool& v) { b.set_freeze_rotation(v); });
  c.property<glm::vec3>(
      "velocity", [](const RigidBody& b) { return b.velocity(); },
      [](RigidBody& b, const glm::vec3& v) { b.set_velocity(v); });
  c.property<glm::vec3>(
      "angularVelocity", [](const RigidBody& b) { return b.angular_velocity(); },
      [](RigidBody& b, const glm::vec3& v) { b.set_angular_velocity(v); });
}
