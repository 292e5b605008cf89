// Rect layout: anchors, pivot and scale from the canvas down to an element.
#include "platform/ui/rect.h"

#include <cmath>

#include "platform/core/reflect.h"
#include "platform/ui/canvas.h"

namespace platform::ui {

CanvasRect RectTransform::rect_in(const CanvasRect& p) const {
  const glm::vec2 pmin{p.x, p.y}, psize{p.width, p.height};
  const glm::vec2 amin = pmin + anchor_min * psize;
  const glm::vec2 amax = pmin + anchor_max * psize;
  const glm::vec2 size = (amax - amin) + size_delta;
  const glm::vec2 pivot_at = amin + (amax - amin) * pivot + anchored_position;
  const glm::vec2 corner = pivot_at - pivot * size;
  return {corner.x, corner.y, size.x, size.y};
}

namespace {

// Canvas point = offset + scale * layout point.
struct Affine {
  glm::vec2 scale{1.0f};
  glm::vec2 offset{0.0f};
};

// The object's rectangle in its parent's layout space, and the mapping of its own layout space to
// the canvas. Recursive so that no list of ancestors needs to be kept.
CanvasRect layout(const core::Object& o, glm::vec2 canvas_size, Affine& to_canvas) {
  const bool is_root = o.get_component<Canvas>() || !o.parent();
  if (is_root) {
    to_canvas = {};
    return {0.0f, 0.0f, canvas_size.x, canvas_size.y};
  }
  const CanvasRect parent = layout(*o.parent(), canvas_size, to_canvas);
  const auto* rt = o.get_component<RectTransform>();
  if (!rt) return parent;
  const CanvasRect r = rt->rect_in(parent);
  const glm::vec2 pivot_at{r.x + rt->pivot.x * r.width, r.y + rt->pivot.y * r.height};
  const glm::vec2 s{o.transform().local_scale()};
  // Scaling about the pivot point, after the parent's own mapping.
  to_canvas.offset = to_canvas.offset + to_canvas.scale * (pivot_at - s * pivot_at);
  to_canvas.scale = to_canvas.scale * s;
  return r;
}

}  // namespace

CanvasRect canvas_rect(const core::Object& object, glm::vec2 canvas_size) {
  Affine a;
  const CanvasRect r = layout(object, canvas_size, a);
  glm::vec2 p0 = a.offset + a.scale * glm::vec2(r.x, r.y);
  glm::vec2 p1 = a.offset + a.scale * glm::vec2(r.x + r.width, r.y + r.height);
  // A negative scale mirrors the element; the rectangle stays the same area.
  const glm::vec2 lo = glm::min(p0, p1), hi = glm::max(p0, p1);
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool covers_canvas(const CanvasRect& r, glm::vec2 canvas_size) {
  constexpr float k_slack = 0.5f;
  return r.x <= k_slack && r.y <= k_slack && r.x + r.width >= canvas_size.x - k_slack &&
         r.y + r.height >= canvas_size.y - k_slack;
}

float canvas_scale(const core::Object& object) {
  float scale = 1.0f;
  for (const core::Object* o = &object; o && !o->get_component<Canvas>() && o->parent(); o = o->parent()) {
    if (o->get_component<RectTransform>()) scale *= std::abs(o->transform().local_scale().y);
  }
  return scale;
}

}  // namespace platform::ui

TAPDRIFT_CLASS(platform::ui::RectTransform, "RectTransform", platform::core::Component) {
  using platform::ui::RectTransform;
  c.field("anchorMin", &RectTransform::anchor_min);
  c.field("anchorMax", &RectTransform::anchor_max);
  c.field("pivot", &RectTransform::pivot);
  c.field("anchoredPosition", &RectTransform::anchored_position);
  c.field("sizeDelta", &RectTransform::size_delta);
}
