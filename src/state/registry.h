// The scene registry: static fields through which the game's behaviours reach each other
// (`alter_addpath`, `Player_alter`, `menu_ui_alter`, `pathmaker_alter`). Each lives on its owner
// class as a handle; the owner sets it at its creation, so after every scene load the fields
// name the new objects before any of them gets a frame. A handle reads empty once its target is
// removed, so a field is never a dangling pointer, not even between worlds in tests.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace state {

// A typed handle to a behaviour, for its own registry field or a self-reference.
template <class T>
platform::core::Handle<T> handle_of(const T& self) {
  const platform::core::ComponentRef r = self.handle();
  return platform::core::Handle<T>(r.world(), r.index(), r.generation());
}

// Called by the owner at its creation: the field names this instance from now on.
template <class T>
void register_self(platform::core::Handle<T>& field, const T& self) {
  field = handle_of(self);
}

// Called by the owner when it is removed: empties the field if it still names this instance
// (a newer instance may already have taken it over).
template <class T>
void unregister_self(platform::core::Handle<T>& field, const T& self) {
  if (field == handle_of(self)) field = {};
}

}  // namespace state
