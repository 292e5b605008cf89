// The world's bookkeeping and the frame loop (the order is written down in world.h).
#include "platform/core/world.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/core/reflect.h"

namespace platform::core {

// A handle is an index plus a generation. Freeing an object raises its slot's generation, so a
// handle made as (5, 1) stops resolving even after slot 5 holds a new object, whose handle is (5,
// 2).
Object* resolve_object(const World* world, std::uint32_t index, std::uint32_t generation) {
  if (index >= world->objects_.size()) return nullptr;
  auto& s = world->objects_[index];
  return s.gen == generation ? s.object.get() : nullptr;
}

// Unlike an object slot, a component slot only borrows its pointer; the owning object's component
// list keeps the component alive. Whoever frees a component must therefore clear its slot first.
Component* resolve_component(const World* world, std::uint32_t index, std::uint32_t generation) {
  if (index >= world->components_.size()) return nullptr;
  auto& s = world->components_[index];
  return s.gen == generation ? s.component : nullptr;
}

World::World() {
  objects_.emplace_back();  // slot 0 is never used, so an empty handle never resolves
  components_.emplace_back();
}

World::~World() {
  clear();
  // The states outlive every object (a behaviour's teardown may still use one), and go newest
  // first: a state made later may hold on to an earlier one.
  for (auto it = state_order_.rbegin(); it != state_order_.rend(); ++it) it->destroy(it->state);
}

// One counter serves every world in the process, so a number means the same kind of state in each
// of them. It is atomic because worlds may live on different threads.
std::size_t World::next_state_slot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

// ---- Objects --------------------------------------------------------------------------------

Object* World::make_object(std::string name, Object* parent, bool is_template) {
  // The slot freed last is reused first. Its generation was raised when it was freed, so the
  // handle built below differs from any the previous object had.
  std::uint32_t index;
  if (!free_objects_.empty()) {
    index = free_objects_.back();
    free_objects_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(objects_.size());
    objects_.emplace_back();
  }
  auto& slot = objects_[index];
  ++objects_made_;
  slot.object = std::make_unique<Object>(*this, std::move(name));
  Object* o = slot.object.get();
  o->self_ = ObjectRef(this, index, slot.gen);
  // Being a template is inherited, so a plain object made under a template becomes one too. Only
  // templates without a parent are listed in templates_; the others are reached through their
  // parent.
  o->is_template_ = is_template || (parent && parent->is_template_);
  ++live_objects_;
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o);
  } else if (o->is_template_) {
    templates_.push_back(o);
  } else {
    roots_.push_back(o);
  }
  // A template is never active, whatever its parent, and this alone keeps its behaviours from
  // waking.
  o->active_in_hierarchy_ = !o->is_template_ && (!parent || parent->active_in_hierarchy_);
  // A handle is noted rather than a pointer, so an object gone before the batch ends is simply
  // passed over.
  if (batch_depth_ > 0) batch_objects_.push_back(o->self_);
  return o;
}

Object* World::create_object(std::string name, Object* parent) { return make_object(std::move(name), parent, false); }

Object* World::create_template(std::string name, Object* parent) { return make_object(std::move(name), parent, true); }

void World::attach_root(Object* o) { roots_.push_back(o); }

void World::detach_root(Object* o) { roots_.remove(o); }

// Gives the component a slot and handle and, for a behaviour, enters it for the frame moments and
// wakes it. Inside a batch the waking is left to end_batch(), when the whole tree is in place.
void World::register_component(Object& owner, Component& c) {
  std::uint32_t index;
  if (!free_components_.empty()) {
    index = free_components_.back();
    free_components_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(components_.size());
    components_.emplace_back();
  }
  components_[index].component = &c;
  c.owner_ = &owner;
  c.self_ = ComponentRef(this, index, components_[index].gen);
  // The hook runs after the owner and handle are set, so it can use both.
  c.on_attached();
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    // Every behaviour joins every moment list at first; for_each_live_behaviour() drops it from
    // the lists whose moment its class skips.
    for (auto& list : moment_behaviours_) list.push_back(c.self_);
    if (batch_depth_ == 0 && owner.active_in_hierarchy_) wake(*b);
  }
}

