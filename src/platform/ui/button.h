// Buttons: a press calls an operation bound by name, the way the scene file binds the menu's
// buttons to the game's operations ("StartGame", "Retry"). The binding names a target object,
// optionally the class of the component on it, and the operation; the operation is looked up in
// the reflection table when the button is pressed, so a binding survives copies and reloads.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace platform::core {
struct MethodInfo;
}

namespace platform::ui {

class Button final : public core::Component {
 public:
  core::ObjectRef target;  // the object whose component has the operation
  std::string component;   // class name of that component; empty: the first one that has the operation
  std::string method;      // the operation's name
  bool interactable = true;

  // Whether a press would do anything now: the button is active and enabled, interactable,
  // and every canvas group over it is interactable.
  bool can_press() const;
  // Presses: the bound operation runs at the start of the next frame (World::queue_operation),
  // if its component still exists then. Returns false, doing nothing, when the button cannot be
  // pressed now or the binding finds no such operation (that is logged).
  bool press();
  // The component and operation the binding names, or null.
  core::Component* bound(const core::MethodInfo** method_out) const;
};

}  // namespace platform::ui
