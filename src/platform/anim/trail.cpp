// Trail point recording and registration.
#include "platform/anim/trail.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace platform::anim {

TrailRenderer::TrailRenderer(const TrailRenderer& o)
    : core::Behaviour(o),
      lifetime(o.lifetime),
      start_width(o.start_width),
      end_width(o.end_width),
      start_color(o.start_color),
      end_color(o.end_color),
      emitting(o.emitting),
      min_vertex_distance(o.min_vertex_distance),
      max_points(o.max_points),
      materials_(o.materials_) {}

// Starting empty keeps the ribbon from stretching between where the object was disabled and where
// it reappears. The floor of 1 also stops a negative maximum from becoming a huge size.
void TrailRenderer::on_enable() {
  points_.clear();
  points_.reserve(static_cast<std::size_t>(std::max(1, max_points)));
}

void TrailRenderer::on_late_update() {
  const double now = time().time;
  // Points are in time order, so the first one young enough ends the expired run; if none is, the
  // whole list goes. With a lifetime of 5 at time 12, a point from 6.9 goes and one from 7 stays.
  const auto expired =
      std::find_if(points_.begin(), points_.end(), [&](const Point& p) { return now - p.time <= lifetime; });
  points_.erase(points_.begin(), expired);
  if (!emitting) return;
  const glm::vec3 here = transform().position();
  // Measured from the last recorded point, not the last frame, so slow movement adds up: at 0.04 a
  // frame and a minimum of 0.1, the third frame records.
  if (!points_.empty() && glm::distance(points_.back().position, here) < min_vertex_distance) return;
  if (static_cast<int>(points_.size()) >= std::max(1, max_points)) points_.erase(points_.begin());
  points_.push_back({here, now});
}

}  // namespace platform::anim

TAPDRIFT_CLASS(platform::anim::TrailRenderer, "TrailRenderer", platform::core::Behaviour) {
  using platform::anim::TrailRenderer;
  using namespace platform::core;
  c.field("time", &TrailRenderer::lifetime);
  c.field("startWidth", &TrailRenderer::start_width);
  c.field("endWidth", &TrailRenderer::end_width);
  c.field("startColor", &TrailRenderer::start_color);
  c.field("endColor", &TrailRenderer::end_color);
  c.field("emitting", &TrailRenderer::emitting);
  c.field("minVertexDistance", &TrailRenderer::min_vertex_distance);
  c.field("maxPoints", &TrailRenderer::max_points);
  c.json_field(
      "material",
      [](TrailRenderer& t, const nlohmann::json& j) -> std::string {
        // Read into a local first, so a failed read leaves the trail's current material in place.
        MaterialRef m;
        auto err = material_use_from_json(t.world(), j, m);
        if (err.empty()) t.set_shared_material(std::move(m));
        return err;
      },
      [](const TrailRenderer& t) { return Value(t.shared_material() ? t.shared_material()->name : std::string()); });
  c.property<int>("pointCount", [](const TrailRenderer& t) { return static_cast<int>(t.points().size()); });
}
