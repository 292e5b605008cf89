// The lives counter and its refill clock. They are static, so they live as long as the process
// and survive the scene loads that begin every run; whoever changes the counter saves it under
// "LifeCounter" at once.
//
// Minimal version: only the three statics exist so far. Loading the counter before the first
// frame, showing it, and the one-minute refill clock at zero lives come with a later change.
#pragma once

#include "platform/core/component.h"

class Timer : public platform::core::Behaviour {
 public:
  // Lives left; 0 when the process starts. Changed directly by the run (a lost run, a finished
  // level) and saved by whoever changes it.
  static int LifeCounter;
  // Seconds left on the refill clock; 0 when the process starts.
  static float startTime;
  // The clock-stopped flag; false when the process starts.
  static bool stop;
};