// A handle from another world gives null here, even if its object is alive there.
Object* World::resolve(ObjectRef h) const { return h.world() == this ? h.get() : nullptr; }
Component* World::resolve(ComponentRef h) const { return h.world() == this ? h.get() : nullptr; }

// Copies parents before children and records each original with its copy in `map`, which copy_of()
// needs to redirect references. Components whose class has no clone function are left out of the
// copy.
Object* World::copy_tree(const Object& src, Object* parent, std::vector<std::pair<const Object*, Object*>>& map) {
  Object* o = make_object(src.name_, parent, false);
  o->tag_ = src.tag_;
  o->layer_ = src.layer_;
  o->active_self_ = src.active_self_;
  // make_object() assumed the object was switched on itself; the original may not be, so the state
  // is worked out again. Under a template it stays false, as the parent is never active.
  o->active_in_hierarchy_ = src.active_self_ && (!parent || parent->active_in_hierarchy_);
  o->transform_.local_position_ = src.transform_.local_position_;
  o->transform_.local_rotation_ = src.transform_.local_rotation_;
  o->transform_.local_scale_ = src.transform_.local_scale_;
  // The three values were written past the setters. A new transform starts with its local matrix
  // marked stale, so only this mark for the world matrix is needed.
  o->transform_.mark_dirty();
  map.emplace_back(&src, o);
  for (auto& c : src.components_) {
    if (!c->info_ || !c->info_->clone) continue;
    auto copy = c->info_->clone(*c);
    // The class info must come along: copy_of() walks it to find the fields that hold references,
    // and find_component() matches on it.
    copy->info_ = c->info_;
    o->add_component(std::move(copy));
  }
  for (auto* ch : src.children_) copy_tree(*ch, o, map);
  return o;
}

// Without a position or rotation the copy keeps the original's local values, now relative to the
// new parent.
Object* World::instantiate(const Object& original, Object* parent) {
  return copy_of(original, parent, nullptr, nullptr);
}

Object* World::instantiate(const Object& original, glm::vec3 position, glm::quat rotation, Object* parent) {
  return copy_of(original, parent, &position, &rotation);
}

// Works in a fixed order: copy the tree, redirect references, place the root, then wake. The batch
// holds back all waking until the end, so no behaviour sees a half-built copy.
Object* World::copy_of(const Object& original, Object* parent, const glm::vec3* position, const glm::quat* rotation) {
  // Copies made while this one wakes count as nested in it.
  if (copy_depth_ >= k_max_copy_depth && copy_fault_.empty())
    copy_fault_ = "object \"" + original.name() + "\" is copied inside its own copies more than " +
                  std::to_string(k_max_copy_depth) + " levels deep";
  ++copy_depth_;
  begin_batch();
  std::vector<std::pair<const Object*, Object*>> map;
  Object* root = copy_tree(original, parent, map);
  // Made, so that callers keep working, but asleep for good.
  if (!copy_fault_.empty()) root->set_active(false);
  // References into the original tree now point at the matching objects of the copy.
  const RefRemap remap = [&map](ObjectRef r) -> ObjectRef {
    // The search compares live pointers. An empty reference, or one to something outside the
    // copied tree, matches nothing and is returned unchanged.
    Object* target = r.get();
    for (auto& [from, to] : map)
      if (from == target) return to->handle();
    return r;
  };
  // Going up through the base classes matters, as each class lists its own fields and an inherited
  // reference would otherwise still point into the original.
  for (auto& [from, to] : map)
    for (auto& c : to->components_)
      for (const ClassInfo* ci = c->info_; ci; ci = ci->base())
        for (auto& f : ci->fields)
          if (f.remap) f.remap(c.get(), remap);
  // Placed before its behaviours wake, so their creation sees where it stands.
  if (position) root->transform_.set_position(*position);
  if (rotation) root->transform_.set_rotation(*rotation);
  // Wakes the copy only if this is the outermost batch; within a larger one it sleeps until that
  // ends. A behaviour that destroys the new root while waking only queues the removal, so the root
  // can still be returned.
  end_batch();
  // Lowered after the waking, which is how copies made by waking behaviours come to be counted as
  // nested.
  --copy_depth_;
  return root;
}

