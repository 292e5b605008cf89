// Button presses through the reflection table.
#include "platform/ui/button.h"

#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "platform/ui/canvas_group.h"

namespace platform::ui {

// Resolves a button's binding by name at the moment of the press. After can_press agrees, press
// has bound search the target's components through the reflection table, and the operation found
// is queued on the world under the component's handle, not called here. No result of the search is
// kept, so a changed target, component or method counts from the next press on.
bool Button::can_press() const { return is_active_and_enabled() && interactable && effective_interactable(object()); }

core::Component* Button::bound(const core::MethodInfo** method_out) const {
  core::Object* o = target.get();
  if (!o || method.empty()) return nullptr;
  for (auto& c : o->components()) {
    const core::ClassInfo& info = c->class_info();
    if (!component.empty()) {
      const core::ClassInfo* wanted = core::ClassRegistry::instance().find(component);
      // A class name the registry does not know rules out every component, so the binding fails as
      // a whole instead of falling back to another component that has the operation.
      if (!wanted || !info.derives_from(*wanted)) continue;
    }
    if (const core::MethodInfo* m = info.find_method(method)) {
      if (method_out) *method_out = m;
      return c.get();
    }
  }
  return nullptr;
}

bool Button::press() {
  if (!can_press()) return false;
  const core::MethodInfo* m = nullptr;
  core::Component* c = bound(&m);
  if (!c) {
    world().log("Button \"" + object().name() + "\": no operation \"" + method + "\" on " +
                (target.get() ? "\"" + target.get()->name() + "\"" : std::string("its empty target")));
    return false;
  }
  world().queue_operation(c->handle(), *m);
  return true;
}

}  // namespace platform::ui

TAPDRIFT_CLASS(platform::ui::Button, "Button", platform::core::Component) {
  using platform::ui::Button;
  c.field("target", &Button::target);
  c.field("component", &Button::component);
  c.field("method", &Button::method);
  c.field("interactable", &Button::interactable);
  c.method("press", &Button::press);
}
