// The physics world's bookkeeping (slots, handles, attachments) and its fixed step: velocities,
// broad phase, teleport carrying, swept motion, spin, overlap correction and events.
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>

namespace platform::physics {

namespace {

// world_shape() returns a reference, so a stale handle needs an object that outlives the call to
// refer to.
const WorldShape k_empty_shape{};

// Builds the inverse of "rotate by q, then move by p". The transpose of a rotation is its inverse
// only while q has unit length. The last column is the moved origin turned back: with no rotation
// and p = (0, 2, 0) it is (0, -2, 0), so the world point (0, 2, 0) lands on the origin.
glm::mat4 inverse_rigid(glm::vec3 p, glm::quat q) {
  const glm::mat3 rt = glm::transpose(glm::mat3_cast(q));
  glm::mat4 inv(rt);
  inv[3] = glm::vec4(-(rt * p), 1.0f);
  return inv;
}

float length_of(glm::vec3 v) { return std::sqrt(glm::dot(v, v)); }

}  // namespace

PhysicsWorld::PhysicsWorld(const WorldSettings& settings) : settings_(settings) {
  for (auto& m : layer_masks_) m = k_all_layers;
  // The step's working lists keep their size from step to step; room for a busy scene up
  // front keeps a step in play from growing one (a heap allocation mid-run).
  constexpr std::size_t k_pairs = 256;
  proxy_pairs_.reserve(k_pairs);
  candidates_.reserve(k_pairs);
  links_.reserve(k_pairs);
  pairs_.reserve(k_pairs);
  next_pairs_.reserve(k_pairs);
  events_.reserve(k_pairs);
}

// Both rows are written because layers_collide() reads only the row of its first argument. For
// layers 1 and 3, bit 3 of mask 1 and bit 1 of mask 3 change together. An out-of-range layer
// changes nothing.
void PhysicsWorld::set_layer_collision(std::uint32_t a, std::uint32_t b, bool collide) {
  if (a >= k_layer_count || b >= k_layer_count) return;
  if (collide) {
    layer_masks_[a] |= 1u << b;
    layer_masks_[b] |= 1u << a;
  } else {
    layer_masks_[a] &= ~(1u << b);
    layer_masks_[b] &= ~(1u << a);
  }
}

bool PhysicsWorld::layers_collide(std::uint32_t a, std::uint32_t b) const {
  if (a >= k_layer_count || b >= k_layer_count) return false;
  return (layer_masks_[a] >> b) & 1u;
}

// ---- Slots and handles.

PhysicsWorld::Body* PhysicsWorld::body_ptr(BodyId id) {
  // The empty handle ends here too: its index is the largest 32-bit value. The reference taken
  // below points into the slot array, so a pointer returned from here must not be kept across the
  // creation of another body.
  if (id.index >= bodies_.size()) return nullptr;
  Body& b = bodies_[id.index];
  return b.alive && b.generation == id.generation ? &b : nullptr;
}

const PhysicsWorld::Body* PhysicsWorld::body_ptr(BodyId id) const {
  return const_cast<PhysicsWorld*>(this)->body_ptr(id);
}

PhysicsWorld::Collider* PhysicsWorld::collider_ptr(ColliderId id) {
  if (id.index >= colliders_.size()) return nullptr;
  Collider& c = colliders_[id.index];
  return c.alive && c.generation == id.generation ? &c : nullptr;
}

const PhysicsWorld::Collider* PhysicsWorld::collider_ptr(ColliderId id) const {
  return const_cast<PhysicsWorld*>(this)->collider_ptr(id);
}

bool PhysicsWorld::is_valid(BodyId id) const { return body_ptr(id) != nullptr; }
bool PhysicsWorld::is_valid(ColliderId id) const { return collider_ptr(id) != nullptr; }

// Kinematic and unsimulated bodies count as immovable here, just like colliders without a body.
// The step uses this to decide which side of a pair may be pushed.
bool PhysicsWorld::is_dynamic(const Collider& c) const {
  return c.body != k_none && !bodies_[c.body].kinematic && bodies_[c.body].simulated;
}

glm::mat4 PhysicsWorld::body_matrix(const Body& b) const {
  glm::mat4 m = glm::mat4_cast(b.rotation);
  m[3] = glm::vec4(b.position, 1.0f);
  return m;
}

// The stored pose is relative to the body while there is one and a world matrix otherwise, so code
// that changes `body` has to convert `pose` along with it.
glm::mat4 PhysicsWorld::world_pose_of(const Collider& c) const {
  return c.body != k_none ? body_matrix(bodies_[c.body]) * c.pose : c.pose;
}

// Call this before the shape changes. The first call since the last step wins: a collider moved
// from x = 0 to 1 and then to 3 keeps 0 as its start, so the step sees the whole path. The slot is
// worked out from the address, so `c` must be an element of colliders_.
inline void PhysicsWorld::remember_start(Collider& c) {
  if (c.moved) return;
  c.prev_centre = c.shape.centre;
  c.prev_aabb = c.shape.aabb;
  c.prev_turned = false;
  c.moved = true;
  moved_.push_back(static_cast<std::uint32_t>(&c - colliders_.data()));
}

void PhysicsWorld::place(Collider& c) {
  remember_start(c);
  // A collider of its own is placed by its pose as it is: no copy of the matrix.
  if (c.body == k_none)
    reshape(c, c.pose);
  else
    reshape(c, world_pose_of(c));
}

// Leaves the start placement to the caller, apart from the axes, which are saved only when a full
// placement is about to overwrite them.
void PhysicsWorld::reshape(Collider& c, const glm::mat4& world) {
  // A scrolling box keeps its rotation and scale: only its centre needs working out.
  if (c.basis_valid && same_basis(world, c.basis)) {
    // This keeps the old extents, which is right only while the local shape is unchanged. Setters
    // that change the shape therefore clear basis_valid first.
    replace_at(c.shape, world, c.centre);
    return;
  }
  // It turns (or changed its shape): the sweeps need the axes it started the step with.
  if (c.moved && !c.prev_turned) {
    c.prev_axes = c.shape.axes;
    c.prev_turned = true;
  }
  c.shape = c.type == ShapeType::sphere ? place_sphere(world, c.centre, c.radius) : place_box(world, c.centre, c.size);
  c.basis = glm::mat3(world);
  c.basis_valid = true;
}

// Works each collider out again from the body's pose, for changes that a plain shift can't express
// or that come from outside the step.
void PhysicsWorld::place_body_colliders(Body& b) {
  for (std::uint32_t ci = b.first_collider; ci != k_none; ci = colliders_[ci].next_in_body) place(colliders_[ci]);
}

// Shifts the placed shapes without recording a start. The callers run inside the step, after
// step() has already done so for each collider on a body.
void PhysicsWorld::translate_body(std::uint32_t body, glm::vec3 delta) {
  Body& b = bodies_[body];
  b.position += delta;
  for (std::uint32_t ci = b.first_collider; ci != k_none; ci = colliders_[ci].next_in_body)
    colliders_[ci].shape.translate(delta);
}

// Leaves the collider where it is in the world. The placed shape needs no update because only the
// way the pose is stored changes.
void PhysicsWorld::detach(std::uint32_t collider) {
  Collider& c = colliders_[collider];
  if (c.body == k_none) return;
  // `link` points at the index that leads to the collider, either the body's head or a neighbour's
  // next field, so removing the first one needs no special case.
  std::uint32_t* link = &bodies_[c.body].first_collider;
  while (*link != collider) link = &colliders_[*link].next_in_body;
  *link = c.next_in_body;
  // This must come before the body is cleared, since world_pose_of() needs the body to turn the
  // relative pose into a world one.
  c.pose = world_pose_of(c);
  c.body = k_none;
  c.next_in_body = k_none;
}

// Remembered pairs store the epochs of both colliders. Once the number differs, collect_events()
// no longer takes the old pair for the current one and drops it without an end or exit event.
void PhysicsWorld::end_pairs_silently(Collider& c) { ++c.epoch; }

// ---- Bodies.

BodyId PhysicsWorld::create_body(const BodyDesc& desc) {
  std::uint32_t index;
  if (!free_bodies_.empty()) {
    index = free_bodies_.back();
    free_bodies_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(bodies_.size());
    bodies_.emplace_back();
  }
  Body& b = bodies_[index];
  // The generation outlives the reset below, so handles to the slot's previous body stop matching.
  // Between destruction and reuse it is the `alive` flag that rejects them.
  const std::uint32_t generation = b.generation + 1;
  b = Body{};
  b.generation = generation;
  b.alive = true;
  b.kinematic = desc.kinematic;
  b.use_gravity = desc.use_gravity;
  b.freeze_rotation = desc.freeze_rotation;
  b.position = desc.position;
  b.rotation = desc.rotation;
  b.velocity = desc.kinematic ? glm::vec3(0.0f) : desc.velocity;
  b.angular_velocity = desc.kinematic || desc.freeze_rotation ? glm::vec3(0.0f) : desc.angular_velocity;
  // The floor keeps the inverse finite: a mass of 0 becomes 1e-6 and its inverse about 1e6.
  b.mass = std::fmax(desc.mass, 1e-6f);
  b.inv_mass = 1.0f / b.mass;
  b.drag = desc.drag;
  b.angular_drag = desc.angular_drag;
  b.user = desc.user;
  ++body_count_;
  return {index, generation};
}

// The colliders survive as colliders without a body, at their present place. Each detach() moves
// the head of the list on, which is what ends the loop.
void PhysicsWorld::destroy_body(BodyId id) {
  Body* b = body_ptr(id);
  if (!b) return;
  while (b->first_collider != k_none) detach(b->first_collider);
  b->alive = false;
  free_bodies_.push_back(id.index);
  --body_count_;
}

glm::vec3 PhysicsWorld::position(BodyId id) const {
  const Body* b = body_ptr(id);
  return b ? b->position : glm::vec3(0.0f);
}

glm::quat PhysicsWorld::rotation(BodyId id) const {
  const Body* b = body_ptr(id);
  return b ? b->rotation : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// Counts as a motion: the colliders keep their start from before the jump, so the next step can
// report a trigger that a sphere jumped across. Solid colliders in between do not stop it.
void PhysicsWorld::set_position(BodyId id, glm::vec3 p) {
  if (Body* b = body_ptr(id)) {
    b->position = p;
    place_body_colliders(*b);
  }
}

void PhysicsWorld::set_rotation(BodyId id, glm::quat q) {
  if (Body* b = body_ptr(id)) {
    // Unit length keeps scale out of the body's matrix and keeps the transpose in inverse_rigid()
    // a true inverse.
    b->rotation = glm::normalize(q);
    place_body_colliders(*b);
  }
}

glm::vec3 PhysicsWorld::velocity(BodyId id) const {
  const Body* b = body_ptr(id);
  return b ? b->velocity : glm::vec3(0.0f);
}

void PhysicsWorld::set_velocity(BodyId id, glm::vec3 v) {
  if (Body* b = body_ptr(id)) b->velocity = v;
}

glm::vec3 PhysicsWorld::angular_velocity(BodyId id) const {
  const Body* b = body_ptr(id);
  return b ? b->angular_velocity : glm::vec3(0.0f);
}

void PhysicsWorld::set_angular_velocity(BodyId id, glm::vec3 w) {
  if (Body* b = body_ptr(id)) b->angular_velocity = w;
}

// Forces add up until the next step turns them into velocity and clears them.
void PhysicsWorld::add_force(BodyId id, glm::vec3 f) {
  if (Body* b = body_ptr(id); b && !b->kinematic) b->force += f;
}

// Acts on the velocity at once, whatever the step length: an impulse of 3 on a mass of 2 adds 1.5.
void PhysicsWorld::add_impulse(BodyId id, glm::vec3 j) {
  if (Body* b = body_ptr(id); b && !b->kinematic) b->velocity += j * b->inv_mass;
}

float PhysicsWorld::mass(BodyId id) const {
  const Body* b = body_ptr(id);
  return b ? b->mass : 0.0f;
}

void PhysicsWorld::set_mass(BodyId id, float m) {
  if (Body* b = body_ptr(id)) {
    b->mass = std::fmax(m, 1e-6f);
    b->inv_mass = 1.0f / b->mass;
  }
}

float PhysicsWorld::drag(BodyId id) const {
  const Body* b = body_ptr(id);
  return b ? b->drag : 0.0f;
}

void PhysicsWorld::set_drag(BodyId id, float d) {
  if (Body* b = body_ptr(id)) b->drag = std::fmax(d, 0.0f);
}

float PhysicsWorld::angular_drag(BodyId id) const {
  const Body* b = body_ptr(id);
  return b ? b->angular_drag : 0.0f;
}

void PhysicsWorld::set_angular_drag(BodyId id, float d) {
  if (Body* b = body_ptr(id)) b->angular_drag = std::fmax(d, 0.0f);
}

bool PhysicsWorld::is_kinematic(BodyId id) const {
  const Body* b = body_ptr(id);
  return b && b->kinematic;
}

void PhysicsWorld::set_kinematic(BodyId id, bool kinematic) {
  Body* b = body_ptr(id);
  if (!b || b->kinematic == kinematic) return;
  b->kinematic = kinematic;
  if (kinematic) {
    // Kinematic bodies are skipped by the integration, so a speed or force left here would come
    // back to life when the body turns dynamic again.
    b->velocity = glm::vec3(0.0f);
    b->angular_velocity = glm::vec3(0.0f);
    b->force = glm::vec3(0.0f);
  }
}

bool PhysicsWorld::uses_gravity(BodyId id) const {
  const Body* b = body_ptr(id);
  return b && b->use_gravity;
}

void PhysicsWorld::set_use_gravity(BodyId id, bool on) {
  if (Body* b = body_ptr(id)) b->use_gravity = on;
}

bool PhysicsWorld::freezes_rotation(BodyId id) const {
  const Body* b = body_ptr(id);
  return b && b->freeze_rotation;
}

void PhysicsWorld::set_freeze_rotation(BodyId id, bool frozen) {
  if (Body* b = body_ptr(id)) {
    b->freeze_rotation = frozen;
    if (frozen) b->angular_velocity = glm::vec3(0.0f);
  }
}

bool PhysicsWorld::is_simulated(BodyId id) const {
  const Body* b = body_ptr(id);
  return b && b->simulated;
}

// An unsimulated body keeps its velocity but isn't integrated, moved or pushed. Its colliders stay
// in the world and act as immovable ones; disabling them is a separate call.
void PhysicsWorld::set_simulated(BodyId id, bool on) {
  if (Body* b = body_ptr(id)) b->simulated = on;
}

std::uint64_t PhysicsWorld::user(BodyId id) const {
  const Body* b = body_ptr(id);
  return b ? b->user : 0;
}

void PhysicsWorld::set_user(BodyId id, std::uint64_t user) {
  if (Body* b = body_ptr(id)) b->user = user;
}

// ---- Colliders.

ColliderId PhysicsWorld::create_collider(const ColliderDesc& desc) {
  std::uint32_t index;
  if (!free_colliders_.empty()) {
    index = free_colliders_.back();
    free_colliders_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(colliders_.size());
    colliders_.emplace_back();
  }
  // Taken only after the array may have grown, since growth moves the elements.
  Collider& c = colliders_[index];
  const std::uint32_t generation = c.generation + 1;
  // The epoch goes on counting through reuse of the slot, like the generation, so pairs remembered
  // for an earlier collider can't match the new one.
  const std::uint32_t epoch = c.epoch + 1;
  c = Collider{};
  c.generation = generation;
  c.epoch = epoch;
  c.alive = true;
  c.enabled = desc.enabled;
  c.trigger = desc.trigger;
  c.type = desc.type;
  c.radius = desc.radius;
  c.size = desc.size;
  c.centre = desc.centre;
  // The layer is used as an array index and as a shift count, so an out-of-range one falls back to
  // 0 here and in set_layer().
  c.layer = desc.layer < k_layer_count ? desc.layer : 0;
  c.friction = desc.friction;
  c.restitution = desc.restitution;
  c.user = desc.user;
  c.pose = desc.pose;
  // A null or stale body handle gives a collider without a body, and the pose stays a world
  // matrix.
  if (Body* b = body_ptr(desc.body)) {
    c.body = desc.body.index;
    c.next_in_body = b->first_collider;
    b->first_collider = index;
    // The description's pose is in world space. Multiplying by the body's inverse makes it
    // relative, and any scale in it stays in the collider's own pose.
    c.pose = inverse_rigid(b->position, b->rotation) * desc.pose;
  }
  // Calls reshape() and not place(): a new collider has no earlier position, so it must not be
  // marked as moved.
  reshape(c, world_pose_of(c));
  ++collider_count_;
  return {index, generation};
}

void PhysicsWorld::destroy_collider(ColliderId id) {
  Collider* c = collider_ptr(id);
  if (!c) return;
  // The collider has to leave its body's list before the slot is freed, or the list would run on
  // into whatever collider takes the slot next.
  detach(id.index);
  broad_phase_.remove(id.index);
  end_pairs_silently(*c);
  c->alive = false;
  free_colliders_.push_back(id.index);
  --collider_count_;
}

void PhysicsWorld::set_pose(ColliderId id, const glm::mat4& world_pose) {
  Collider* c = collider_ptr(id);
  if (!c) return;
  if (c->body != k_none) {
    const Body& b = bodies_[c->body];
    // The caller gives a world pose even for a collider on a body; it is stored relative to where
    // the body is now.
    c->pose = inverse_rigid(b.position, b.rotation) * world_pose;
    place(*c);
    return;
  }
  c->pose = world_pose;
  remember_start(*c);
  // The track's boxes come here every step, moved along: this is place() without the calls.
  if (c->basis_valid && same_basis(world_pose, c->basis))
    replace_at(c->shape, world_pose, c->centre);
  else
    reshape(*c, world_pose);
}

glm::mat4 PhysicsWorld::pose(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  return c ? world_pose_of(*c) : glm::mat4(1.0f);
}

void PhysicsWorld::set_sphere(ColliderId id, float radius, glm::vec3 centre) {
  Collider* c = collider_ptr(id);
  if (!c) return;
  c->type = ShapeType::sphere;
  c->radius = radius;
  c->centre = centre;
  // The matrix may well be the same as before, and reshape() would then only move the centre and
  // keep the old size. Clearing the flag forces a full placement.
  c->basis_valid = false;
  place(*c);
}

void PhysicsWorld::set_box(ColliderId id, glm::vec3 size, glm::vec3 centre) {
  Collider* c = collider_ptr(id);
  if (!c) return;
  c->type = ShapeType::box;
  c->size = size;
  c->centre = centre;
  c->basis_valid = false;
  place(*c);
}

ShapeType PhysicsWorld::shape_type(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  return c ? c->type : ShapeType::sphere;
}

float PhysicsWorld::radius(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  return c ? c->radius : 0.0f;
}

glm::vec3 PhysicsWorld::size(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  return c ? c->size : glm::vec3(0.0f);
}

glm::vec3 PhysicsWorld::centre(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  return c ? c->centre : glm::vec3(0.0f);
}

// The reference points into the collider array, so it must not be held across create_collider(),
// which may move the array.
const WorldShape& PhysicsWorld::world_shape(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  return c ? c->shape : k_empty_shape;
}

void PhysicsWorld::set_enabled(ColliderId id, bool on) {
  Collider* c = collider_ptr(id);
  if (!c || c->enabled == on) return;
  c->enabled = on;
  if (on) {
    // Coming back is not a motion: nothing is swept from where it was before.
    c->moved = false;
  } else {
    // No end or exit event follows a disable. The broad phase entry goes as well, because
    // update_broad_phase() skips disabled colliders and would leave the old box in place.
    end_pairs_silently(*c);
    broad_phase_.remove(id.index);
  }
}

bool PhysicsWorld::is_enabled(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  return c && c->enabled;
}

void PhysicsWorld::set_trigger(ColliderId id, bool trigger) {
  Collider* c = collider_ptr(id);
  if (!c || c->trigger == trigger) return;
  c->trigger = trigger;
  // A pair's kind depends on this flag. With a new epoch, a pair that still overlaps starts afresh
  // at the next step, as an enter or a begin, with no exit or end for the old kind.
  end_pairs_silently(*c);
}

bool PhysicsWorld::is_trigger(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  return c && c->trigger;
}

void PhysicsWorld::set_layer(ColliderId id, std::uint32_t layer) {
  if (Collider* c = collider_ptr(id)) c->layer = layer < k_layer_count ? layer : 0;
}

std::uint32_t PhysicsWorld::layer(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  return c ? c->layer : 0;
}

// Changes the owner and not the place. detach() leaves a world pose behind, which the last line
// below makes relative to the new body. A null or stale body only detaches.
void PhysicsWorld::set_body(ColliderId id, BodyId body) {
  Collider* c = collider_ptr(id);
  if (!c) return;
  Body* b = body_ptr(body);
  const std::uint32_t target = b ? body.index : k_none;
  if (c->body == target) return;
  detach(id.index);
  if (b) {
    c->body = target;
    c->next_in_body = b->first_collider;
    b->first_collider = id.index;
    c->pose = inverse_rigid(b->position, b->rotation) * c->pose;
  }
}

BodyId PhysicsWorld::body(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  if (!c || c->body == k_none) return {};
  return {c->body, bodies_[c->body].generation};
}

void PhysicsWorld::set_material(ColliderId id, float friction, float restitution) {
  if (Collider* c = collider_ptr(id)) {
    c->friction = std::fmax(friction, 0.0f);
    c->restitution = std::fmax(restitution, 0.0f);
  }
}

std::uint64_t PhysicsWorld::user(ColliderId id) const {
  const Collider* c = collider_ptr(id);
  return c ? c->user : 0;
}

void PhysicsWorld::set_user(ColliderId id, std::uint64_t user) {
  if (Collider* c = collider_ptr(id)) c->user = user;
}

// Tests the shapes as they are now, including moves made since the last step, by going through the
// slots in order. It doesn't use the broad phase, whose boxes are refreshed only in step().
void PhysicsWorld::overlap_sphere(glm::vec3 centre, float radius, std::uint32_t layer_mask,
                                  std::vector<ColliderId>& out, bool include_triggers) const {
  out.clear();
  for (std::uint32_t i = 0; i < colliders_.size(); ++i) {
    const Collider& c = colliders_[i];
    if (!c.alive || !c.enabled || !((layer_mask >> c.layer) & 1u)) continue;
    if (c.trigger && !include_triggers) continue;
    if (shape_overlaps_sphere(c.shape, centre, radius)) out.push_back(collider_id(i));
  }
}

// ---- The step.

PhysicsWorld::PairKind PhysicsWorld::pair_kind(std::uint32_t a, std::uint32_t b) const {
  const Collider& ca = colliders_[a];
  const Collider& cb = colliders_[b];
  if (!ca.alive || !cb.alive || !ca.enabled || !cb.enabled) return PairKind::none;
  // Two colliders without bodies never form a pair, so a trigger without a body doesn't report
  // static boxes. Past this line, equal body fields mean both sit on the same body.
  if (ca.body == k_none && cb.body == k_none) return PairKind::none;
  if (ca.body == cb.body) return PairKind::none;
  if (!layers_collide(ca.layer, cb.layer)) return PairKind::none;
  if (ca.trigger || cb.trigger) return PairKind::trigger;
  // Solid boxes don't collide with each other, so a contact pair has at least one sphere. The
  // solver and the events rely on that.
  if (ca.type == ShapeType::box && cb.type == ShapeType::box) return PairKind::none;
  return PairKind::contact;
}

void PhysicsWorld::step(float dt) {
  // Events last for one step only: the list is emptied even when the time step is rejected.
  events_.clear();
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  // Starts recorded so far are kept for the next real step.
  if (!(dt > 0.0f)) return;
  integrate_velocities(dt);
  // Colliders on bodies remember where they start, for swept triggers.
  for (Body& b : bodies_) {
    if (!b.alive) continue;
    for (std::uint32_t ci = b.first_collider; ci != k_none; ci = colliders_[ci].next_in_body) {
      remember_start(colliders_[ci]);
    }
  }
  // The order matters from here on. The broad phase needs the new velocities to reach ahead,
  // carrying must precede the sweeps so that balls start clear of moved boxes, and events are
  // judged on the final positions, after the correction.
  update_broad_phase(dt);
  carry_by_teleports();
  move_bodies(dt);
  turn_bodies(dt);
  correct_overlaps();
  collect_events();
  // Cleared last, because the carrying and the trigger sweeps read the starts. Moves made from now
  // on belong to the next step.
  for (std::uint32_t ci : moved_) colliders_[ci].moved = false;
  moved_.clear();
}

void PhysicsWorld::integrate_velocities(float dt) {
  for (Body& b : bodies_) {
    if (!b.alive || !b.simulated) continue;
    if (b.kinematic) {
      b.force = glm::vec3(0.0f);
      continue;
    }
    glm::vec3 v = b.velocity;
    if (b.use_gravity) v += settings_.gravity * dt;
    // A force of 10 on a mass of 2 over 0.02 s adds 0.1 to the velocity.
    v += b.force * (b.inv_mass * dt);
    // Dividing by 1 + drag * dt slows the body without ever turning it round, however large a
    // non-negative drag is: drag 2 with dt 0.5 halves the speed, where multiplying by 1 - drag *
    // dt would stop it dead.
    b.velocity = v * (1.0f / (1.0f + b.drag * dt));
    b.angular_velocity =
        b.freeze_rotation ? glm::vec3(0.0f) : b.angular_velocity * (1.0f / (1.0f + b.angular_drag * dt));
    b.force = glm::vec3(0.0f);
  }
}

void PhysicsWorld::update_broad_phase(float dt) {
  for (std::uint32_t i = 0; i < colliders_.size(); ++i) {
    const Collider& c = colliders_[i];
    if (!c.alive || !c.enabled) continue;
    if (!is_dynamic(c)) {
      // Most colliders: the box around where they were and where they are.
      broad_phase_.set_swept(i, c.shape.aabb, c.moved ? c.prev_aabb : c.shape.aabb, settings_.contact_offset,
                             c.body != k_none);
      continue;
    }
    // A moving collider's box covers its start, its present place and where its velocity would
    // take it. A box from -0.5 to 0.5 with a velocity of 10 and dt = 0.02 reaches to 0.7, before
    // the contact offset is added.
    Aabb box = c.shape.aabb;
    if (c.moved) box.merge(c.prev_aabb);
    const glm::vec3 ahead = bodies_[c.body].velocity * dt;
    box.merge({c.shape.aabb.min + ahead, c.shape.aabb.max + ahead});
    broad_phase_.set(i, box.expanded(settings_.contact_offset), true);
  }
  broad_phase_.find_pairs(proxy_pairs_);

  candidates_.clear();
  links_.clear();
  // The candidates keep the order of the pair list. The overlap correction works through them in
  // that order, and the merge in collect_events() needs them sorted by lower, then higher slot.
  for (const ProxyPair& p : proxy_pairs_) {
    const PairKind kind = pair_kind(p.lo, p.hi);
    if (kind == PairKind::none) continue;
    candidates_.push_back({p.lo, p.hi, kind});
    if (kind != PairKind::contact) continue;
    const Collider& a = colliders_[p.lo];
    const Collider& b = colliders_[p.hi];
    const bool da = is_dynamic(a);
    const bool db = is_dynamic(b);
    // A link is a dynamic sphere against something immovable, and only links are swept. Two
    // dynamic bodies are left to correct_overlaps().
    if (da && !db && a.type == ShapeType::sphere) links_.push_back({p.lo, p.hi});
    if (db && !da && b.type == ShapeType::sphere) links_.push_back({p.hi, p.lo});
  }
  // Puts all links of one sphere side by side, so that move_bodies() can find them with a binary
  // search.
  std::sort(links_.begin(), links_.end());
}

void PhysicsWorld::carry_by_teleports() {
  // A box that moved since the last step sweeps every dynamic sphere in its path along with it,
  // to where the sphere touches it at its new place. The box gives no velocity; the sphere only
  // loses its speed into the box. A box put somewhere else altogether (a jump longer than
  // k_max_carry) carries nothing: what it lands on is pushed out by the overlap correction.
  constexpr float k_max_carry = 5.0f;
  for (const Link& link : links_) {
    Collider& s = colliders_[link.self];
    const Collider& o = colliders_[link.other];
    if (o.type != ShapeType::box || !o.moved) continue;
    // The sphere stands still while the box moves, so its centre is expressed in the box's frame
    // before and after the move. In that frame the box is fixed and the sphere travels from q0 to
    // q1.
    const glm::vec3 q0 = to_start_frame(o, s.shape.centre);
    const glm::vec3 q1 = to_box_frame(o.shape, s.shape.centre);
    const glm::vec3 rel = q1 - q0;
    // The distance is measured at the sphere, so a turn of the box counts as well as its shift.
    if (glm::dot(rel, rel) > k_max_carry * k_max_carry) continue;
    SweepHit hit;
    if (!sweep_sphere_box_local(q0, q1 - q0, s.shape.radius, o.shape.half, hit)) continue;
    // The touching point is turned back to the world with the box's new placement. A box of half
    // size 1 moving from x = -3 to 0 meets a sphere of radius 0.5 at x = 0: q0 is 3, q1 is 0, the
    // hit comes at 1.5 with t = 0.5, and the sphere ends at x = 1.5.
    const glm::vec3 carried = o.shape.centre + o.shape.axes * (q0 + (q1 - q0) * hit.t);
    translate_body(s.body, carried - s.shape.centre);
    Body& b = bodies_[s.body];
    const glm::vec3 n = o.shape.axes * hit.normal;
    const float vn = glm::dot(b.velocity, n);
    // Only the part of the velocity that points into the box is removed; sliding along it is kept.
    if (vn < 0.0f) b.velocity -= n * vn;
  }
}

// Moves each dynamic body to its first hit, lets the contact change the velocity, then spends the
// rest of the time with the new velocity. After the fourth hit the remaining motion is dropped,
// which bounds the work in a tight corner.
void PhysicsWorld::move_bodies(float dt) {
  constexpr int k_max_hits = 4;
  for (std::uint32_t bi = 0; bi < bodies_.size(); ++bi) {
    Body& b = bodies_[bi];
    if (!b.alive || b.kinematic || !b.simulated) continue;
    float remaining = 1.0f;
    for (int iter = 0; iter < k_max_hits; ++iter) {
      const glm::vec3 d = b.velocity * (dt * remaining);
      if (d == glm::vec3(0.0f)) break;
      // Hits lie between 0 and 1, so the first one found is always taken.
      float best_t = 2.0f;
      glm::vec3 best_normal(0.0f);
      std::uint32_t best_self = k_none;
      std::uint32_t best_other = k_none;
      for (std::uint32_t ci = b.first_collider; ci != k_none; ci = colliders_[ci].next_in_body) {
        const Collider& c = colliders_[ci];
        // Only solid spheres are swept. Boxes and triggers on the body just travel along.
        if (!c.enabled || c.trigger || c.type != ShapeType::sphere) continue;
        // Finds the first link of this sphere, as 0 is the smallest possible partner; the loop
        // ends where the next sphere's links begin.
        auto it = std::lower_bound(links_.begin(), links_.end(), Link{ci, 0});
        for (; it != links_.end() && it->self == ci; ++it) {
          const Collider& o = colliders_[it->other];
          SweepHit hit;
          bool got;
          glm::vec3 n;
          if (o.type == ShapeType::box) {
            // The start is a point and the motion a direction, so only the start is taken relative
            // to the box's centre.
            got = sweep_sphere_box_local(to_box_frame(o.shape, c.shape.centre), to_box_axes(o.shape, d), c.shape.radius,
                                         o.shape.half, hit);
            n = o.shape.axes * hit.normal;
          } else {
            got = sweep_sphere_point(c.shape.centre - o.shape.centre, d, c.shape.radius + o.shape.radius, hit);
            n = hit.normal;
          }
          // The strict comparison leaves a tie with the partner found first, so the outcome
          // depends only on the order of the lists.
          if (got && hit.t < best_t) {
            best_t = hit.t;
            best_normal = n;
            best_self = ci;
            best_other = it->other;
          }
        }
      }
      if (best_other == k_none) {
        translate_body(bi, d);
        break;
      }
      translate_body(bi, d * best_t);
      const Collider& self = colliders_[best_self];
      const Collider& other = colliders_[best_other];
      // The immovable side is passed as no body. The point is on the sphere's surface, read after
      // the move above has updated its centre.
      apply_contact(bi, k_none, self, other, best_normal, self.shape.centre - best_normal * self.shape.radius);
      // The share of the step still to come: a hit at 0.25 leaves 0.75, and a second one halfway
      // through that leaves 0.375.
      remaining *= 1.0f - best_t;
    }
  }
}

void PhysicsWorld::turn_bodies(float dt) {
  for (Body& b : bodies_) {
    if (!b.alive || b.kinematic || !b.simulated || b.freeze_rotation) continue;
    // Spinning comes after moving and isn't swept. A collider off the body's centre may swing into
    // something here, which correct_overlaps() then deals with.
    const glm::vec3 w = b.angular_velocity;
    if (w == glm::vec3(0.0f)) continue;
    // First-order quaternion step: no trigonometry, so every platform gets the same bits.
    const glm::quat spin(0.0f, w.x, w.y, w.z);
    const glm::quat q = b.rotation;
    const glm::quat dq = spin * q;
    // The half comes from the quaternion derivative, 0.5 * spin * q. From no rotation, a spin of 2
    // about y over 0.02 s gives (1, 0, 0.02, 0) before normalising, a turn of about 0.04 radians.
    // Normalising removes the length the step adds.
    const float h = 0.5f * dt;
    b.rotation = glm::normalize(glm::quat(q.w + dq.w * h, q.x + dq.x * h, q.y + dq.y * h, q.z + dq.z * h));
    // Colliders on the body were marked as moved at the start of the step, so this keeps
    // their starting placement.
    place_body_colliders(b);
  }
}

// Zero means that a contact can't change the spin, which is also the answer for boxes. For a mass
// of 2 and a radius of 0.5 the inertia is 0.2 and the result 5.
float PhysicsWorld::inverse_inertia(const Body& b, const Collider& c) const {
  if (b.freeze_rotation || c.type != ShapeType::sphere || c.shape.radius <= 0.0f) return 0.0f;
  // Solid sphere: I = 2/5 m r^2.
  return 2.5f * b.inv_mass / (c.shape.radius * c.shape.radius);
}

// `n` points from cb toward ca. The impulses work on local copies of the velocities, written back
// at the end; an immovable side has zero inverse mass and inertia and counts as standing still.
void PhysicsWorld::apply_contact(std::uint32_t body_a, std::uint32_t body_b, const Collider& ca, const Collider& cb,
                                 glm::vec3 n, glm::vec3 point) {
  auto movable = [&](std::uint32_t i) {
    return i != k_none && !bodies_[i].kinematic && bodies_[i].simulated ? &bodies_[i] : nullptr;
  };
  Body* a = movable(body_a);
  Body* b = movable(body_b);
  if (!a && !b) return;
  const float inv_a = a ? a->inv_mass : 0.0f;
  const float inv_b = b ? b->inv_mass : 0.0f;
  const float ii_a = a ? inverse_inertia(*a, ca) : 0.0f;
  const float ii_b = b ? inverse_inertia(*b, cb) : 0.0f;
  const glm::vec3 ra = a ? point - a->position : glm::vec3(0.0f);
  const glm::vec3 rb = b ? point - b->position : glm::vec3(0.0f);
  glm::vec3 va = a ? a->velocity : glm::vec3(0.0f);
  glm::vec3 wa = a ? a->angular_velocity : glm::vec3(0.0f);
  glm::vec3 vb = b ? b->velocity : glm::vec3(0.0f);
  glm::vec3 wb = b ? b->angular_velocity : glm::vec3(0.0f);

  // Velocity of a's surface at the contact point as seen from b's, spin included.
  auto relative = [&] { return (va + glm::cross(wa, ra)) - (vb + glm::cross(wb, rb)); };
  // How much an impulse of 1 along `dir` changes the relative velocity along `dir`. The turning
  // terms vanish when the lever arm is parallel to it.
  auto eff_inv_mass = [&](glm::vec3 dir) {
    const glm::vec3 xa = glm::cross(ra, dir);
    const glm::vec3 xb = glm::cross(rb, dir);
    return inv_a + inv_b + ii_a * glm::dot(xa, xa) + ii_b * glm::dot(xb, xb);
  };
  auto push = [&](glm::vec3 impulse) {
    va += impulse * inv_a;
    wa += glm::cross(ra, impulse) * ii_a;
    vb -= impulse * inv_b;
    wb -= glm::cross(rb, impulse) * ii_b;
  };

  const float vn = glm::dot(relative(), n);
  // Already separating or at rest along the normal, so there is no impulse and no friction either.
  if (vn >= 0.0f) return;
  // Slow impacts don't bounce, or a resting ball would hop on the little speed gravity gives it
  // each step. Otherwise the bouncier side decides: with e = 0.5, an approach at 4 leaves at 2.
  const float e = -vn > settings_.bounce_threshold ? std::fmax(ca.restitution, cb.restitution) : 0.0f;
  const float jn = -(1.0f + e) * vn / eff_inv_mass(n);
  push(n * jn);

  // Coulomb friction at the contact point, which also sets a ball rolling.
  const glm::vec3 u = relative();
  // Taken again after the normal impulse, which may have changed the sliding too; only the part
  // across the normal is left.
  const glm::vec3 ut = u - n * glm::dot(u, n);
  const float slip = length_of(ut);
  if (slip > 0.0f) {
    const glm::vec3 t = ut / slip;
    const float mu = 0.5f * (ca.friction + cb.friction);
    // Enough to stop the sliding, but no more than friction allows for this normal impulse. A ball
    // of mass 1 and radius 0.5 sliding at 7 over a fixed floor has 1 + 10 * 0.25 = 3.5 here, so an
    // impulse of 2 slows it to 5 and spins it at 10, which is pure rolling.
    const float jt = std::fmin(slip / eff_inv_mass(t), mu * jn);
    push(-t * jt);
  }
  if (a) {
    a->velocity = va;
    a->angular_velocity = wa;
  }
  if (b) {
    b->velocity = vb;
    b->angular_velocity = wb;
  }
}

void PhysicsWorld::correct_overlaps() {
  // Pushes apart what the sweeps could not keep apart (teleported bodies, two dynamic bodies,
  // shapes that grew). Over a face the push is along the face's axis only.
  constexpr int k_passes = 2;
  // A push out of one collider can press a sphere into another, so the list is worked through
  // twice, each time with the shapes as the earlier pushes left them.
  for (int pass = 0; pass < k_passes; ++pass) {
    for (const Candidate& cand : candidates_) {
      if (cand.kind != PairKind::contact) continue;
      std::uint32_t si = cand.lo;
      std::uint32_t oi = cand.hi;
      // One side of a contact pair is a sphere, so after this swap `si` is one; the normal then
      // points toward it.
      if (colliders_[si].type != ShapeType::sphere) std::swap(si, oi);
      const Collider& s = colliders_[si];
      const Collider& o = colliders_[oi];
      const bool ds = is_dynamic(s);
      const bool dn = is_dynamic(o);
      if (!ds && !dn) continue;
      const SphereContact c = o.type == ShapeType::box ? sphere_box_contact(s.shape.centre, s.shape.radius, o.shape)
                                                       : sphere_sphere_contact(s.shape.centre, s.shape.radius,
                                                                               o.shape.centre, o.shape.radius);
      // Shallow overlaps within the slop are left alone, so resting balls stay still.
      if (c.distance >= -k_touch_slop) continue;
      const float inv_s = ds ? bodies_[s.body].inv_mass : 0.0f;
      const float inv_o = dn ? bodies_[o.body].inv_mass : 0.0f;
      const float depth = -c.distance;
      if (ds && !dn) {
        translate_body(s.body, c.normal * depth);
      } else if (dn && !ds) {
        translate_body(o.body, -c.normal * depth);
      } else {
        // The lighter body gives way more. With masses 1 and 3 the inverses are 1 and 1/3, so the
        // first moves by 0.75 of the depth and the second by 0.25.
        const float share = inv_s / (inv_s + inv_o);
        translate_body(s.body, c.normal * (depth * share));
        translate_body(o.body, -c.normal * (depth * (1.0f - share)));
      }
      // Moving the bodies apart leaves their velocities as they were; without this they would run
      // into each other again in the next step.
      apply_contact(ds ? s.body : k_none, dn ? o.body : k_none, s, o, c.normal, c.point);
    }
  }
}

// Builds the list of pairs that overlap now, compares it with the one kept from the last step and
// reports the differences. Pairs present in both produce nothing, so a lasting contact is reported
// once.
void PhysicsWorld::collect_events() {
  next_pairs_.clear();
  for (const Candidate& cand : candidates_) {
    const Collider& a = colliders_[cand.lo];
    const Collider& b = colliders_[cand.hi];
    bool now = false;
    bool crossed = false;
    // The sphere of the pair (if any) goes first.
    const bool a_sphere = a.type == ShapeType::sphere;
    const Collider& s = a_sphere ? a : b;
    const Collider& o = a_sphere ? b : a;
    if (cand.kind == PairKind::contact) {
      const float gap =
          o.type == ShapeType::box
              ? sphere_box_contact(s.shape.centre, s.shape.radius, o.shape).distance
              : sphere_sphere_contact(s.shape.centre, s.shape.radius, o.shape.centre, o.shape.radius).distance;
      // Surfaces within the contact offset still count as touching, so a tiny gap under a resting
      // ball doesn't end its contact.
      now = gap <= settings_.contact_offset;
    } else if (s.type == ShapeType::sphere) {
      now = shape_overlaps_sphere(o.shape, s.shape.centre, s.shape.radius);
      if (!now && (s.moved || o.moved)) {
        // Crossed within the step? Sweep the sphere's path relative to the other shape.
        const glm::vec3 s0 = start_centre(s);
        SweepHit hit;
        if (o.type == ShapeType::box) {
          // Each end of the path is expressed in the other shape's frame at that moment, so a
          // trigger that sweeps over a resting ball is found as well as a ball flying through a
          // trigger.
          const glm::vec3 q0 = to_start_frame(o, s0);
          const glm::vec3 q1 = to_box_frame(o.shape, s.shape.centre);
          crossed = sweep_sphere_box_local(q0, q1 - q0, s.shape.radius, o.shape.half, hit);
        } else {
          const glm::vec3 r0 = s0 - start_centre(o);
          const glm::vec3 r1 = s.shape.centre - o.shape.centre;
          crossed = sweep_sphere_point(r0, r1 - r0, s.shape.radius + o.shape.radius, hit);
        }
      }
    } else {
      // Two boxes are compared only where they end up; there is no sweep for this pair.
      now = boxes_overlap(a.shape, b.shape);
    }
    if (now || crossed)
      next_pairs_.push_back({collider_id(cand.lo), collider_id(cand.hi), a.epoch, b.epoch, cand.kind, !now});
  }

  // Reads the user values by slot, so the slots must still hold the pair's own colliders. New
  // pairs come from this step, and ended() checks old ones first.
  auto emit = [&](EventType type, const PairState& p) {
    events_.push_back({type, p.lo, p.hi, colliders_[p.lo.index].user, colliders_[p.hi.index].user});
  };
  auto same_pair = [](const PairState& x, const PairState& y) {
    return x.lo == y.lo && x.hi == y.hi && x.lo_epoch == y.lo_epoch && x.hi_epoch == y.hi_epoch && x.kind == y.kind;
  };
  // An old pair deserves an end event only if both colliders are the same ones, undisturbed, and
  // could still form this kind of pair. After a destroy, a disable or a change of layer rules the
  // pair goes without one.
  auto still_qualifies = [&](const PairState& p) {
    const Collider* lo = collider_ptr(p.lo);
    const Collider* hi = collider_ptr(p.hi);
    return lo && hi && lo->epoch == p.lo_epoch && hi->epoch == p.hi_epoch &&
           pair_kind(p.lo.index, p.hi.index) == p.kind;
  };
  auto ended = [&](const PairState& p) {
    if (still_qualifies(p)) emit(p.kind == PairKind::contact ? EventType::contact_end : EventType::trigger_exit, p);
  };
  auto began = [&](const PairState& p) {
    if (p.kind == PairKind::contact) {
      emit(EventType::contact_begin, p);
      return;
    }
    // A trigger crossed within one step gets both events now, enter first, since the pair isn't
    // kept and could not report its exit later.
    emit(EventType::trigger_enter, p);
    if (p.crossed) emit(EventType::trigger_exit, p);
  };
  // Compares slots only. A pair whose slot was reused must still meet its successor in the merge,
  // where same_pair() tells them apart.
  auto key_less = [](const PairState& x, const PairState& y) {
    return x.lo.index != y.lo.index ? x.lo.index < y.lo.index : x.hi.index < y.hi.index;
  };

  std::size_t i = 0;
  std::size_t j = 0;
  // Walks both sorted lists together. With (1,4) and (2,5) before and (2,5) and (3,6) now, it ends
  // (1,4), says nothing about (2,5) and begins (3,6).
  while (i < pairs_.size() || j < next_pairs_.size()) {
    if (j == next_pairs_.size() || (i < pairs_.size() && key_less(pairs_[i], next_pairs_[j]))) {
      ended(pairs_[i++]);
    } else if (i == pairs_.size() || key_less(next_pairs_[j], pairs_[i])) {
      began(next_pairs_[j++]);
    } else {
      const PairState& was = pairs_[i++];
      const PairState& now = next_pairs_[j++];
      if (same_pair(was, now)) {
        if (now.crossed) ended(was);  // it overlapped before and no longer does
      } else {
        // Same slots, but another generation, epoch or kind: the old pair is closed, silently if
        // it no longer qualifies, before the new one begins.
        ended(was);
        began(now);
      }
    }
  }
  // Keep only what still overlaps for the next step.
  pairs_.clear();
  for (const PairState& p : next_pairs_)
    if (!p.crossed) pairs_.push_back(p);
}

}  // namespace platform::physics
