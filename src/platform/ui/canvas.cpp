// Canvas scaling and registration.
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/reflect.h"

namespace platform::ui {

// Turns a screen's pixel size into a scale and a canvas size in reference units, for the canvas
// that canvas_of finds. size_for_screen divides by scale_factor, so the two agree: 1440 x 2560
// pixels against 720 x 1280 gives scale 2 and size 720 x 1280.
float Canvas::scale_factor(glm::vec2 screen) const {
  if (screen.x <= 0.0f || screen.y <= 0.0f || reference_resolution.x <= 0.0f || reference_resolution.y <= 0.0f)
    return 1.0f;
  // Blending in log space makes the compromise symmetric between widening and narrowing.
  const float lw = std::log2(screen.x / reference_resolution.x);
  const float lh = std::log2(screen.y / reference_resolution.y);
  const float m = std::clamp(match_width_or_height, 0.0f, 1.0f);
  // At m = 0.5, a 1440 x 1280 screen against 720 x 1280 has lw = 1 and lh = 0, so the scale is
  // 2^0.5, about 1.41.
  return std::exp2(lw + (lh - lw) * m);
}

glm::vec2 Canvas::size_for_screen(glm::vec2 screen) const {
  if (screen.x <= 0.0f || screen.y <= 0.0f) return reference_resolution;
  return screen / scale_factor(screen);
}

Canvas* canvas_of(const core::Object& object) {
  // The walk starts at the object itself, so a nested canvas wins over the ones above it.
  for (const core::Object* o = &object; o; o = o->parent())
    if (auto* c = o->get_component<Canvas>()) return c;
  return nullptr;
}

}  // namespace platform::ui

TAPDRIFT_CLASS(platform::ui::Canvas, "Canvas", platform::core::Component) {
  using platform::ui::Canvas;
  c.field("referenceResolution", &Canvas::reference_resolution);
  c.field("matchWidthOrHeight", &Canvas::match_width_or_height);
  c.field("sortOrder", &Canvas::sort_order);
}