// Removal is never immediate: the object is queued for flush_removals(), or handed to the
// scheduler when there is a delay. Null and objects of another world are ignored.
void World::destroy(Object* object, float delay) {
  if (!object || object->world_ != this) return;
  if (delay > 0.0f) {
    scheduler_.remove_later(object->handle(), delay);
    return;
  }
  // The flag keeps an object from being queued twice, however often its removal is asked for.
  if (object->removal_pending_) return;
  object->removal_pending_ = true;
  removals_.push_back(object);
}

void World::destroy(Component* c) {
  if (!c || !c->owner_ || c->owner_->world_ != this) return;
  if (std::find(component_removals_.begin(), component_removals_.end(), c->self_) != component_removals_.end()) return;
  component_removals_.push_back(c->self_);
}

// With a slash, the first part must name a root: "a/b/c" looks for "b/c" below each root called
// "a" until one has it. A plain name matches at any depth. Inactive objects count in both cases.
Object* World::find(const std::string& path) const {
  const auto slash = path.find('/');
  if (slash != std::string::npos) {
    const std::string head = path.substr(0, slash);
    for (auto* r : roots_)
      if (r->name_ == head)
        if (auto* f = r->find_child(path.substr(slash + 1))) return f;
    return nullptr;
  }
  Object* found = nullptr;
  for_each_object([&](Object& o) {
    if (o.name_ == path) found = &o;
    return !found;
  });
  return found;
}

// Without a slash, substr() takes the whole path as the head, and only top-level templates are
// compared. With one, the first template whose name matches decides the result.
Object* World::find_template(const std::string& path) const {
  const auto slash = path.find('/');
  const std::string head = path.substr(0, slash);
  for (auto* t : templates_)
    if (t->name_ == head) return slash == std::string::npos ? t : t->find_child(path.substr(slash + 1));
  return nullptr;
}

Object* World::find_active(const std::string& name) const {
  Object* found = nullptr;
  for_each_object([&](Object& o) {
    if (o.active_in_hierarchy_ && o.name_ == name) found = &o;
    return !found;
  });
  return found;
}

// Matches are appended; what `out` already holds is kept.
void World::find_with_tag(const std::string& tag, std::vector<Object*>& out) const {
  for_each_object([&](Object& o) {
    if (o.active_in_hierarchy_ && o.tag_ == tag) out.push_back(&o);
    return true;
  });
}

namespace {
// Visits an object before its children, and a false from `fn` ends the whole walk. Children are
// read by index with a fresh count, so the list may grow meanwhile.
bool walk(Object& o, const std::function<bool(Object&)>& fn) {
  if (!fn(o)) return false;
  for (std::size_t i = 0; i < o.child_count(); ++i)
    if (!walk(*o.child(i), fn)) return false;
  return true;
}
}  // namespace

// Starts from the roots only, so templates are never visited and no search built on this can
// return one.
void World::for_each_object(const std::function<bool(Object&)>& fn) const {
  for (std::size_t i = 0; i < roots_.size(); ++i)
    if (!walk(*roots_[i], fn)) return;
}

// Accepts classes derived from `info` and inactive objects. The break leaves just the component
// loop; returning !found is what stops the walk.
Component* World::find_component(const ClassInfo& info) const {
  Component* found = nullptr;
  for_each_object([&](Object& o) {
    for (auto& c : o.components_)
      if (c->info_ && c->info_->derives_from(info)) {
        found = c.get();
        break;
      }
    return !found;
  });
  return found;
}

// ---- Activation -----------------------------------------------------------------------------

