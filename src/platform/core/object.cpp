// Scene objects: hierarchy, activation and components; the world does the bookkeeping.
#include "platform/core/object.h"

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace platform::core {

Object::Object(World& world, std::string name) : world_(&world), name_(std::move(name)), transform_(*this) {}

Object::~Object() = default;

ObjectRef Object::parent_ref() const { return parent_ ? parent_->handle() : ObjectRef(); }

void Object::set_active(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  // A root has no parent to hold it back, so it is refreshed as if under an active one.
  world_->refresh_activity(*this, parent_ ? parent_->active_in_hierarchy_ : true);
}

void Object::set_parent(Object* parent, bool keep_world) {
  if (parent == parent_) return;
  // The walk starts at the new parent itself, so parenting an object to itself is refused too.
  for (Object* p = parent; p; p = p->parent_)
    if (p == this) return;  // never under one's own descendant
  // The world values are read before the parent changes, because they depend on the old chain.
  const glm::vec3 pos = transform_.position();
  const glm::quat rot = transform_.rotation();
  const glm::vec3 scale = transform_.lossy_scale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::find(sib.begin(), sib.end(), this));
  } else if (!is_template_) {
    world_->detach_root(this);
  }
  parent_ = parent;
  if (parent_)
    parent_->children_.push_back(this);
  else if (!is_template_)
    world_->attach_root(this);
  transform_.dirty_ = false;  // force the descendants to be marked too
  transform_.mark_dirty();
  if (keep_world) {
    transform_.set_position(pos);
    transform_.set_rotation(rot);
    const glm::vec3 ps = parent_ ? parent_->transform_.lossy_scale() : glm::vec3(1.0f);
    // World scale divided by the parent's gives the local one: 6 under a parent of 2 becomes 3. An
    // axis where the parent's scale is 0 gets 0 instead of a division by zero.
    transform_.set_local_scale(
        glm::vec3(ps.x != 0 ? scale.x / ps.x : 0, ps.y != 0 ? scale.y / ps.y : 0, ps.z != 0 ? scale.z / ps.z : 0));
  }
  world_->refresh_activity(*this, parent_ ? parent_->active_in_hierarchy_ : !is_template_);
}

// For "a/b/c" a direct child "a" must exist, and "b/c" is then looked up from it. Only the first
// child with that name is followed. The last part has no slash, so it may match at any depth
// below.
Object* Object::find_child(const std::string& path) const {
  const auto slash = path.find('/');
  if (slash != std::string::npos) {
    for (auto* c : children_)
      if (c->name_ == path.substr(0, slash)) return c->find_child(path.substr(slash + 1));
    return nullptr;
  }
  // Direct children are all compared before any is descended into, so a child wins over an earlier
  // sibling's descendant.
  for (auto* c : children_)
    if (c->name_ == path) return c;
  for (auto* c : children_)
    if (auto* f = c->find_child(path)) return f;
  return nullptr;
}

Component* Object::add_component(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // typeid on the dereferenced pointer gives the object's real class, not Component.
  if (!raw->info_) raw->info_ = ClassRegistry::instance().find(std::type_index(typeid(*raw)));
  components_.push_back(std::move(c));
  // By now the component has its class record and is in the list.
  world_->register_component(*this, *raw);
  return raw;
}

Component* Object::add_component(const ClassInfo& info) {
  if (!info.create) return nullptr;
  auto c = info.create();
  // Set first, so the overload below skips its lookup by type.
  c->info_ = &info;
  return add_component(std::move(c));
}

}  // namespace platform::core
