// The per-frame draw list: append helpers, canvas placement and camera matrices.
#include "platform/render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

namespace platform::render {

// Trails and texts refer to trail_points and text_arena by index, so the shared arrays are emptied
// together with the lists that point into them; an offset taken before this call means nothing
// afterwards.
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

// Returns an offset and not a pointer, because a later append may move the arena's storage. With 4
// bytes already stored, adding "+5" returns 4 and leaves 6.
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
  // Read before the points are appended, so it is the index where this trail's own points will
  // begin.
  t.first_point = static_cast<std::uint32_t>(trail_points.size());
  t.point_count = count;
  t.width = width;
  t.color = color;
  t.end_width = 0.0f;
  // Keeps the red, green and blue and drops only alpha, so the ribbon fades without shifting hue.
  t.end_color = glm::vec4(glm::vec3(color), 0.0f);
  // points must not point into trail_points itself: the insert may reallocate the array it would
  // be reading from.
  trail_points.insert(trail_points.end(), points, points + count);
  return t;
}

WorldText& DrawList::add_world_text(std::string_view text, const glm::mat4& world, const glm::vec4& color, float size) {
  const std::uint32_t offset = store_text(text);
  WorldText& t = world_texts.emplace_back();
  t.text_offset = offset;
  // A length in bytes, not characters, to match the byte offset into the UTF-8 arena.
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

// Negative insets count as zero. On 1080 x 2400 with top 100 and bottom 60 the result is {0, 100,
// 1080, 2240}. The fallback to the whole framebuffer keeps both sizes positive for the logarithms
// in canvas_metrics.
CanvasRect safe_area(const SafeInsets& in, int fb_width, int fb_height) {
  const float fw = static_cast<float>(fb_width), fh = static_cast<float>(fb_height);
  const float left = std::max(in.left, 0.0f), top = std::max(in.top, 0.0f);
  const float w = fw - left - std::max(in.right, 0.0f), h = fh - top - std::max(in.bottom, 0.0f);
  if (w < 1.0f || h < 1.0f) return {0.0f, 0.0f, fw, fh};
  return {left, top, w, h};
}

CanvasMetrics canvas_metrics(const CanvasSettings& settings, int fb_width, int fb_height) {
  const float fw = static_cast<float>(fb_width), fh = static_cast<float>(fb_height);
  const CanvasRect safe = safe_area(settings.safe, fb_width, fb_height);
  const float left = safe.x, top = safe.y, w = safe.width, h = safe.height;
  const float sx = w / settings.reference_width;
  const float sy = h / settings.reference_height;
  // Blending in log space makes a screen twice as wide and half as tall keep the same scale at 0.5.
  const float m = settings.match < 0.0f ? 0.0f : (settings.match > 1.0f ? 1.0f : settings.match);
  // For 1080 x 2400 without insets on the 720 x 1280 reference, sx is 1.5 and sy 1.875; a match of
  // 0.5 gives sqrt(1.5 * 1.875), about 1.677, and so a canvas of about 644 x 1431 units.
  const float log_scale = (1.0f - m) * std::log2(sx) + m * std::log2(sy);
  CanvasMetrics metrics;
  metrics.scale = std::exp2(log_scale);
  metrics.width = w / metrics.scale;
  metrics.height = h / metrics.scale;
  metrics.origin = {left, top};
  metrics.safe_size = {w, h};
  // The origin is the safe area's corner, so the screen starts at or below zero: a top inset of
  // 100 pixels at scale 2 puts its top at -50.
  metrics.screen = {-left / metrics.scale, -top / metrics.scale, fw / metrics.scale, fh / metrics.scale};
  return metrics;
}

CanvasRect screen_rect(const CanvasMetrics& canvas, const CanvasRect& rect, bool backdrop) {
  float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
  if (backdrop) {
    // Half a unit of slack: canvases compute their own size from the same screen.
    constexpr float k_slack = 0.5f;
    // Both tests use the edges as given, before any of them is moved below.
    const bool across = x0 <= k_slack && x1 >= canvas.width - k_slack;
    const bool down = y0 <= k_slack && y1 >= canvas.height - k_slack;
    const CanvasRect& s = canvas.screen;
    // An edge moves if the rect spans that axis, or if it spans the other axis and touches this
    // edge. A strip {0, 0, 720, 80} on a 720 x 1280 canvas reaches both sides and the top, while
    // its lower edge stays at 80. min and max keep an edge that already lies beyond the screen.
    if (across || (down && x0 <= k_slack)) x0 = std::min(x0, s.x);
    if (across || (down && x1 >= canvas.width - k_slack)) x1 = std::max(x1, s.x + s.width);
    if (down || (across && y0 <= k_slack)) y0 = std::min(y0, s.y);
    if (down || (across && y1 >= canvas.height - k_slack)) y1 = std::max(y1, s.y + s.height);
  }
  const float k = canvas.scale;
  return {canvas.origin.x + x0 * k, canvas.origin.y + y0 * k, (x1 - x0) * k, (y1 - y0) * k};
}

glm::mat4 compose_world(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale) {
  glm::mat4 m = glm::mat4_cast(rotation);
  // Scaling the rotation's columns equals multiplying by a scale matrix on the right, so the size
  // applies along the object's own axes before it is turned.
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = glm::vec4(position, 1.0f);
  return m;
}

glm::mat4 view_matrix(const Camera& camera) {
  const glm::vec3 forward = camera.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
  const glm::vec3 up = camera.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
  // lookAtLH wants a target point, hence position + forward; taking up from the rotation as well
  // keeps the camera's roll.
  return glm::lookAtLH(camera.position, camera.position + forward, up);
}

glm::mat4 projection_matrix(const Camera& camera, float aspect) {
  if (camera.orthographic) {
    const float h = camera.ortho_half_height;
    // The width follows from the height: a half height of 5 at aspect 0.5 shows x from -2.5 to
    // 2.5. The NO variants map depth to [-1, 1], OpenGL's default clip range.
    return glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, camera.near_plane, camera.far_plane);
  }
  return glm::perspectiveLH_NO(glm::radians(camera.fov_y_degrees), aspect, camera.near_plane, camera.far_plane);
}

}  // namespace platform::render
