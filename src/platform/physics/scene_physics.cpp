// The scene glue of the physics world: taking components in, following the objects, writing
// bodies back and delivering the step's events.
#include "platform/physics/scene_physics.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/scene_loader.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"

namespace platform::physics {

namespace {

// The components of a world not yet taken in by its system (World::state).
struct Newcomers {
  std::vector<PhysicsComponent*> list;
};

// The list lives in the world rather than in a system, so components can queue up before a
// ScenePhysics exists and after one is destroyed.
std::vector<PhysicsComponent*>& newcomers(core::World& world) { return world.state<Newcomers>().list; }

// Index in the high 32 bits, generation in the low 32: index 5 with generation 2 becomes
// 0x0000000500000002. unpack reverses it, and its callers check for null.
std::uint64_t pack(core::ComponentRef h) { return (static_cast<std::uint64_t>(h.index()) << 32) | h.generation(); }

core::Component* unpack(core::World* world, std::uint64_t user) {
  return core::ComponentRef(world, static_cast<std::uint32_t>(user >> 32), static_cast<std::uint32_t>(user)).get();
}

// The scene file's "physics" section.
std::string read_physics_section(core::World& world, const nlohmann::json& j) {
  // A non-empty return is the error text, and an empty one means the section was accepted.
  if (!j.is_object()) return "must be a JSON object";
  ScenePhysics* system = ScenePhysics::of(world);
  // Starting from the current settings keeps the value of a key the section leaves out. Without a
  // system the section is still checked, against defaults.
  WorldSettings s = system ? system->physics().settings() : WorldSettings{};
  for (auto it = j.begin(); it != j.end(); ++it) {
    const nlohmann::json& v = it.value();
    if (it.key() == "gravity") {
      if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        return "gravity must be [x, y, z]";
      s.gravity = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    } else if (it.key() == "bounceThreshold") {
      if (!v.is_number() || v.get<float>() < 0.0f) return "bounceThreshold must be a number of 0 or more";
      s.bounce_threshold = v.get<float>();
    } else {
      return "unknown key \"" + it.key() + "\"";
    }
  }
  // Applied after every key has passed, so a bad key leaves the system's settings untouched.
  if (system) system->physics().set_settings(s);
  return "";
}

// The bool exists so that its initialiser registers the section reader during static
// initialisation.
const bool k_section_registered = [] {
  core::register_scene_section("physics", &read_physics_section);
  return true;
}();

// A layer outside 0 to k_layer_count - 1 counts as layer 0.
std::uint32_t layer_of(const core::Object& o) {
  const int l = o.layer();
  return l >= 0 && l < k_layer_count ? static_cast<std::uint32_t>(l) : 0u;
}

}  // namespace

// ---- PhysicsComponent.

PhysicsComponent::PhysicsComponent() = default;

// The system, slot and waiting state are deliberately not copied: the copy is in no list yet and
// joins one through its own on_attached.
PhysicsComponent::PhysicsComponent(const PhysicsComponent& other) : core::Component(other) {}

PhysicsComponent::~PhysicsComponent() {
  if (waiting_) leave_newcomers();
}

void PhysicsComponent::join_newcomers() {
  // Remembered so that leaving uses the very list that was joined, without asking for the world
  // again.
  waiting_in_ = &world();
  auto& list = newcomers(*waiting_in_);
  slot_ = list.size();
  list.push_back(this);
  waiting_ = true;
}

template <class T>
void PhysicsComponent::take_out(std::vector<T*>& list, std::size_t slot) {
  // Order is not kept: taking slot 1 from A B C D leaves A D C, with D's slot now 1. When the slot
  // is the last one, the element is written over itself and then popped.
  T* last = list.back();
  list[slot] = last;
  last->slot_ = slot;
  list.pop_back();
}

void PhysicsComponent::leave_newcomers() {
  take_out(newcomers(*waiting_in_), slot_);
  waiting_ = false;
}

// ---- ScenePhysics.

ScenePhysics::ScenePhysics(const WorldSettings& settings) : physics_(settings) {}

// Live velocities are saved into desc_, from which the next adopt creates the body; position and
// rotation are read from the transform then. The components must still be alive here, as each one
// rejoins its world's list.
ScenePhysics::~ScenePhysics() {
  for (RigidBody* b : bodies_) {
    b->desc_.velocity = physics_.velocity(b->id_);
    b->desc_.angular_velocity = physics_.angular_velocity(b->id_);
    b->id_ = {};
    b->system_ = nullptr;
    b->join_newcomers();
  }
  for (Collider* c : colliders_) {
    c->id_ = {};
    c->body_ = nullptr;
    c->active_ = false;
    c->layer_ = -1;
    c->system_ = nullptr;
    c->join_newcomers();
  }
}

ScenePhysics* ScenePhysics::of(const core::World& world) { return dynamic_cast<ScenePhysics*>(world.physics()); }

void ScenePhysics::bind(core::World& world) {
  if (!world_) world_ = &world;
}

void ScenePhysics::step(core::World& world, float dt) {
  bind(world);
  if (&world != world_) return;
  sync(world);
  physics_.step(dt);
  write_back();
  dispatch();
}

void ScenePhysics::sync(core::World& world) {
  bind(world);
  if (&world != world_) return;
  // Adoption comes first because it marks the attachments dirty, and attaching comes before the
  // collider pass because sync_collider reads body_.
  adopt_newcomers();
  if (attachments_dirty_) attach_colliders();
  sync_bodies();
  sync_colliders();
}

void ScenePhysics::adopt_newcomers() {
  auto& list = newcomers(*world_);
  if (list.empty()) return;
  // In the order of their component slots: the same for the same run, whatever order they came.
  std::vector<PhysicsComponent*>& mine = adopting_;
  // Works on a copy, since leave_newcomers reorders and shrinks the list itself. The member vector
  // keeps its capacity between calls.
  mine.assign(list.begin(), list.end());
  std::sort(mine.begin(), mine.end(),
            [](PhysicsComponent* a, PhysicsComponent* b) { return a->handle().index() < b->handle().index(); });
  // All leave before any is adopted: slot_ serves both lists, and adopt overwrites it with the
  // slot in the system's list.
  for (PhysicsComponent* c : mine) c->leave_newcomers();
  // Bodies first, so colliders taken in with them attach at once.
  for (PhysicsComponent* c : mine)
    if (auto* b = dynamic_cast<RigidBody*>(c)) adopt(*b);
  for (PhysicsComponent* c : mine)
    if (auto* k = dynamic_cast<Collider*>(c)) adopt(*k);
}

void ScenePhysics::adopt(RigidBody& b) {
  core::Object& o = b.object();
  core::Transform& t = o.transform();
  BodyDesc d = b.desc_;
  d.position = t.position();
  d.rotation = t.rotation();
  d.user = pack(b.handle());
  b.id_ = physics_.create_body(d);
  physics_.set_simulated(b.id_, o.active_in_hierarchy());
  // Force gathered while the body waited is handed over once, then cleared so a later adoption
  // does not apply it again.
  if (b.pending_force_ != glm::vec3(0.0f)) physics_.add_force(b.id_, b.pending_force_);
  b.pending_force_ = glm::vec3(0.0f);
  // Recording the current version keeps the next sync_bodies from taking the starting placement
  // for a teleport.
  b.seen_version_ = t.version();
  b.written_version_ = t.version();
  b.written_position_ = d.position;
  b.written_rotation_ = d.rotation;
  b.system_ = this;
  b.slot_ = bodies_.size();
  bodies_.push_back(&b);
  attachments_dirty_ = true;
}

void ScenePhysics::adopt(Collider& c) {
  core::Object& o = c.object();
  core::Transform& t = o.transform();
  ColliderDesc d;
  c.describe(d);
  d.pose = t.local_to_world();
  d.trigger = c.trigger_;
  d.friction = c.friction_;
  d.restitution = c.bounciness_;
  d.layer = layer_of(o);
  d.enabled = c.enabled() && o.active_in_hierarchy();
  d.user = pack(c.handle());
  c.id_ = physics_.create_collider(d);
  c.active_ = d.enabled;
  // The raw layer is stored, not the one from layer_of. With layer -1 the physics gets 0 but -1 is
  // kept, so sync_collider sees no change until the object's layer really changes.
  c.layer_ = o.layer();
  c.seen_version_ = t.version();
  c.body_ = nullptr;
  c.system_ = this;
  c.slot_ = colliders_.size();
  colliders_.push_back(&c);
  attachments_dirty_ = true;
}

void ScenePhysics::forget(RigidBody& b) {
  physics_.destroy_body(b.id_);
  // No collider may keep a pointer to the departing body. The dirty flag set below makes the next
  // sync search for another body further up.
  for (Collider* c : colliders_)
    if (c->body_ == &b) c->body_ = nullptr;
  PhysicsComponent::take_out(bodies_, b.slot_);
  b.id_ = {};
  b.system_ = nullptr;
  attachments_dirty_ = true;
}

// Removing a collider changes no other collider's body, so the attachments need not be marked
// dirty.
void ScenePhysics::forget(Collider& c) {
  physics_.destroy_collider(c.id_);
  PhysicsComponent::take_out(colliders_, c.slot_);
  c.id_ = {};
  c.body_ = nullptr;
  c.system_ = nullptr;
}

void ScenePhysics::attach_colliders() {
  attachments_dirty_ = false;
  for (Collider* c : colliders_) {
    RigidBody* found = nullptr;
    // Walks up from the collider's own object and stops at the first body this system holds; a
    // body still waiting is passed over.
    for (core::Object* o = &c->object(); o && !found; o = o->parent())
      if (auto* b = o->get_component<RigidBody>(); b && b->system_ == this) found = b;
    if (found == c->body_) continue;
    c->body_ = found;
    physics_.set_body(c->id_, found ? found->id_ : BodyId::null());
  }
}

void ScenePhysics::sync_bodies() {
  for (RigidBody* b : bodies_) {
    core::Object& o = b->object();
    const bool active = o.active_in_hierarchy();
    if (physics_.is_simulated(b->id_) != active) physics_.set_simulated(b->id_, active);
    core::Transform& t = o.transform();
    const unsigned v = t.version();
    // write_back records the version after its own writes, so a difference means something else
    // moved the object. If write_back left 12 and the game moves the object to 13, the body is
    // teleported.
    if (v == b->seen_version_) continue;
    // Moved by the game: a teleport.
    physics_.set_position(b->id_, t.position());
    physics_.set_rotation(b->id_, t.rotation());
    b->seen_version_ = v;
  }
}

void ScenePhysics::sync_colliders() {
  for (Collider* c : colliders_) sync_collider(*c);
}

void ScenePhysics::sync_collider(Collider& c) {
  core::Object& o = c.object();
  const bool active = c.enabled() && o.active_in_hierarchy();
  if (active != c.active_) {
    physics_.set_enabled(c.id_, active);
    c.active_ = active;
  }
  // Leaving before the layer and version are recorded keeps changes made while inactive pending,
  // so the first sync after reactivation applies them.
  if (!active) return;  // placed again when it comes back
  if (o.layer() != c.layer_) {
    physics_.set_layer(c.id_, layer_of(o));
    c.layer_ = o.layer();
  }
  const core::Transform& t = o.transform();
  const unsigned v = t.version();
  if (v == c.seen_version_) return;
  // A collider on a child object does not meet the condition below and gets its pose set from its
  // own transform.
  c.seen_version_ = v;
  // On the body's own object and only moved by the body's write-back: it already sits there.
  if (c.body_ && &c.body_->object() == &o && v == c.body_->written_version_) return;
  physics_.set_pose(c.id_, t.local_to_world());
}

void ScenePhysics::write_back() {
  for (RigidBody* b : bodies_) {
    // Kinematic bodies take their placement from the object, so writing back would reverse that
    // direction.
    if (physics_.is_kinematic(b->id_) || !physics_.is_simulated(b->id_)) continue;
    const glm::vec3 p = physics_.position(b->id_);
    const glm::quat q = physics_.rotation(b->id_);
    // Exact comparison is intended: a body at rest leaves its transform and version alone, so its
    // colliders need no new pose.
    if (p == b->written_position_ && q == b->written_rotation_) continue;
    core::Transform& t = b->object().transform();
    t.set_position(p);
    t.set_rotation(q);
    b->written_position_ = p;
    b->written_rotation_ = q;
    // Read after both setters, so that the version covers both writes; an earlier reading could
    // make the next sync treat the write-back as a teleport.
    b->seen_version_ = t.version();
    b->written_version_ = t.version();
  }
}

void ScenePhysics::dispatch() {
  // Handlers run game code during the loop, so it walks a copy instead of the physics world's own
  // event list.
  events_.assign(physics_.events().begin(), physics_.events().end());
  core::World& world = *world_;
  auto deliver = [&world](EventType type, core::ObjectRef self_ref, core::ObjectRef other_ref) {
    core::Object* self = self_ref.get();
    core::Object* other = other_ref.get();
    if (!self || !other) return;
    switch (type) {
      case EventType::contact_begin:
        world.dispatch_contact_begin(*self, *other);
        break;
      case EventType::contact_end:
        world.dispatch_contact_end(*self, *other);
        break;
      case EventType::trigger_enter:
        world.dispatch_trigger_enter(*self, *other);
        break;
      case EventType::trigger_exit:
        break;  // no behaviour moment for it
    }
  };
  for (const PhysicsEvent& e : events_) {
    if (e.type == EventType::trigger_exit) continue;
    core::Component* a = unpack(world_, e.user_a);
    core::Component* b = unpack(world_, e.user_b);
    if (!a || !b) continue;
    // The components are looked up once, and the object references then serve both deliveries. A
    // handler that removes just the collider component does not stop the second delivery.
    const core::ObjectRef oa = a->object_ref();
    const core::ObjectRef ob = b->object_ref();
    deliver(e.type, oa, ob);
    deliver(e.type, ob, oa);
  }
}

void ScenePhysics::overlap_sphere(core::World& world, glm::vec3 centre, float radius, std::uint32_t layer_mask,
                                  std::vector<Collider*>& out) {
  // Cleared before the world check, so asking about a world this system does not serve gives an
  // empty result.
  out.clear();
  sync(world);
  if (&world != world_) return;
  physics_.overlap_sphere(centre, radius, layer_mask, found_);
  // The cast holds because adopt stores a Collider's own handle as the user value of each collider
  // it creates.
  for (ColliderId id : found_)
    if (core::Component* c = unpack(world_, physics_.user(id))) out.push_back(static_cast<Collider*>(c));
}

void overlap_sphere(core::World& world, glm::vec3 centre, float radius, std::uint32_t layer_mask,
                    std::vector<Collider*>& out) {
  if (ScenePhysics* s = ScenePhysics::of(world))
    s->overlap_sphere(world, centre, radius, layer_mask, out);
  else
    out.clear();
}

}  // namespace platform::physics
