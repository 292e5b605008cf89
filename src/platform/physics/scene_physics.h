// The physics of a scene world: the PhysicsSystem the core World calls at each fixed step. It
// holds a PhysicsWorld, takes in the scene's RigidBody, SphereCollider and BoxCollider
// components, keeps the physics in step with the objects, and delivers contacts and trigger
// entries to the behaviours of both objects after the step.
//
// Each step, in this order:
//   1. components made since the last step are taken in (a new component waits in its world's
//      list of newcomers until the system of that world sees it);
//   2. each body whose object was moved by the game is teleported there; each collider follows
//      its object (pose, layer, whether it and its object are active and enabled);
//   3. the physics world steps;
//   4. dynamic bodies write their position and rotation back to their objects;
//   5. the step's events are delivered, in the physics world's order: contact begin and end
//      and trigger entry, first to the behaviours of the pair's first object (with the other),
//      then to the second's. Both objects are looked up again before each delivery, so a handler
//      may remove or deactivate either one; objects whose removal is pending still receive the
//      rest of the step's events (removal happens at the end of the frame).
//
// Ending contacts without separation follows the physics world: a collider disabled, its object
// deactivated or removed, or a body removed so that neither side has one, ends the pair without
// a contact-end event. A collider moves with the RigidBody on its own object or on its nearest
// parent that has one; events go to the collider's own object.
//
// The system must outlive the components it holds or release them first (its destructor does);
// hosts declare it before the world they install it in.
//
// Scene files may tune the world in a top-level section (applied to the installed system when
// the scene loads; ignored without one):
//   "physics": {"gravity": [0, -9.81, 0], "bounceThreshold": 2}
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/services.h"
#include "platform/physics/physics_world.h"

namespace platform::core {
class World;
}

namespace platform::physics {

class Collider;
class RigidBody;
class ScenePhysics;

// The base of the physics components. Once its world has taken it in, a component waits in that
// world's list of newcomers until the world's ScenePhysics takes it in.
class PhysicsComponent : public core::Component {
 public:
  ~PhysicsComponent() override;
  PhysicsComponent& operator=(const PhysicsComponent&) = delete;
  // The system that holds this component, or null while it waits.
  ScenePhysics* system() const { return system_; }

 protected:
  PhysicsComponent();
  PhysicsComponent(const PhysicsComponent& other);
  void on_attached() override { join_newcomers(); }

 private:
  friend class ScenePhysics;
  void join_newcomers();
  void leave_newcomers();
  // Takes the element at `slot` out of `list`, whose elements each know their slot, in constant
  // time: the last element moves into the slot.
  template <class T>
  static void take_out(std::vector<T*>& list, std::size_t slot);

  ScenePhysics* system_ = nullptr;
  std::size_t slot_ = 0;  // in the newcomers list or the system's list
  bool waiting_ = false;
  core::World* waiting_in_ = nullptr;  // whose newcomers it is among, while waiting
};

class ScenePhysics final : public core::PhysicsSystem {
 public:
  explicit ScenePhysics(const WorldSettings& settings = {});
  // Lets go of every component it holds: they keep their settings and wait for a new system.
  ~ScenePhysics() override;
  ScenePhysics(const ScenePhysics&) = delete;
  ScenePhysics& operator=(const ScenePhysics&) = delete;

  // The system installed in `world`, or null when there is none (or another kind).
  static ScenePhysics* of(const core::World& world);

  // One fixed step of the scene (see the file comment). A system serves one world: the first
  // world it steps or syncs.
  void step(core::World& world, float dt) override;
  // Steps 1 and 2 without stepping: queries between steps see the objects where they are now.
  void sync(core::World& world);

  // Every enabled collider of the world on a layer of `layer_mask` that overlaps the sphere
  // (touching counts, triggers included), in a fixed order, written over `out`.
  void overlap_sphere(core::World& world, glm::vec3 centre, float radius, std::uint32_t layer_mask,
                      std::vector<Collider*>& out);

  PhysicsWorld& physics() { return physics_; }
  const PhysicsWorld& physics() const { return physics_; }
  std::size_t body_count() const { return bodies_.size(); }
  std::size_t collider_count() const { return colliders_.size(); }

 private:
  friend class PhysicsComponent;
  friend class Collider;
  friend class RigidBody;

  void bind(core::World& world);
  void adopt_newcomers();
  void adopt(RigidBody& body);
  void adopt(Collider& collider);
  void forget(RigidBody& body);
  void forget(Collider& collider);
  void attach_colliders();
  void sync_bodies();
  void sync_colliders();
  void sync_collider(Collider& c);
  void write_back();
  void dispatch();

  PhysicsWorld physics_;
  core::World* world_ = nullptr;
  std::vector<RigidBody*> bodies_;
  std::vector<Collider*> colliders_;
  bool attachments_dirty_ = false;
  std::vector<PhysicsComponent*> adopting_;
  std::vector<PhysicsEvent> events_;
  std::vector<ColliderId> found_;
};

// The same query on the world's installed ScenePhysics; empty when it has none.
void overlap_sphere(core::World& world, glm::vec3 centre, float radius, std::uint32_t layer_mask,
                    std::vector<Collider*>& out);

}  // namespace platform::physics