void World::begin_batch() { ++batch_depth_; }

// Inner batches only lower the count; the outermost one does the waking.
void World::end_batch() {
  if (--batch_depth_ > 0) return;
  // Wake in the order things were made; waking may make more objects, which wake at once.
  std::vector<ObjectRef> made;
  // Emptied before any callback runs, because a waking behaviour may open a batch of its own that
  // fills this list again.
  made.swap(batch_objects_);
  for (auto& h : made)
    if (auto* o = h.get(); o && o->active_in_hierarchy_) wake_object(*o);
}

// Creation happens once and does not ask whether the behaviour is enabled; on_enable and the
// queued start do.
void World::wake(Behaviour& b) {
  Object& o = *b.owner_;
  if (!b.created_) {
    b.created_ = true;
    b.on_create();
  }
  // on_create may have deactivated the object or disabled the behaviour, so the state is read
  // afresh. One that is already live stops here, so waking twice does no more than waking once.
  if (b.self_.get() != &b || !o.active_in_hierarchy_ || !b.enabled_ || b.live_) return;
  b.live_ = true;
  b.on_enable();
  // Switching a behaviour off and on before its start leaves it queued once, since start_queued_
  // stays set until run_starts() takes it out.
  if (!b.started_ && !b.start_queued_) {
    b.start_queued_ = true;
    pending_start_.push_back(b.self_);
  }
}

// Goes by index because a callback may add components, and checks before each one because a
// callback may also deactivate the object.
void World::wake_object(Object& o) {
  const ObjectRef self = o.self_;
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    if (self.get() != &o || !o.active_in_hierarchy_) return;
    if (auto* b = dynamic_cast<Behaviour*>(o.components_[i].get())) wake(*b);
  }
}

void World::sleep_object(Object& o) {
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    auto* b = dynamic_cast<Behaviour*>(o.components_[i].get());
    if (!b) continue;
    if (b->live_) {
      b->live_ = false;
      b->on_disable();
    }
    // Stopped even for a behaviour that was not live: disabling a behaviour alone leaves its
    // routines running, and deactivating its object is what ends them.
    scheduler_.stop_all(*b);
  }
}

void World::refresh_activity(Object& o, bool parent_active) {
  const bool now = parent_active && o.active_self_ && !o.is_template_;
  // If this object's state does not change, its children's cannot either, so the subtree is
  // skipped.
  if (now == o.active_in_hierarchy_) return;
  // Set before the callbacks, so that they see the new state and a nested change is compared with
  // it.
  o.active_in_hierarchy_ = now;
  const ObjectRef self = o.self_;
  if (batch_depth_ > 0) {
    if (now) batch_objects_.push_back(self);
  } else if (now) {
    wake_object(o);
  } else {
    sleep_object(o);
  }
  if (self.get() != &o) return;
  // Children change with the parent; the list may change under callbacks, so walk handles,
  // kept on one stack that every level of the walk shares (indices stay valid as it grows).
  const std::size_t first = activity_stack_.size();
  // For example, three children take entries 0 to 2; a child with two of its own uses 3 and 4 and
  // cuts the stack back to 3 before the next sibling is read.
  for (auto* c : o.children_) activity_stack_.push_back(c->self_);
  const std::size_t end = activity_stack_.size();
  for (std::size_t i = first; i < end; ++i)
    if (auto* c = activity_stack_[i].get(); c && c->parent_ == &o) refresh_activity(*c, o.active_in_hierarchy_);
  activity_stack_.resize(first);
}

// A behaviour not yet created is ignored, as wake() reads enabled_ when its turn comes.
void World::component_enabled_changed(Component& c) {
  auto* b = dynamic_cast<Behaviour*>(&c);
  if (!b || !b->created_ || !b->owner_->active_in_hierarchy_) return;
  if (b->enabled_ && !b->live_) {
    wake(*b);
  } else if (!b->enabled_ && b->live_) {
    b->live_ = false;
    b->on_disable();
  }
}

