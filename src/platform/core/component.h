// Components and behaviours. A Component is any part of an object (a renderer, a collider, an
// animator, a game behaviour). A Behaviour is a component that receives the engine's moments;
// it is called only for the per-frame moments it overrides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace platform::core {

class ClassInfo;
class Transform;
struct Time;
class Random;
struct InputState;

class Component {
 public:
  Component() = default;
  // Copies of templates copy the values of a component, never its identity.
  Component(const Component& other) : enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  Object& object() const { return *owner_; }
  ObjectRef object_ref() const;
  Transform& transform() const;
  World& world() const;
  ComponentRef handle() const { return self_; }
  const ClassInfo& class_info() const { return *info_; }

  // The component's own switch. For a behaviour, turning it off stops its frame moments (its
  // routines go on); for an engine component it stops what it does (drawing, colliding, ...).
  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  bool is_active_and_enabled() const;

 protected:
  // Called after `enabled` changed; engine components override it to react.
  virtual void on_enabled_changed() {}
  // Called once, as soon as the world has taken the component in (its object, handle and world
  // are set) and before any of its moments: where an engine component makes itself known to a
  // system of that world.
  virtual void on_attached() {}

 private:
  friend class World;
  friend class Object;
  Object* owner_ = nullptr;
  ComponentRef self_;
  const ClassInfo* info_ = nullptr;
  bool enabled_ = true;
};

class Behaviour : public Component {
 public:
  Behaviour() = default;
  Behaviour(const Behaviour& other) : Component(other) {}

  // Creation: once, when the object is first active (at load, at copy, or at activation).
  // Other objects of the same load may not exist yet: look others up before the first frame.
  virtual void on_create() {}
  // Each time the behaviour becomes active and enabled (right after creation, too).
  virtual void on_enable() {}
  // Before the first frame: once, at the start of the first frame in which it is enabled,
  // after everything of its load exists.
  virtual void on_start() {}
  // Each frame, after the physics steps.
  virtual void on_update() { skip_ |= k_skip_update; }
  // Each physics step (0.02 s of game time), before the physics world moves.
  virtual void on_fixed_update() { skip_ |= k_skip_fixed; }
  // Each frame, after all behaviours' frame moments and the routines due this frame.
  virtual void on_late_update() { skip_ |= k_skip_late; }
  // When it stops being active and enabled (also just before removal).
  virtual void on_disable() {}
  // When its object (or the behaviour itself) is removed, after on_disable.
  virtual void on_destroy() {}
  // Physics events, delivered after the step, with the other object. The other object is valid
  // for the whole call, even if removal was asked for.
  virtual void on_contact_begin(Object& other) {}
  virtual void on_contact_end(Object& other) {}
  virtual void on_trigger_enter(Object& other) {}

  // Starts a routine owned by this behaviour: it runs at once up to its first wait. It stops
  // when the behaviour is removed or its object is deactivated.
  RoutineId start_routine(Routine routine);
  void stop_routine(RoutineId id);
  void stop_routines();
  // Calls the registered operation `method` after `seconds` of game time.
  void invoke(const std::string& method, float seconds);
  // Cancels every pending delayed call of this behaviour.
  void cancel_invokes();
  bool is_invoking() const;

  const Time& time() const;
  Random& random() const;
  const InputState& input() const;

 private:
  friend class World;
  friend class Scheduler;
  enum : std::uint8_t { k_skip_update = 1, k_skip_fixed = 2, k_skip_late = 4 };
  std::uint8_t skip_ = 0;
  bool created_ = false;
  bool started_ = false;
  bool start_queued_ = false;
  bool live_ = false;  // on_enable delivered and on_disable not yet
  bool destroyed_ = false;
  std::uint32_t invoke_epoch_ = 0;
  std::uint32_t pending_invokes_ = 0;
  // The scheduler slot of its newest live routine (0: none); the slots link the others, so
  // starting a routine never allocates a list.
  std::uint32_t first_routine_ = 0;
};

}  // namespace platform::core
