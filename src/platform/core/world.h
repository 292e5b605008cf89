// The world: every object of the loaded scene and its templates, the clock, the random
// generator, the input of the frame, the scheduler, and the frame loop. An engine context passed
// around, never a global: tests build as many worlds as they like.
//
// One frame, in this order (World::frame):
//   1. the frame's input is latched; operations pressed since the last frame run;
//   2. "before the first frame" calls of behaviours that are enabled and never started;
//   3. physics steps, as many as the accumulated game time asks (bounded): each runs every
//      physics-step moment, then the physics engine, then its contact and trigger events;
//      then the "before the first frame" calls of behaviours those steps made;
//   4. every behaviour's frame moment;
//   5. routines whose wait is over and delayed calls that are due, in due order;
//   6. every behaviour's after-update moment;
//   7. removals asked for this frame take effect (disabled, destroyed, freed);
//   8. the frame is drawn (the host's draw hook);
//   9. end-of-frame waits resume;
//  10. a scene load asked for during the frame happens: the old objects are disabled and
//      destroyed, the new ones are all created and enabled before any of them gets a frame;
//  11. the preference writes of the frame (the new scene's included) are saved together.
// Objects made during any other moment get their first moments in the next frame; objects made
// during the physics steps get theirs from step 4 of the same frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/input.h"
#include "platform/core/object.h"
#include "platform/core/object_list.h"
#include "platform/core/random.h"
#include "platform/core/scheduler.h"
#include "platform/core/services.h"
#include "platform/core/time.h"

namespace platform::core {

class ClassInfo;
class InputObserver;
struct MethodInfo;
class MaterialLibrary;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- Objects -----------------------------------------------------------------------------
  // Makes an active scene object (a root when `parent` is null). Its behaviours wake as they are
  // added, unless a batch is open.
  Object* create_object(std::string name, Object* parent = nullptr);
  // Makes a template: never active, never found by name, only copied.
  Object* create_template(std::string name, Object* parent = nullptr);
  // Copies an object (a template or a scene object) with its children, components and field
  // values; references inside the copied tree point into the copy. The copy is a scene object
  // under `parent` whose behaviours are created and enabled before this returns.
  Object* instantiate(const Object& original, Object* parent = nullptr);
  Object* instantiate(const Object& original, glm::vec3 position, glm::quat rotation, Object* parent = nullptr);
  // Copies made while a copy wakes (a behaviour that copies on enable, in a template that holds
  // it) may nest this deep. A deeper copy is still made but never wakes, and from then on no copy
  // wakes until copy_fault() is cleared: a template whose copies copy themselves ends there, not
  // in a stack overflow.
  static constexpr int k_max_copy_depth = 16;
  // Empty, or what ran past k_max_copy_depth ("object \"Ball\" is copied inside its own copies
  // ..."). The scene loader reports it as the load's fault; World::clear forgets it.
  const std::string& copy_fault() const { return copy_fault_; }
  // Removal takes effect at the end of the frame (or `delay` seconds of game time later).
  void destroy(Object* object, float delay = 0.0f);
  void destroy(Component* component);

  Object* resolve(ObjectRef h) const;
  Component* resolve(ComponentRef h) const;

  // In scene order; valid until an object is made or removed.
  ObjectList::View roots() const { return roots_.view(); }
  ObjectList::View templates() const { return templates_.view(); }
  // First scene object (depth first, in scene order) with this name, active or not; templates
  // are not searched. A "/"-separated path names a root and then children.
  Object* find(const std::string& name_or_path) const;
  // First template with this name (root templates, then their children by path).
  Object* find_template(const std::string& name_or_path) const;
  // First active scene object with this name, as game code looks objects up.
  Object* find_active(const std::string& name) const;
  void find_with_tag(const std::string& tag, std::vector<Object*>& out) const;
  // Calls `fn` for each scene object depth first in scene order; `fn` returns false to stop.
  void for_each_object(const std::function<bool(Object&)>& fn) const;
  // First component of a class in scene order.
  Component* find_component(const ClassInfo& info) const;
  template <class T>
  T* find_component() const {
    T* found = nullptr;
    for_each_object([&](Object& o) { return !(found = o.get_component<T>()); });
    return found;
  }
  std::size_t object_count() const { return live_objects_; }
  // Objects and templates made since the world was (benchmarks tell quiet frames by it).
  std::uint64_t objects_made() const { return objects_made_; }