// ---- Removal --------------------------------------------------------------------------------

void World::flush_removals() {
  // Removal callbacks may ask for more removals: loop until none are left.
  while (!removals_.empty() || !component_removals_.empty()) {
    std::vector<ComponentRef> comps;
    comps.swap(component_removals_);
    for (auto& h : comps)
      if (auto* c = h.get()) remove_component_now(c);
    std::vector<Object*> objs;
    objs.swap(removals_);
    std::vector<ObjectRef> handles;
    // All handles are taken before the first removal: removing an object frees its children too,
    // and one of them may stand later in this list. Its handle then gives null.
    for (auto* o : objs) handles.push_back(o->self_);
    for (auto& h : handles)
      if (auto* o = h.get()) remove_now(o);
  }
}

// Runs the callbacks while the handle still resolves, then frees the slot, then erases the
// component from its owner, which destroys it. on_destroy goes only to a behaviour that was
// created, and only once.
void World::remove_component_now(Component* c) {
  Object& o = *c->owner_;
  const ComponentRef self = c->self_;
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    if (b->live_) {
      b->live_ = false;
      b->on_disable();
    }
    scheduler_.stop_all(*b);
    if (b->created_ && !b->destroyed_) {
      b->destroyed_ = true;
      b->on_destroy();
    }
  }
  if (self.get() != c) return;
  auto& slot = components_[c->self_.index()];
  slot.component = nullptr;
  // Raising the generation cuts off all existing handles. A counter that wraps round to 0 moves on
  // to 1.
  if (++slot.gen == 0) slot.gen = 1;
  free_components_.push_back(c->self_.index());
  auto it = std::find_if(o.components_.begin(), o.components_.end(), [c](auto& p) { return p.get() == c; });
  if (it != o.components_.end()) o.components_.erase(it);
}

void World::remove_now(Object* o) {
  // Disable the whole tree first, then destroy it, parents before children.
  std::vector<ObjectRef> tree;
  walk(*o, [&](Object& x) {
    tree.push_back(x.self_);
    return true;
  });
  for (auto& h : tree)
    if (auto* x = h.get(); x && x->active_in_hierarchy_) {
      // Cleared before the callbacks, so nothing they do can enable a behaviour on this object
      // again through wake().
      x->active_in_hierarchy_ = false;
      sleep_object(*x);
    }
  for (auto& h : tree)
    if (auto* x = h.get())
      for (std::size_t i = 0; i < x->components_.size(); ++i)
        if (auto* b = dynamic_cast<Behaviour*>(x->components_[i].get())) {
          // Repeated because a callback may have started a routine since the first pass, and
          // because that pass left out objects that were already inactive.
          scheduler_.stop_all(*b);
          if (b->created_ && !b->destroyed_) {
            b->destroyed_ = true;
            b->on_destroy();
          }
        }
  if (!o->self_.get()) return;
  if (o->parent_) {
    auto& sib = o->parent_->children_;
    sib.erase(std::find(sib.begin(), sib.end(), o));
    o->parent_ = nullptr;
  } else if (o->is_template_) {
    templates_.remove(o);
  } else {
    detach_root(o);
  }
  free_object_tree(o);
}

// Only releases slots and memory, children before their parent; remove_now() has made the
// callbacks by then.
void World::free_object_tree(Object* o) {
  for (auto* c : o->children_) free_object_tree(c);
  o->children_.clear();
  for (auto& c : o->components_) {
    auto& slot = components_[c->self_.index()];
    slot.component = nullptr;
    if (++slot.gen == 0) slot.gen = 1;
    free_components_.push_back(c->self_.index());
  }
  const auto index = o->self_.index();
  auto& slot = objects_[index];
  if (++slot.gen == 0) slot.gen = 1;
  auto doomed = std::move(slot.object);  // components die with the object, after the slot is free
  free_objects_.push_back(index);
  --live_objects_;
  doomed.reset();
}

