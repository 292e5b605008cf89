// Hit testing of touches against the user interface, and taps on buttons.
//
// A touch lands on the topmost element under it that takes touches: an active object with an
// enabled image or text whose raycast target is on and whose canvas groups block input. Later
// elements in scene order lie over earlier ones; a canvas of higher sort order lies over lower
// ones. The element's nearest button, on it or above it, receives the tap, so a text or icon
// inside a button presses the button, and a panel over a button catches the touch without
// pressing anything. An element that covers its whole canvas (a backdrop, a tap-anywhere area)
// takes touches beyond the canvas's edges too: the user interface's screen is the safe area, and
// such an element is drawn on over the notch and the home indicator (render::screen_rect).
#pragma once

#include <glm/glm.hpp>

namespace platform::core {
class World;
class Object;
}  // namespace platform::core

namespace platform::ui {

class Button;

struct TapResult {
  core::Object* hit = nullptr;  // the element the touch landed on, or null (nothing of the UI)
  Button* button = nullptr;     // the button it belongs to, if any
  bool pressed = false;         // whether that button took the press
};

// The element under a touch at `screen_point` (pixels, y down) on a screen of `screen_size`.
core::Object* element_at(core::World& world, glm::vec2 screen_point, glm::vec2 screen_size);
// Routes a tap: finds the element under it and presses its button if it can be pressed. The
// host calls it for every touch that began, alongside World::queue_touch; the operation runs at
// the start of the next frame.
TapResult tap(core::World& world, glm::vec2 screen_point, glm::vec2 screen_size);

}  // namespace platform::ui
