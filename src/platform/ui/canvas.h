// The canvas: the root of a user interface laid out in reference units (720 x 1280 for the
// portrait game) and scaled to the screen. Canvas units have their origin at the top-left
// corner, x to the right and y down, like screen pixels.
#pragma once

#include <glm/glm.hpp>

#include "platform/core/component.h"

namespace platform::ui {

class Canvas final : public core::Component {
 public:
  glm::vec2 reference_resolution{720.0f, 1280.0f};
  // How the scale follows the screen: 0 by its width, 1 by its height, between them a
  // logarithmic blend (a screen twice as wide and half as tall keeps scale 1 at 0.5).
  float match_width_or_height = 0.5f;
  // Canvases with a higher order draw over (and take touches before) lower ones.
  int sort_order = 0;

  // Screen pixels per canvas unit on a screen of that pixel size; 1 for an empty screen.
  float scale_factor(glm::vec2 screen_size) const;
  // The canvas's size in its own units on that screen (the reference resolution when the
  // screen has its aspect ratio).
  glm::vec2 size_for_screen(glm::vec2 screen_size) const;
};

// The nearest canvas on the object or above it, or null.
Canvas* canvas_of(const core::Object& object);

}  // namespace platform::ui
