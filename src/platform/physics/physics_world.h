// The physics world: rigid bodies, sphere and box colliders, a fixed-step solver and the contact
// and trigger events of each step. It knows nothing of scene objects; each collider carries a
// user value that the engine's glue uses to find its object.
//
// Conventions (the behaviour game code can rely on):
// - Step: call step(k_fixed_step) once per fixed step. Semi-implicit Euler: velocities take
//   gravity, forces and drag first, then positions move by the new velocity.
// - Forces: add_force accumulates a continuous force that acts over the next step only and is
//   then cleared (so call it every step to push for longer). add_impulse changes the velocity at
//   once by impulse / mass. Kinematic bodies ignore both.
// - Drag: each step multiplies the velocity by 1 / (1 + drag * dt) (angular drag alike).
// - Rotation: a body turns only through friction at its sphere colliders' contacts (a ball
//   rolls), with the inertia of a solid sphere of that collider's radius; a body with only box
//   colliders never turns by physics. freeze_rotation stops the turning.
// - Kinematic bodies never move by themselves; they move when their position is set. Switching
//   a body to kinematic clears its velocity, spin and force.
// - Moving a collider by its pose, or a kinematic body by its position, is a teleport: it gives
//   no velocity to what rests on it (a ball on a box that slides under it stays where it is), but
//   a dynamic sphere in its way is carried along in front of it instead of being passed through
//   (for moves up to 5 units a step: a longer jump is a placement and carries nothing).
// - Solid contacts: dynamic spheres against boxes and spheres; dynamic boxes only against
//   spheres (box-box pairs only overlap as triggers). Moving spheres are swept against
//   non-dynamic colliders (no tunnelling); two dynamic bodies meet by overlap only.
// - Events: a pair of colliders reports events only if at least one of them has a body. A solid
//   contact lasts while the gap stays within the contact offset, so a resting ball touches every
//   step with no flicker. A sphere that crosses a trigger within one step (or a trigger sphere
//   that crosses a collider) gives both the entry and the exit in that step.
// - Ending contacts without separation: disabling or destroying a collider, switching its trigger
//   flag, a pair losing its last body, or layers set so that they no longer meet, ends the pair
//   silently (no contact-end or trigger-exit event), as common engines do; if the pair qualifies
//   again while still touching, a new begin (or entry) follows.
// - Order: events are sorted by pair (the smaller collider handle, then the other); a pair gives
//   at most one event per step, except a crossing of a trigger (entry, then exit).
// - Determinism: the same calls in the same order give the same bits: no clocks, no unordered
//   containers, no library maths besides square roots.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "platform/physics/broad_phase.h"
#include "platform/physics/events.h"
#include "platform/physics/geometry.h"
#include "platform/physics/handles.h"

namespace platform::physics {

inline constexpr float k_fixed_step = 0.02f;
inline constexpr int k_layer_count = 32;
inline constexpr std::uint32_t k_all_layers = 0xFFFFFFFFu;

struct WorldSettings {
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  // Solid colliders closer than this still count as touching (for events).
  float contact_offset = 0.01f;
  // Impacts slower than this along the normal do not bounce, whatever the restitution.
  float bounce_threshold = 2.0f;
};

struct BodyDesc {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec3 angular_velocity{0.0f};
  float mass = 1.0f;
  float drag = 0.0f;
  float angular_drag = 0.05f;
  bool kinematic = false;
  bool use_gravity = true;
  bool freeze_rotation = false;
  std::uint64_t user = 0;
};

struct ColliderDesc {
  ShapeType type = ShapeType::sphere;
  float radius = 0.5f;      // sphere
  glm::vec3 size{1.0f};     // box
  glm::vec3 centre{0.0f};   // shape centre in the pose's local frame
  glm::mat4 pose{1.0f};     // world pose (position, rotation, scale)
  BodyId body;              // the body it moves with, or null for a collider of its own
  std::uint32_t layer = 0;  // 0..31
  bool trigger = false;
  bool enabled = true;
  float friction = 0.6f;     // pairs use the mean of both
  float restitution = 0.0f;  // pairs use the larger of both
  std::uint64_t user = 0;
};

class PhysicsWorld {
 public:
  explicit PhysicsWorld(const WorldSettings& settings = {});

  const WorldSettings& settings() const { return settings_; }
  void set_settings(const WorldSettings& s) { settings_ = s; }
  glm::vec3 gravity() const { return settings_.gravity; }
  void set_gravity(glm::vec3 g) { settings_.gravity = g; }

  // Whether colliders on layers a and b meet at all (contacts and triggers). All do at first.
  void set_layer_collision(std::uint32_t a, std::uint32_t b, bool collide);
  bool layers_collide(std::uint32_t a, std::uint32_t b) const;

