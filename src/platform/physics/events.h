// The events one physics step produces: contacts that begin and end between solid colliders,
// and colliders that enter and leave triggers. They are collected during the step and handed
// out after it, so no game code ever runs inside the solver.
#pragma once

#include <cstdint>

#include "platform/physics/handles.h"

namespace platform::physics {

enum class EventType : std::uint8_t {
  contact_begin,  // two solid colliders started touching
  contact_end,    // two solid colliders that touched are apart
  trigger_enter,  // a collider started overlapping a trigger (or two triggers overlap)
  trigger_exit,   // that overlap is over
};

// One event of a pair of colliders. `a` is the collider with the smaller handle; both sides
// receive the event, each with the other. The user values are the colliders' own, copied at
// the time of the event, so a handler can find both objects even if it disables a collider.
struct PhysicsEvent {
  EventType type = EventType::contact_begin;
  ColliderId a;
  ColliderId b;
  std::uint64_t user_a = 0;
  std::uint64_t user_b = 0;
};

}  // namespace platform::physics
