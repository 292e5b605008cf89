// A listener for what a host hands the game outside World::queue_*: taps the user interface is
// asked about (ui::tap), and the player closing or tapping the ad on screen. A replay recorder
// listens, so that a run can be computed again from its inputs; nothing else does. Process-wide,
// as the ad client is; main thread only.
#pragma once

#include <glm/glm.hpp>

namespace platform::core {

class InputObserver {
 public:
  virtual ~InputObserver() = default;
  // Before the user interface is hit-tested at `point` (pixels, y down) on a screen of `screen`.
  virtual void ui_tap(glm::vec2 point, glm::vec2 screen) = 0;
  // The ad on screen was closed (`clicked` false) or tapped (true) by the player.
  virtual void ad_touched(bool clicked) = 0;
};

// The listener, or null; set_input_observer(nullptr) stops it.
void set_input_observer(InputObserver* observer);
InputObserver* input_observer();

}  // namespace platform::core
