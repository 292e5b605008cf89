// Collider components: their settings, handed to the physics world at once while a system
// holds them, and their entries in the reflection table.
#include "platform/physics/collider.h"

#include <algorithm>

#include "platform/core/reflect.h"

namespace platform::physics {

// Copies the settings only. The handle, body, seen version, active flag and layer keep their
// defaults, so a copy starts unregistered and never shares the original's physics handle.
Collider::Collider(const Collider& other)
    : PhysicsComponent(other), trigger_(other.trigger_), friction_(other.friction_), bounciness_(other.bounciness_) {}

Collider::~Collider() {
  // The sphere or box part is already destroyed here, so nothing reached from this call may use
  // describe() or shape_type(), which are pure virtual at this level.
  if (system()) system()->forget(*this);
}

// The field is stored first, so a value set while no system holds the collider is kept.
void Collider::set_trigger(bool trigger) {
  trigger_ = trigger;
  if (system()) system()->physics_.set_trigger(id_, trigger);
}

void Collider::set_friction(float f) {
  // Negative friction becomes 0: -0.5 is stored, and handed on, as 0.
  friction_ = std::max(f, 0.0f);
  if (system()) system()->physics_.set_material(id_, friction_, bounciness_);
}

void Collider::set_bounciness(float b) {
  bounciness_ = std::clamp(b, 0.0f, 1.0f);
  // The material is sent as a pair, so the unchanged friction goes along with the new bounciness.
  if (system()) system()->physics_.set_material(id_, friction_, bounciness_);
}

void Collider::on_enabled_changed() {
  // Takes effect at once, so a collider switched off in a contact handler raises nothing more.
  if (system()) system()->sync_collider(*this);
}

// Without a system this does nothing; the shape fields just keep their values. Any type other than
// sphere takes the box branch, so a new shape needs its own case here.
void Collider::push_shape() {
  if (!system()) return;
  ColliderDesc d;
  describe(d);
  PhysicsWorld& w = system()->physics_;
  if (d.type == ShapeType::sphere)
    w.set_sphere(id_, d.radius, d.centre);
  else
    w.set_box(id_, d.size, d.centre);
}

void SphereCollider::set_radius(float r) {
  radius_ = r;
  push_shape();
}

void SphereCollider::set_center(glm::vec3 c) {
  center_ = c;
  push_shape();
}

// Fills only what a sphere uses; d.size is left as it was, and push_shape() doesn't read it for
// this type.
void SphereCollider::describe(ColliderDesc& d) const {
  d.type = ShapeType::sphere;
  d.radius = radius_;
  d.centre = center_;
}

void BoxCollider::set_size(glm::vec3 s) {
  size_ = s;
  push_shape();
}

void BoxCollider::set_center(glm::vec3 c) {
  center_ = c;
  push_shape();
}

void BoxCollider::describe(ColliderDesc& d) const {
  d.type = ShapeType::box;
  d.size = size_;
  d.centre = center_;
}

}  // namespace platform::physics

namespace {
using platform::physics::BoxCollider;
using platform::physics::Collider;
using platform::physics::SphereCollider;
}  // namespace

// Writes go through the setters, so they are clamped and reach the physics world just as calls
// from code do: a bounciness of 1.4 reads back as 1.
TAPDRIFT_CLASS(Collider, "Collider", platform::core::Component) {
  c.property<bool>(
      "isTrigger", [](const Collider& k) { return k.is_trigger(); },
      [](Collider& k, const bool& v) { k.set_trigger(v); });
  c.property<float>(
      "friction", [](const Collider& k) { return k.friction(); },
      [](Collider& k, const float& v) { k.set_friction(v); });
  c.property<float>(
      "bounciness", [](const Collider& k) { return k.bounciness(); },
      [](Collider& k, const float& v) { k.set_bounciness(v); });
}

TAPDRIFT_CLASS(SphereCollider, "SphereCollider", Collider) {
  c.property<float>(
      "radius", [](const SphereCollider& k) { return k.radius(); },
      [](SphereCollider& k, const float& v) { k.set_radius(v); });
  c.property<glm::vec3>(
      "center", [](const SphereCollider& k) { return k.center(); },
      [](SphereCollider& k, const glm::vec3& v) { k.set_center(v); });
}

// Each write pushes size and center together, so while a system holds the box, setting both sends
// the shape twice, the first time with the other field's old value.
TAPDRIFT_CLASS(BoxCollider, "BoxCollider", Collider) {
  c.property<glm::vec3>(
      "size", [](const BoxCollider& k) { return k.size(); }, [](BoxCollider& k, const glm::vec3& v) { k.set_size(v); });
  c.property<glm::vec3>(
      "center", [](const BoxCollider& k) { return k.center(); },
      [](BoxCollider& k, const glm::vec3& v) { k.set_center(v); });
}
