// The rigid body component: makes its object move under gravity, forces, impulses and contacts
// (dynamic), or follow its transform and push others (kinematic). The colliders of its object
// and of its children without a body of their own move with it. The physics system writes a
// dynamic body's position and rotation back to the object after each step; setting the
// object's position teleports the body.
//
// Forces: add_force acts over the next physics step only (call it every step to keep pushing);
// add_impulse changes the velocity at once. Both do nothing on a kinematic body. Removing the
// component leaves its colliders in place with no body.
//
// Scene fields: "mass", "drag", "angularDrag", "useGravity", "isKinematic", "freezeRotation",
// "velocity", "angularVelocity".
#pragma once

#include <glm/glm.hpp>

#include "platform/physics/scene_physics.h"

namespace platform::physics {

class RigidBody final : public PhysicsComponent {
 public:
  RigidBody() = default;
  RigidBody(const RigidBody& other);
  ~RigidBody() override;

  glm::vec3 velocity() const;
  void set_velocity(glm::vec3 v);
  glm::vec3 angular_velocity() const;
  void set_angular_velocity(glm::vec3 w);
  void add_force(glm::vec3 force);
  void add_impulse(glm::vec3 impulse);

  float mass() const;
  void set_mass(float m);
  float drag() const;
  void set_drag(float d);
  float angular_drag() const;
  void set_angular_drag(float d);
  bool use_gravity() const;
  void set_use_gravity(bool on);
  bool is_kinematic() const;
  void set_kinematic(bool on);
  bool freeze_rotation() const;
  void set_freeze_rotation(bool on);

  // Its handle in the system's PhysicsWorld (null while it waits for a system).
  BodyId physics_id() const { return id_; }

 private:
  friend class ScenePhysics;
  PhysicsWorld* live() const;

  // The settings while no system holds it (and what it starts from when taken in).
  BodyDesc desc_;
  glm::vec3 pending_force_{0.0f};
  BodyId id_;
  unsigned seen_version_ = 0;     // the object's transform version the body last followed
  unsigned written_version_ = 0;  // the version right after the last write-back
  glm::vec3 written_position_{0.0f};
  glm::quat written_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace platform::physics
