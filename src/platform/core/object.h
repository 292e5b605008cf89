// Scene objects: name, tag, layer, active flag, parent and ordered children, a transform and
// components. Objects are made and removed by the World; game code holds ObjectRef handles.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/transform.h"

namespace platform::core {

class ClassInfo;

// `component` as a T (const or not), or null. A final class has no subclasses to look for: an
// exact type comparison is much cheaper than a dynamic_cast, which walks the class hierarchy and
// compares type names on the way (the interface's searches make that a frame-time cost). The
// comparison is of the type records' addresses: the engine and the game are linked into one
// program, where each type has one record, and comparing records by value would compare their
// names with strcmp on every miss.
template <class T, class C>
T* component_cast(C* component) {
  using Plain = std::remove_const_t<T>;
  if constexpr (std::is_final_v<Plain>)
    return component && &typeid(*component) == &typeid(Plain) ? static_cast<T*>(component) : nullptr;
  else
    return dynamic_cast<T*>(component);
}

class Object {
 public:
  Object(World& world, std::string name);
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object();

  World& world() const { return *world_; }
  ObjectRef handle() const { return self_; }

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string t) { tag_ = std::move(t); }
  bool compare_tag(const std::string& t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void set_layer(int l) { layer_ = l; }

  // The object's own flag, and whether it and all its parents are active (a template never is).
  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  // Activating wakes behaviours that never ran and enables them; deactivating disables them and
  // stops their routines, at once, for this object and its descendants.
  void set_active(bool active);
  // True once removal was asked for; the object stays usable until the end of the frame.
  bool removal_pending() const { return removal_pending_; }
  bool is_template() const { return is_template_; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  Object* parent() const { return parent_; }
  ObjectRef parent_ref() const;
  std::size_t child_count() const { return children_.size(); }
  // Child by index in order; nullptr when out of range.
  Object* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const std::vector<Object*>& children() const { return children_; }
  // Re-parents under `parent` (nullptr: a root). With `keep_world` the world position, rotation
  // and scale stay as they were; otherwise the local values stay.
  void set_parent(Object* parent, bool keep_world = true);
  // First descendant (depth first, in child order) with this name, or a "/"-separated path.
  Object* find_child(const std::string& name_or_path) const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T>
  T* get_component() const {
    for (auto& c : components_)
      if (auto* t = component_cast<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  Handle<T> get_component_ref() const {
    auto* c = get_component<T>();
    if (!c) return {};
    auto r = c->handle();
    return Handle<T>(r.world(), r.index(), r.generation());
  }
  template <class T>
  T* get_component_in_children() const {
    if (auto* t = get_component<T>()) return t;
    for (auto* ch : children_)
      if (auto* t = ch->get_component_in_children<T>()) return t;
    return nullptr;
  }
  template <class T>
  void get_components_in_children(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto* ch : children_) ch->get_components_in_children(out);
  }
  // Adds a component of a registered class; the component wakes at once when the object is
  // active (and the world is not in the middle of loading a scene or making a copy).
  template <class T>
  T* add_component() {
    return static_cast<T*>(add_component(std::make_unique<T>()));
  }
  Component* add_component(std::unique_ptr<Component> c);
  Component* add_component(const ClassInfo& info);

 private:
  friend class World;
  friend class Transform;

  void update_active_in_hierarchy(bool parent_active);

  World* world_;
  ObjectRef self_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool removal_pending_ = false;
  bool is_template_ = false;
  Transform transform_;
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace platform::core
