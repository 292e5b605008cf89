// Rect transforms: the layout of a user-interface element inside its parent's rectangle, by
// anchors, pivot, anchored position and size delta, in canvas units (origin top-left, y down).
//
// Within the parent's rectangle P, the anchors mark a sub-rectangle from P.min + anchor_min * P.size
// to P.min + anchor_max * P.size. The element's size is that sub-rectangle's size plus
// size_delta (so with equal anchors size_delta is the size itself). Its pivot point (a fraction of
// its own size, (0, 0) top-left) sits at the point of the anchor rectangle given by the pivot,
// moved by anchored_position. The object's local scale (x, y) then scales the element and its
// children about that pivot point. Rotations are not part of the layout.
#pragma once

#include <glm/glm.hpp>

#include "platform/core/component.h"

namespace platform::ui {

struct CanvasRect {
  float x = 0, y = 0, width = 0, height = 0;  // top-left corner and size
  // Edges included.
  bool contains(glm::vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool operator==(const CanvasRect&) const = default;
};

class RectTransform final : public core::Component {
 public:
  glm::vec2 anchor_min{0.5f, 0.5f};
  glm::vec2 anchor_max{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchored_position{0.0f, 0.0f};
  glm::vec2 size_delta{100.0f, 100.0f};

  // The element's rectangle inside `parent`, before any scale.
  CanvasRect rect_in(const CanvasRect& parent) const;
};

// The game calls these rectangles rect sizes.
using RectSize = RectTransform;

// Where an object's element lies on its canvas, in canvas units, with the scales of the element
// and its parents applied. The nearest canvas above (or on) the object spans (0, 0) to
// `canvas_size`; objects in between without a rect transform take their parent's rectangle.
// Without a canvas above, the top-most ancestor stands for the canvas.
CanvasRect canvas_rect(const core::Object& object, glm::vec2 canvas_size);
// Whether `r` covers the whole canvas of `canvas_size` (give or take half a unit).
bool covers_canvas(const CanvasRect& r, glm::vec2 canvas_size);
// How much the element is scaled (its own and its ancestors' vertical scale, up to its canvas): a
// text scaled in or out keeps its lines, only smaller or larger.
float canvas_scale(const core::Object& object);

}  // namespace platform::ui
