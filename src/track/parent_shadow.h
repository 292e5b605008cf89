// The shadow projector of an obstacle: a child of the obstacle that, a moment after it starts,
// shapes its projector to the obstacle's length so the shadow covers the obstacle's footprint.
#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"

class parent_shadow : public platform::core::Behaviour {
 public:
  // Before the first frame: starts the routine that configures the projector 0.2 s later.
  void on_start() override;

 private:
  platform::core::Routine configure();
};