  // ---- Bodies. Calls with a stale or null handle do nothing and read as zero.
  BodyId create_body(const BodyDesc& desc);
  // Removes the body; its colliders stay where they are, as colliders with no body.
  void destroy_body(BodyId id);
  bool is_valid(BodyId id) const;

  glm::vec3 position(BodyId id) const;
  glm::quat rotation(BodyId id) const;
  // Teleports the body with its colliders (no sweep, no velocity).
  void set_position(BodyId id, glm::vec3 p);
  void set_rotation(BodyId id, glm::quat q);
  glm::vec3 velocity(BodyId id) const;
  void set_velocity(BodyId id, glm::vec3 v);
  glm::vec3 angular_velocity(BodyId id) const;
  void set_angular_velocity(BodyId id, glm::vec3 w);
  // Continuous force for the next step (see the conventions above).
  void add_force(BodyId id, glm::vec3 f);
  void add_impulse(BodyId id, glm::vec3 j);
  float mass(BodyId id) const;
  void set_mass(BodyId id, float m);  // m > 0
  float drag(BodyId id) const;
  void set_drag(BodyId id, float d);
  float angular_drag(BodyId id) const;
  void set_angular_drag(BodyId id, float d);
  bool is_kinematic(BodyId id) const;
  void set_kinematic(BodyId id, bool kinematic);
  bool uses_gravity(BodyId id) const;
  void set_use_gravity(BodyId id, bool on);
  bool freezes_rotation(BodyId id) const;
  void set_freeze_rotation(BodyId id, bool frozen);
  // A body that is not simulated (its object is inactive) keeps its state and never moves, and
  // it pushes nothing: its colliders count as having no dynamic body.
  bool is_simulated(BodyId id) const;
  void set_simulated(BodyId id, bool on);
  std::uint64_t user(BodyId id) const;
  void set_user(BodyId id, std::uint64_t user);

  // ---- Colliders. Calls with a stale or null handle do nothing and read as defaults.
  ColliderId create_collider(const ColliderDesc& desc);
  // Ends the collider's pairs silently and frees its slot.
  void destroy_collider(ColliderId id);
  bool is_valid(ColliderId id) const;

  // The world pose; for a collider on a body, setting it places the collider relative to the
  // body as it stands now (it then moves with the body).
  void set_pose(ColliderId id, const glm::mat4& world_pose);
  glm::mat4 pose(ColliderId id) const;
  void set_sphere(ColliderId id, float radius, glm::vec3 centre);
  void set_box(ColliderId id, glm::vec3 size, glm::vec3 centre);
  ShapeType shape_type(ColliderId id) const;
  float radius(ColliderId id) const;
  glm::vec3 size(ColliderId id) const;
  glm::vec3 centre(ColliderId id) const;
  // Where the collider is in the world now: sphere centre and radius, or the oriented box.
  // Valid until the next collider is made.
  const WorldShape& world_shape(ColliderId id) const;
  // Disabling ends the collider's pairs silently; a disabled collider is in no test or query.
  void set_enabled(ColliderId id, bool on);
  bool is_enabled(ColliderId id) const;
  void set_trigger(ColliderId id, bool trigger);
  bool is_trigger(ColliderId id) const;
  void set_layer(ColliderId id, std::uint32_t layer);
  std::uint32_t layer(ColliderId id) const;
  // Attaches the collider to a body (null: none), keeping its world pose.
  void set_body(ColliderId id, BodyId body);
  BodyId body(ColliderId id) const;
  void set_material(ColliderId id, float friction, float restitution);
  std::uint64_t user(ColliderId id) const;
  void set_user(ColliderId id, std::uint64_t user);

  // ---- Simulation.
  // Advances the world by dt (normally k_fixed_step) and replaces the event list.
  void step(float dt);
  // The events of the last step, in the documented order. Valid until the next step.
  const std::vector<PhysicsEvent>& events() const { return events_; }

  // Every enabled collider on a layer of `layer_mask` that overlaps the sphere (touching counts),
  // in handle order, written over `out`. Triggers count unless `include_triggers` is false.
  void overlap_sphere(glm::vec3 centre, float radius, std::uint32_t layer_mask, std::vector<ColliderId>& out,
                      bool include_triggers = true) const;

  std::size_t body_count() const { return body_count_; }
  std::size_t collider_count() const { return collider_count_; }

 private:
  static constexpr std::uint32_t k_none = 0xFFFFFFFFu;

  struct Body {
    std::uint32_t generation = 0;
    bool alive = false;
    bool kinematic = false;
    bool use_gravity = true;
    bool freeze_rotation = false;
    bool simulated = true;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 velocity{0.0f};
    glm::vec3 angular_velocity{0.0f};
    glm::vec3 force{0.0f};
    float mass = 1.0f;
    float inv_mass = 1.0f;
    float drag = 0.0f;
    float angular_drag = 0.05f;
    std::uint32_t first_collider = k_none;
    std::uint64_t user = 0;
  };