  // Loaders open a batch around everything they make: behaviours made inside it wake (creation,
  // then enable) when the outermost batch closes, in the order they were made.
  void begin_batch();
  void end_batch();

  // ---- Services ----------------------------------------------------------------------------
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  // Moves both clocks forward by `seconds` (>= 0) between frames, as if that much time had passed
  // with nothing running: routines and delayed calls that fall due run in the next frame, and no
  // physics steps are made up for it. For the console (`set time`).
  void advance_clock(double seconds);
  Random& random() { return random_; }
  const InputState& input() const { return input_; }
  Scheduler& scheduler() { return scheduler_; }
  Preferences& prefs() { return *prefs_; }
  void set_prefs(Preferences* p) { prefs_ = p ? p : &memory_prefs_; }
  AppServices& app() { return *app_; }
  void set_app(AppServices* a) { app_ = a ? a : &no_app_; }
  void set_physics(PhysicsSystem* p) { physics_ = p; }
  PhysicsSystem* physics() const { return physics_; }
  // The scene's materials by name (renderer.h); the scene loader fills it. Made on first use.
  MaterialLibrary& materials();
  // The game's log lines ("Game Failed", ...).
  void log(const std::string& line) const;

  // ---- State of other modules --------------------------------------------------------------
  // What a module keeps for as long as this world runs, where a program of one world would use
  // a global: the game's registry of behaviours and its lives clock, the ad client, the lengths
  // of sound clips. Made with T() the first time it is asked for; kept across scene loads and
  // clear(); destroyed with the world, after all its objects, newest first. Two worlds never
  // share one, so two runs can go on side by side in one process. Main thread only; a lookup
  // is an index and does not allocate once made.
  template <class T>
  T& state() {
    const std::size_t slot = state_slot<T>();
    if (slot >= states_.size()) states_.resize(slot + 1, nullptr);
    if (!states_[slot]) {
      states_[slot] = new T();
      state_order_.push_back({states_[slot], [](void* p) { delete static_cast<T*>(p); }});
    }
    return *static_cast<T*>(states_[slot]);
  }
  void set_log_sink(std::function<void(const std::string&)> sink) { log_sink_ = std::move(sink); }
  // What listens to the inputs handed in outside World::queue_* (input_observer.h), or null.
  void set_input_observer(InputObserver* observer) { input_observer_ = observer; }
  InputObserver* input_observer() const { return input_observer_; }

  // ---- Host input --------------------------------------------------------------------------
  void queue_touch(glm::vec2 screen_position) { pending_input_.touches_began.push_back(screen_position); }
  void queue_back() { pending_input_.back_pressed = true; }
  // A button press: the operation runs at the start of the next frame, if its target still lives.
  void queue_operation(ComponentRef target, const MethodInfo& method);

  // ---- Scenes ------------------------------------------------------------------------------
  // Builds the named scene into the world; returns an empty string or what went wrong (a failed
  // load leaves the world empty).
  using SceneLoader = std::function<std::string(World&, const std::string& scene)>;
  void set_scene_loader(SceneLoader loader) { loader_ = std::move(loader); }
  // Asks for a load at the end of this frame; the caller runs to its end first.
  void load_scene(const std::string& name) { pending_scene_ = name; }
  bool scene_load_pending() const { return !pending_scene_.empty(); }
  // Removes everything and loads now (the application's first load, and tests).
  std::string load_scene_now(const std::string& name);
  const std::string& scene_name() const { return scene_name_; }
  // Removes every object and template at once.
  void clear();

  // ---- The frame ---------------------------------------------------------------------------
  void set_draw_hook(std::function<void()> draw) { draw_ = std::move(draw); }
  // Runs one frame of `frame_seconds` (unscaled, clamped to Time::max_frame_time).
  void frame(float frame_seconds);