// Removes everything through the normal path, so behaviours get their callbacks. Resetting the
// copy fault lets the next scene make copies that wake again.
void World::clear() {
  for (auto* r : roots_) destroy(r);
  for (auto* t : templates_) destroy(t);
  flush_removals();
  for (auto& list : moment_behaviours_) list.clear();
  pending_start_.clear();
  copy_fault_.clear();
}

// ---- Scenes ---------------------------------------------------------------------------------

std::string World::load_scene_now(const std::string& name) {
  clear();
  // Set before the loader runs, so behaviours woken during loading already see the new name.
  scene_name_ = name;
  if (!loader_) return "no scene loader";
  auto err = loader_(*this, name);
  // A failed load may have built part of the scene; that part is removed again.
  if (!err.empty()) clear();
  return err;
}

void World::perform_scene_load() {
  const std::string name = pending_scene_;
  // Emptied before loading, so a scene asked for during the load is kept for the next frame
  // instead of being wiped.
  pending_scene_.clear();
  auto err = load_scene_now(name);
  if (!err.empty()) log("Scene \"" + name + "\" failed to load: " + err);
}

// ---- The frame ------------------------------------------------------------------------------

void World::queue_operation(ComponentRef target, const MethodInfo& method) {
  // Only the method's address is kept, so the method must outlive the wait until the next frame's
  // first stage.
  queued_calls_.push_back({target, &method});
}

void World::log(const std::string& line) const {
  if (log_sink_)
    log_sink_(line);
  else
    std::fprintf(stderr, "log: %s\n", line.c_str());
}

template <class Fn>
void World::for_each_live_behaviour(std::uint8_t skip_bit, Fn&& fn) {
  // The shift turns a single bit into a list index: 1, 2 and 4 give 0, 1 and 2.
  auto& list = moment_behaviours_[skip_bit >> 1];
  // A snapshot: behaviours made during this moment start in the next frame.
  snapshot_.assign(list.begin(), list.end());
  bool prune = false;
  for (auto& h : snapshot_) {
    // The plain cast holds because register_component() puts nothing but behaviours in these
    // lists.
    auto* b = static_cast<Behaviour*>(h.get());
    if (!b || (b->skip_ & skip_bit)) {
      prune = true;
      continue;
    }
    // Nothing gets a frame before its "before the first frame" call.
    if (b->live_ && b->started_) fn(*b);
  }
  // A behaviour gone, or one whose class does not use the moment, never comes back to it.
  if (prune)
    std::erase_if(list, [skip_bit](const ComponentRef& h) {
      auto* b = static_cast<Behaviour*>(h.get());
      return !b || (b->skip_ & skip_bit);
    });
}

void World::run_starts() {
  if (pending_start_.empty()) return;
  std::vector<ComponentRef> due;
  // Behaviours woken by an on_start go into the emptied queue and are left for a later call.
  due.swap(pending_start_);
  for (auto& h : due) {
    auto* b = static_cast<Behaviour*>(h.get());
    if (!b) continue;
    // Cleared even if the behaviour is asleep, or wake() would not queue it again when it is
    // enabled.
    b->start_queued_ = false;
    if (b->started_) continue;
    if (!b->live_) continue;  // it starts when next enabled
    b->started_ = true;
    b->on_start();
  }
}

void World::advance_clock(double seconds) {
  // Written as a negated test so that NaN is refused along with zero and negative times. The time
  // scale does not apply here, and no frame is counted.
  if (!(seconds > 0.0)) return;
  time_.time += seconds;
  time_.unscaled_time += seconds;
}