  // The fields a scrolling collider's placement reads and writes come first, side by side.
  struct Collider {
    std::uint32_t generation = 0;
    bool alive = false;
    bool enabled = true;
    bool moved = false;        // placed anew since the last step; `prev_*` hold the old placement
    bool basis_valid = false;  // false after a change of shape
    bool prev_turned = false;  // turned since the step's start: `prev_axes` hold the old axes
    bool trigger = false;
    ShapeType type = ShapeType::sphere;
    std::uint32_t body = k_none;
    glm::vec3 centre{0.0f};
    glm::mat3 basis{0.0f};  // rotation and scale `shape` was placed with
    glm::mat4 pose{1.0f};   // world pose, or pose relative to the body
    WorldShape shape;
    glm::vec3 prev_centre{0.0f};
    Aabb prev_aabb;
    glm::mat3 prev_axes{1.0f};
    float radius = 0.5f;
    glm::vec3 size{1.0f};
    std::uint32_t next_in_body = k_none;
    std::uint32_t layer = 0;
    std::uint32_t epoch = 0;  // bumped when the collider's pairs end silently
    float friction = 0.6f;
    float restitution = 0.0f;
    std::uint64_t user = 0;
  };

  enum class PairKind : std::uint8_t { none, contact, trigger };

  struct Candidate {
    std::uint32_t lo;
    std::uint32_t hi;
    PairKind kind;
  };

  struct PairState {
    ColliderId lo;
    ColliderId hi;
    std::uint32_t lo_epoch;
    std::uint32_t hi_epoch;
    PairKind kind;
    bool crossed;  // a trigger crossed within the step: entry and exit at once
  };

  struct Link {
    std::uint32_t self;
    std::uint32_t other;
    friend bool operator<(Link a, Link b) { return a.self != b.self ? a.self < b.self : a.other < b.other; }
  };

  Body* body_ptr(BodyId id);
  const Body* body_ptr(BodyId id) const;
  Collider* collider_ptr(ColliderId id);
  const Collider* collider_ptr(ColliderId id) const;
  ColliderId collider_id(std::uint32_t index) const { return {index, colliders_[index].generation}; }

  bool is_dynamic(const Collider& c) const;
  glm::mat4 body_matrix(const Body& b) const;
  glm::mat4 world_pose_of(const Collider& c) const;
  void remember_start(Collider& c);
  void place(Collider& c);
  void reshape(Collider& c, const glm::mat4& world);
  glm::vec3 start_centre(const Collider& c) const { return c.moved ? c.prev_centre : c.shape.centre; }
  const glm::mat3& start_axes(const Collider& c) const { return c.moved && c.prev_turned ? c.prev_axes : c.shape.axes; }
  // A world point relative to where a box stood at the step's start, along its axes then.
  glm::vec3 to_start_frame(const Collider& box, glm::vec3 p) const {
    const glm::vec3 d = p - start_centre(box);
    const glm::mat3& axes = start_axes(box);
    return {glm::dot(d, axes[0]), glm::dot(d, axes[1]), glm::dot(d, axes[2])};
  }
  void place_body_colliders(Body& b);
  void translate_body(std::uint32_t body, glm::vec3 delta);
  void detach(std::uint32_t collider);
  void end_pairs_silently(Collider& c);
  PairKind pair_kind(std::uint32_t a, std::uint32_t b) const;

  void integrate_velocities(float dt);
  void update_broad_phase(float dt);
  void carry_by_teleports();
  void move_bodies(float dt);
  void turn_bodies(float dt);
  void correct_overlaps();
  void collect_events();
  float inverse_inertia(const Body& b, const Collider& c) const;
  void apply_contact(std::uint32_t body_a, std::uint32_t body_b, const Collider& ca, const Collider& cb,
                     glm::vec3 normal, glm::vec3 point);

  WorldSettings settings_;
  std::uint32_t layer_masks_[k_layer_count];
  std::vector<Body> bodies_;
  std::vector<std::uint32_t> free_bodies_;
  std::vector<Collider> colliders_;
  std::vector<std::uint32_t> free_colliders_;
  std::size_t body_count_ = 0;
  std::size_t collider_count_ = 0;

  BroadPhase broad_phase_;
  std::vector<ProxyPair> proxy_pairs_;
  std::vector<Candidate> candidates_;
  std::vector<Link> links_;
  std::vector<PairState> pairs_;
  std::vector<PairState> next_pairs_;
  std::vector<PhysicsEvent> events_;
  std::vector<std::uint32_t> moved_;  // the colliders placed anew since the last step (maybe twice)
};

}  // namespace platform::physics
