// The input of one frame, latched at its start: touches that began (mouse clicks count), in
// screen pixels with y down, and the back key.
#pragma once

#include <glm/glm.hpp>
#include <vector>

namespace platform::core {

struct InputState {
  std::vector<glm::vec2> touches_began;
  bool back_pressed = false;

  int touch_count() const { return static_cast<int>(touches_began.size()); }
  bool any_touch_began() const { return !touches_began.empty(); }
  void clear() {
    touches_began.clear();
    back_pressed = false;
  }
};

}  // namespace platform::core