void World::frame(float frame_seconds) {
  // With the default limit, a half-second pause counts as a third of a second.
  frame_seconds = std::clamp(frame_seconds, 0.0f, time_.max_frame_time);
  time_.unscaled_delta_time = frame_seconds;
  time_.delta_time = frame_seconds * time_.time_scale;
  time_.time += time_.delta_time;
  time_.unscaled_time += frame_seconds;
  ++time_.frame_count;

  // 1. Input and button presses.
  input_.clear();
  std::swap(input_, pending_input_);
  // Swapped out first, so an operation queued by one of these calls runs in the next frame.
  running_calls_.swap(queued_calls_);
  for (auto& call : running_calls_)
    if (auto* c = call.target.get()) call.method->call(*c);
  running_calls_.clear();

  // 2. Before the first frame.
  run_starts();

  // 3. Physics steps. What they make (a pickup's floating text, made in a trigger handler) is
  // started right after them, so it gets this frame's moments like everything else; what the
  // first two stages made keeps its start for the next frame.
  held_starts_.swap(pending_start_);
  // Time short of a full step carries over: with 0.02 s steps, a 0.05 s frame runs two and leaves
  // about 0.01 s. A frame of 1/3 s holds 16 steps, but at most 8 run by default and the remainder
  // is dropped.
  accumulator_ += time_.delta_time;
  int steps = 0;
  const float frame_dt = time_.delta_time;
  while (accumulator_ >= time_.fixed_delta_time && steps < time_.max_steps_per_frame) {
    accumulator_ -= time_.fixed_delta_time;
    ++steps;
    time_.in_fixed_step = true;
    // Code run inside a step reads the step length as its delta time; the frame's own value is put
    // back after each step.
    time_.delta_time = time_.fixed_delta_time;
    for_each_live_behaviour(Behaviour::k_skip_fixed, [](Behaviour& b) { b.on_fixed_update(); });
    if (physics_) physics_->step(*this, time_.fixed_delta_time);
    time_.in_fixed_step = false;
    time_.delta_time = frame_dt;
  }
  if (steps == time_.max_steps_per_frame && accumulator_ >= time_.fixed_delta_time)
    accumulator_ = 0.0f;  // too far behind: drop the rest rather than spiral
  run_starts();
  // The held starts come first, followed by those queued during the run_starts() just above. The
  // final swap also leaves held_starts_ empty, as the next frame needs it.
  held_starts_.insert(held_starts_.end(), pending_start_.begin(), pending_start_.end());
  pending_start_.clear();
  pending_start_.swap(held_starts_);

  // 4. Frame moments.
  for_each_live_behaviour(Behaviour::k_skip_update, [](Behaviour& b) { b.on_update(); });
  // 5. Routines and delayed calls.
  scheduler_.run_due();
  // 6. After-update moments.
  for_each_live_behaviour(Behaviour::k_skip_late, [](Behaviour& b) { b.on_late_update(); });
  // 7. Removals.
  flush_removals();
  // 8. Drawing.
  if (draw_) draw_();
  // 9. End-of-frame waits.
  scheduler_.run_end_of_frame();
  // Carries out removals asked for while drawing or by end-of-frame routines, so they are done
  // before a scene load.
  flush_removals();
  // 10. Scene load.
  if (!pending_scene_.empty()) perform_scene_load();
  // 11. The frame's preference writes are saved together.
  prefs_->end_frame();
}

void World::dispatch(Object& self, Object& other, void (Behaviour::*moment)(Object&)) {
  // A handler may remove or deactivate either object: look both up again before each call.
  const ObjectRef s = self.self_, o = other.self_;
  for (std::size_t i = 0; i < self.components_.size(); ++i) {
    if (!s.get() || !o.get()) return;
    // Only creation is required, so a disabled behaviour still hears of contacts and triggers.
    if (auto* b = dynamic_cast<Behaviour*>(self.components_[i].get()); b && b->created_) (b->*moment)(other);
  }
}

// Tells the behaviours of `self` only; for the other side to hear of it, the caller makes a second
// call with the two swapped.
void World::dispatch_contact_begin(Object& self, Object& other) { dispatch(self, other, &Behaviour::on_contact_begin); }
void World::dispatch_contact_end(Object& self, Object& other) { dispatch(self, other, &Behaviour::on_contact_end); }
void World::dispatch_trigger_enter(Object& self, Object& other) { dispatch(self, other, &Behaviour::on_trigger_enter); }

}  // namespace platform::core
