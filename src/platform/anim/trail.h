// Trail renderers: the path an object left behind in the last `lifetime` seconds, as a list of
// world positions that the presentation draws as a ribbon from `start_width` at the object to
// `end_width` at the oldest point (colours likewise). The trail takes a new point after each
// frame's updates whenever its object moved at least `min_vertex_distance` from the last point,
// and drops points older than `lifetime` seconds of game time. While `emitting` is off it takes
// no new points, and the old ones run out.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "platform/core/color.h"
#include "platform/core/component.h"
#include "platform/core/renderer.h"

namespace platform::anim {

class TrailRenderer : public core::Behaviour {
 public:
  struct Point {
    glm::vec3 position;
    double time;  // game time when it was taken
  };

  TrailRenderer() = default;
  // Copies take the settings and share the materials; the points start empty.
  TrailRenderer(const TrailRenderer& other);

  float lifetime = 5.0f;
  float start_width = 1.0f;
  float end_width = 0.0f;
  core::Color start_color{1.0f, 1.0f, 1.0f, 1.0f};
  core::Color end_color{1.0f, 1.0f, 1.0f, 0.0f};
  bool emitting = true;
  float min_vertex_distance = 0.1f;
  int max_points = 256;  // the oldest point goes when a new one would pass this

  // The ribbon's material, with the per-object copy rule of renderer.h.
  core::Material* material() { return materials_.instance(0); }
  const core::MaterialRef& shared_material() const { return materials_.shared(0); }
  void set_shared_material(core::MaterialRef m) { materials_.set_shared(0, std::move(m)); }

  // Oldest first.
  const std::vector<Point>& points() const { return points_; }
  void clear() { points_.clear(); }

  void on_enable() override;
  void on_late_update() override;

 private:
  core::MaterialSlots materials_;
  std::vector<Point> points_;
};

}  // namespace platform::anim
