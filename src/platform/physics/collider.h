// Collider components: a sphere or a box on a scene object, sized and oriented by the object's
// world transform (a box under a scaled parent is a scaled, oriented box; a sphere takes the
// largest axis of the world scale). A collider is solid or a trigger, is on its object's layer,
// and collides while it is enabled and its object is active. It moves with the RigidBody of its
// object or nearest parent; without one it is moved only by its transform (a teleport that gives
// nothing resting on it any velocity).
//
// Scene fields: "enabled", "isTrigger", "friction", "bounciness"; SphereCollider "radius" and
// "center"; BoxCollider "size" and "center" (centre and size in the object's own frame).
#pragma once

#include <glm/glm.hpp>

#include "platform/physics/scene_physics.h"

namespace platform::physics {

class Collider : public PhysicsComponent {
 public:
  ~Collider() override;

  bool is_trigger() const { return trigger_; }
  void set_trigger(bool trigger);
  // Friction 0.. (pairs use the mean) and bounciness 0..1 (pairs use the larger).
  float friction() const { return friction_; }
  void set_friction(float f);
  float bounciness() const { return bounciness_; }
  void set_bounciness(float b);

  // The body it moves with, once the physics system has taken it in; null for none.
  RigidBody* attached_rigid_body() const { return body_; }
  // Its handle in the system's PhysicsWorld (null while it waits for a system).
  ColliderId physics_id() const { return id_; }

  virtual ShapeType shape_type() const = 0;

 protected:
  Collider() = default;
  Collider(const Collider& other);
  void on_enabled_changed() override;
  // Hands the current shape fields to the physics world (after a shape field changed).
  void push_shape();

 private:
  friend class ScenePhysics;
  virtual void describe(ColliderDesc& d) const = 0;

  bool trigger_ = false;
  float friction_ = 0.6f;
  float bounciness_ = 0.0f;
  ColliderId id_;
  RigidBody* body_ = nullptr;
  unsigned seen_version_ = 0;
  bool active_ = false;  // enabled in the physics world
  int layer_ = -1;
};

class SphereCollider final : public Collider {
 public:
  SphereCollider() = default;
  SphereCollider(const SphereCollider& other) = default;

  float radius() const { return radius_; }
  void set_radius(float r);
  glm::vec3 center() const { return center_; }
  void set_center(glm::vec3 c);
  ShapeType shape_type() const override { return ShapeType::sphere; }

 private:
  void describe(ColliderDesc& d) const override;
  float radius_ = 0.5f;
  glm::vec3 center_{0.0f};
};

class BoxCollider final : public Collider {
 public:
  BoxCollider() = default;
  BoxCollider(const BoxCollider& other) = default;

  glm::vec3 size() const { return size_; }
  void set_size(glm::vec3 s);
  glm::vec3 center() const { return center_; }
  void set_center(glm::vec3 c);
  ShapeType shape_type() const override { return ShapeType::box; }

 private:
  void describe(ColliderDesc& d) const override;
  glm::vec3 size_{1.0f};
  glm::vec3 center_{0.0f};
};

}  // namespace platform::physics
