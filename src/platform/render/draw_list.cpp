// The per-frame draw list: append helpers, canvas placement and camera matrices.
#include "platform/render/draw_list.h"

#include <cmath>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

namespace platform::render {

// Trails and texts hold offsets into trail_points and text_arena, so the records and their storage
// must be emptied together; a record left behind would refer to data that is gone.
void DrawList::clear() {
  meshes.clear();
  shadows.clear();
  particles.clear();
  trail_points.clear();
  trails.clear();
  world_texts.clear();
  ui.clear();
  text_arena.clear();
}

// Returns an offset rather than a pointer because the arena may move as it grows. Texts lie end to
// end without terminators: after "+5" at 0, "10" goes to 2 and "11" to 4. Offsets are 32-bit,
// which bounds the arena's size.
std::uint32_t DrawList::store_text(std::string_view text) {
  const auto offset = static_cast<std::uint32_t>(text_arena.size());
  text_arena.append(text);
  return offset;
}

MeshInstance& DrawList::add_mesh(MeshKind kind, const glm::mat4& world, const glm::vec4& color, std::uint8_t flags) {
  MeshInstance& m = meshes.emplace_back();
  m.kind = kind;
  m.flags = flags;
  m.world = world;
  m.color = color;
  return m;
}

Trail& DrawList::add_trail(const glm::vec3* points, std::uint32_t count, float width, const glm::vec4& color) {
  Trail& t = trails.emplace_back();
  // Must be read before the points are inserted, while the size is still the index of the first
  // new one.
  t.first_point = static_cast<std::uint32_t>(trail_points.size());
  t.point_count = count;
  t.width = width;
  t.color = color;
  t.end_width = 0.0f;
  // Keeps the colour and drops only alpha, so the tail fades out without shifting toward the
  // default white.
  t.end_color = glm::vec4(glm::vec3(color), 0.0f);
  // points must not point into trail_points itself, since the insert may move that storage while
  // reading from it.
  trail_points.insert(trail_points.end(), points, points + count);
  return t;
}

WorldText& DrawList::add_world_text(std::string_view text, const glm::mat4& world, const glm::vec4& color, float size) {
  const std::uint32_t offset = store_text(text);
  WorldText& t = world_texts.emplace_back();
  t.text_offset = offset;
  // The length is in bytes, not characters: a heart takes three.
  t.text_length = static_cast<std::uint32_t>(text.size());
  t.world = world;
  t.color = color;
  t.size = size;
  return t;
}

UiItem& DrawList::add_ui_rect(const CanvasRect& rect, const glm::vec4& color, std::int32_t sprite) {
  UiItem& item = ui.emplace_back();
  item.kind = UiItem::Kind::rect;
  item.rect = rect;
  item.color = color;
  item.sprite = sprite;
  return item;
}

// Bold, wrap and shadow keep their defaults; the caller sets them through the returned reference.
UiItem& DrawList::add_ui_text(std::string_view text, const CanvasRect& rect, float font_size, const glm::vec4& color,
                              HAlign h_align, VAlign v_align) {
  const std::uint32_t offset = store_text(text);
  UiItem& item = ui.emplace_back();
  item.kind = UiItem::Kind::text;
  item.rect = rect;
  item.color = color;
  item.text_offset = offset;
  item.text_length = static_cast<std::uint32_t>(text.size());
  item.font_size = font_size;
  item.h_align = h_align;
  item.v_align = v_align;
  return item;
}

CanvasMetrics canvas_metrics(const CanvasSettings& settings, int fb_width, int fb_height) {
  const float sx = static_cast<float>(fb_width) / settings.reference_width;
  const float sy = static_cast<float>(fb_height) / settings.reference_height;
  // Blending in log space makes a screen twice as wide and half as tall keep the same scale at 0.5.
  const float m = settings.match < 0.0f ? 0.0f : (settings.match > 1.0f ? 1.0f : settings.match);
  // Both framebuffer sizes must be positive, since the logarithm of zero is minus infinity. With
  // the default settings, 1440 x 1280 gives ratios 2 and 1, so the scale is 2^0.5, about 1.41.
  const float log_scale = (1.0f - m) * std::log2(sx) + m * std::log2(sy);
  CanvasMetrics metrics;
  metrics.scale = std::exp2(log_scale);
  // Dividing by the scale makes the canvas cover the whole framebuffer: 1440 x 1280 at scale 1.41
  // is about 1018 x 905 units.
  metrics.width = static_cast<float>(fb_width) / metrics.scale;
  metrics.height = static_cast<float>(fb_height) / metrics.scale;
  return metrics;
}

glm::mat4 compose_world(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale) {
  glm::mat4 m = glm::mat4_cast(rotation);
  // Each column is the image of one local axis, so scaling columns applies the scale before the
  // rotation. Scaling rows would stretch along world axes and shear rotated objects.
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = glm::vec4(position, 1.0f);
  return m;
}

glm::mat4 view_matrix(const Camera& camera) {
  const glm::vec3 forward = camera.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
  const glm::vec3 up = camera.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
  // Only the direction to the target matters, so one unit ahead is enough. The left-handed form
  // keeps +z pointing into the screen.
  return glm::lookAtLH(camera.position, camera.position + forward, up);
}

glm::mat4 projection_matrix(const Camera& camera, float aspect) {
  if (camera.orthographic) {
    const float h = camera.ortho_half_height;
    // The half height is fixed and the width follows the aspect. NO means clip depth from -1 to 1,
    // as in OpenGL's default; both branches must agree on it.
    return glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, camera.near_plane, camera.far_plane);
  }
  return glm::perspectiveLH_NO(glm::radians(camera.fov_y_degrees), aspect, camera.near_plane, camera.far_plane);
}

}  // namespace platform::render
