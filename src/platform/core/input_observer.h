// A listener for what a host hands the game outside World::queue_*: taps the user interface is
// asked about (ui::tap), the player closing or tapping the ad on screen, and an operation pressed
// by name. A replay recorder listens, so that a run can be computed again from its inputs; nothing
// else does. The Host that records installs it in each world it makes (World::set_input_observer)
// and in the ad client; main thread only.
#pragma once

#include <string>

#include <glm/glm.hpp>

namespace platform::core {

class InputObserver {
 public:
  virtual ~InputObserver() = default;
  // Before the user interface is hit-tested at `point` (pixels, y down) on a screen of `screen`.
  virtual void ui_tap(glm::vec2 point, glm::vec2 screen) = 0;
  // The ad on screen was closed (`clicked` false) or tapped (true) by the player.
  virtual void ad_touched(bool clicked) = 0;
  // An operation pressed by name, "Class.Operation" (the simulator's `press`), before it is queued.
  virtual void pressed(const std::string& operation) = 0;
};

}  // namespace platform::core
