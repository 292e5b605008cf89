// The balancer: the trigger child that every path segment is made with. The track generator
// tells it which segment it came with and then detaches it, so it stays standing where the
// segment was built while the segment moves on. The first collider that enters it ends it;
// obstacles of its own segment that reach it before it is gone go with it.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

class Balancer : public platform::core::Behaviour {
 public:
  // True until the first collider has entered; set when the object is created.
  bool _destroyMe = false;
  // The path segment this balancer was built with; given by the track generator.
  platform::core::ObjectRef ParentName;

  void on_create() override;
  void on_trigger_enter(platform::core::Object& other) override;
};
