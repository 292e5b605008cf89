// Component and behaviour services that forward to the world.
#include "platform/core/component.h"

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace platform::core {

// owner_ is null until the component is attached, so this and the accessors below cannot be used
// in a constructor.
ObjectRef Component::object_ref() const { return owner_->handle(); }
Transform& Component::transform() const { return owner_->transform(); }
World& Component::world() const { return owner_->world(); }

void Component::set_enabled(bool on) {
  // Setting the same value again notifies nobody.
  if (enabled_ == on) return;
  enabled_ = on;
  // enabled_ already holds the new value here, and the world hears of the change before the
  // component's own hook.
  owner_->world().component_enabled_changed(*this);
  on_enabled_changed();
}

bool Component::is_active_and_enabled() const { return enabled_ && owner_->active_in_hierarchy(); }

RoutineId Behaviour::start_routine(Routine routine) {
  // Only the object's state counts: a disabled behaviour on an active object can still start
  // routines. A refusal returns an empty id.
  if (!object().active_in_hierarchy()) {
    world().log("Routine not started: object \"" + object().name() + "\" is inactive");
    return {};
  }
  return world().scheduler().start(*this, std::move(routine));
}

void Behaviour::stop_routine(RoutineId id) { world().scheduler().stop(id); }
void Behaviour::stop_routines() { world().scheduler().stop_all(*this); }

void Behaviour::invoke(const std::string& method, float seconds) {
  // The name is looked up among the class's registered operations at the time of the call, so an
  // unknown one is logged here and nothing is scheduled.
  const MethodInfo* m = class_info().find_method(method);
  if (!m) {
    world().log("Invoke: " + class_info().name + " has no operation \"" + method + "\"");
    return;
  }
  world().scheduler().invoke(*this, *m, seconds);
}

void Behaviour::cancel_invokes() {
  // Nothing is taken out of the scheduler here; the epoch moves on and is_invoking() turns false
  // at once.
  ++invoke_epoch_;
  pending_invokes_ = 0;
}

bool Behaviour::is_invoking() const { return pending_invokes_ > 0; }

const Time& Behaviour::time() const { return world().time(); }
Random& Behaviour::random() const { return world().random(); }
const InputState& Behaviour::input() const { return world().input(); }

}  // namespace platform::core
