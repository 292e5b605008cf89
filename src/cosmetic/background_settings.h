// The background's colour: light from the start, turning grey once the level is finished (with
// a short fade back to light around every 16 s of game time).
#pragma once

#include "platform/core/component.h"

class background_settings : public platform::core::Behaviour {
 public:
  // Before the first frame: the object's own material gets the light colour.
  void on_start() override;
  // Each frame while the level is finished: light blended toward grey by pingpong(time, 8).
  void on_update() override;
};