  // Physics events, called by the physics system after its step; each goes to every behaviour
  // of `self` (enabled or not, as long as its object exists) with the other object.
  void dispatch_contact_begin(Object& self, Object& other);
  void dispatch_contact_end(Object& self, Object& other);
  void dispatch_trigger_enter(Object& self, Object& other);

 private:
  friend class Object;
  friend class Component;

  // Each kind of state gets a slot number the first time any world asks for it: a number per
  // C++ type, the same in every world, never a value of one.
  static std::size_t next_state_slot();
  template <class T>
  static std::size_t state_slot() {
    static const std::size_t slot = next_state_slot();
    return slot;
  }
  struct MadeState {
    void* state;
    void (*destroy)(void*);
  };
  friend class Behaviour;
  friend Object* resolve_object(const World*, std::uint32_t, std::uint32_t);
  friend Component* resolve_component(const World*, std::uint32_t, std::uint32_t);

  struct ObjectSlot {
    std::uint32_t gen = 1;
    std::unique_ptr<Object> object;
  };
  struct ComponentSlot {
    std::uint32_t gen = 1;
    Component* component = nullptr;
  };

  Object* make_object(std::string name, Object* parent, bool is_template);
  void register_component(Object& owner, Component& c);
  void attach_root(Object* o);
  void detach_root(Object* o);
  Object* copy_tree(const Object& original, Object* parent, std::vector<std::pair<const Object*, Object*>>& map);
  // Both instantiate()s: the copy, placed when a position and rotation are given, then woken.
  Object* copy_of(const Object& original, Object* parent, const glm::vec3* position, const glm::quat* rotation);
  void wake_object(Object& o);
  void wake(Behaviour& b);
  void sleep_object(Object& o);
  void refresh_activity(Object& o, bool parent_active);
  void component_enabled_changed(Component& c);
  void flush_removals();
  void remove_now(Object* o);
  void remove_component_now(Component* c);
  void free_object_tree(Object* o);
  void run_starts();
  template <class Fn>
  void for_each_live_behaviour(std::uint8_t skip_bit, Fn&& fn);
  void perform_scene_load();
  void dispatch(Object& self, Object& other, void (Behaviour::*moment)(Object&));

  std::vector<ObjectSlot> objects_;
  std::vector<std::uint32_t> free_objects_;
  std::vector<ComponentSlot> components_;
  std::vector<std::uint32_t> free_components_;
  std::size_t live_objects_ = 0;
  std::uint64_t objects_made_ = 0;
  ObjectList roots_;
  ObjectList templates_;
  // For each of the three repeating moments (frame, physics step, after-update; by skip bit 1, 2,
  // 4), the behaviours registered, in order, less those gone and those found not to use it.
  std::vector<ComponentRef> moment_behaviours_[3];
  std::vector<ComponentRef> snapshot_;
  std::vector<ComponentRef> pending_start_;
  std::vector<ComponentRef> held_starts_;  // during the physics steps: the starts made before them
  std::vector<Object*> removals_;
  std::vector<ComponentRef> component_removals_;
  int batch_depth_ = 0;
  std::vector<ObjectRef> batch_objects_;
  int copy_depth_ = 0;
  std::string copy_fault_;
  std::vector<ObjectRef> activity_stack_;  // refresh_activity's children still to visit

  Time time_;
  float accumulator_ = 0.0f;
  Random random_;
  InputState input_, pending_input_;
  struct QueuedCall {
    ComponentRef target;
    const MethodInfo* method;
  };
  std::vector<QueuedCall> queued_calls_, running_calls_;
  Scheduler scheduler_{*this};
  MemoryPreferences memory_prefs_;
  Preferences* prefs_ = &memory_prefs_;
  AppServices no_app_;
  AppServices* app_ = &no_app_;
  PhysicsSystem* physics_ = nullptr;
  std::shared_ptr<MaterialLibrary> materials_;  // defined with the library, in renderer.cpp
  std::function<void(const std::string&)> log_sink_;
  InputObserver* input_observer_ = nullptr;
  std::function<void()> draw_;
  SceneLoader loader_;
  std::string pending_scene_;
  std::string scene_name_;
  std::vector<void*> states_;  // by slot; null until asked for
  std::vector<MadeState> state_order_;  // in the order made
};

}  // namespace platform::core
