// The scene walk: one pass over the objects in scene order collects meshes, effects, the camera,
// the light and the canvases; projector shadows and the canvases' UI follow once the walk is done.
#include "platform/render/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/anim/particle_system.h"
#include "platform/anim/projector.h"
#include "platform/anim/trail.h"
#include "platform/core/camera.h"
#include "platform/core/light.h"
#include "platform/core/renderer.h"
#include "platform/core/world.h"
#include "platform/render/font.h"
#include "platform/render/sprite_atlas.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"
#include "platform/ui/text_mesh.h"

namespace platform::render {
namespace {

glm::vec4 to_vec4(core::Color c) { return {c.r, c.g, c.b, c.a}; }
glm::vec3 to_vec3(core::Color c) { return {c.r, c.g, c.b}; }

// Where a text anchor puts the text: horizontal fraction (0 left) and vertical (0 top).
glm::vec2 anchor_fractions(ui::TextAnchor a) {
  const int i = static_cast<int>(a);
  return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

// Light text over a busy 3D scene reads better with a faint shadow under it.
bool wants_shadow(const glm::vec4& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b > 0.75f; }

// Where a ray enters a box: the distance along it, and the face it enters by (the face's centre
// and its two edge vectors, full length).
struct BoxHit {
  float distance = -1.0f;
  glm::mat4 world{1.0f};  // the box's
  glm::vec3 face_centre{0.0f};
  glm::vec3 edge_a{0.0f}, edge_b{0.0f};
};

// The first box (of the opaque ones drawn this frame) that a ray enters at a distance in
// [near, far]; a negative distance when none. Boxes the ray starts inside are skipped: a
// projector may sit inside the object whose shadow it casts.
BoxHit first_box_hit(const DrawList& list, glm::vec3 origin, glm::vec3 dir, float near, float far) {
  BoxHit best;
  for (const MeshInstance& m : list.meshes) {
    if (m.kind != MeshKind::box || (m.flags & k_mesh_transparent)) continue;
    const glm::vec3 c(m.world[3]);
    const glm::vec3 axes[3] = {glm::vec3(m.world[0]), glm::vec3(m.world[1]), glm::vec3(m.world[2])};
    // A quick reject by the box's bounding sphere before the slab test.
    const float radius =
        0.5f * std::sqrt(glm::dot(axes[0], axes[0]) + glm::dot(axes[1], axes[1]) + glm::dot(axes[2], axes[2]));
    const glm::vec3 to_c = c - origin;
    const float along = glm::dot(to_c, dir);
    if (along + radius < near || along - radius > far) continue;
    if (glm::dot(to_c, to_c) - along * along > radius * radius) continue;
    float t_enter = -1e30f, t_exit = 1e30f;
    int enter_axis = -1;
    float enter_side = 0.0f;
    bool miss = false;
    for (int i = 0; i < 3 && !miss; ++i) {
      const glm::vec3& axis = axes[i];
      const float len2 = glm::dot(axis, axis);
      if (len2 < 1e-12f) {
        miss = true;
        break;
      }
      // In units of this axis: the box spans [-0.5, 0.5] about its centre.
      const float o = glm::dot(origin - c, axis) / len2;
      const float d = glm::dot(dir, axis) / len2;
      if (std::fabs(d) < 1e-9f) {
        if (o < -0.5f || o > 0.5f) miss = true;
        continue;
      }
      float t0 = (-0.5f - o) / d, t1 = (0.5f - o) / d;
      float side = -0.5f;
      if (t0 > t1) {
        std::swap(t0, t1);
        side = 0.5f;
      }
      if (t0 > t_enter) {
        t_enter = t0;
        enter_axis = i;
        enter_side = side;
      }
      t_exit = std::min(t_exit, t1);
      if (t_enter > t_exit) miss = true;
    }
    if (miss || enter_axis < 0 || t_enter < 0.0f || t_enter < near || t_enter > far) continue;
    if (best.distance >= 0.0f && t_enter >= best.distance) continue;
    best.distance = t_enter;
    best.world = m.world;
    best.face_centre = c + axes[enter_axis] * enter_side;
    best.edge_a = axes[(enter_axis + 1) % 3];
    best.edge_b = axes[(enter_axis + 2) % 3];
  }
  return best;
}

// How far inside the edges of the surface it lands on a shadow ends (world units).
constexpr float k_shadow_inset = 0.005f;

bool is_same_box(const glm::mat4& a, const glm::mat4& b) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r)
      if (std::fabs(a[c][r] - b[c][r]) > 1e-5f) return false;
  return true;
}

// Narrows a shadow's span (a, b in [-1, 1] along its half axes u and v from its centre p) to the
// face it lands on along one of the face's edges. Only an edge that runs along u or along v can
// be kept to exactly; the game's projectors look straight down onto the track, so they do.
void clip_to_edge(glm::vec3 p, glm::vec3 u, glm::vec3 v, glm::vec3 face_centre, glm::vec3 edge, glm::vec4& span) {
  const float len2 = glm::dot(edge, edge);
  if (len2 < 1e-12f) return;
  // The point's place along the edge, from -0.5 to 0.5 on the face; the kept part stays a few
  // millimetres inside the face's edge, so that no sample on the far side of it is shaded.
  const float s0 = glm::dot(p - face_centre, edge) / len2;
  const float su = glm::dot(u, edge) / len2, sv = glm::dot(v, edge) / len2;
  const float half = 0.5f - std::min(0.25f, k_shadow_inset / std::sqrt(len2));
  const auto narrow = [s0, half](float k, float& lo, float& hi) {
    float a = (-half - s0) / k, b = (half - s0) / k;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  };
  if (std::fabs(sv) <= 1e-4f * std::fabs(su))
    narrow(su, span.x, span.z);
  else if (std::fabs(su) <= 1e-4f * std::fabs(sv))
    narrow(sv, span.y, span.w);
}

}  // namespace

int SceneRenderer::sprite_id(const std::string& name) {
  if (name.empty()) return k_no_sprite;
  const int id = sprites_->find(name);
  if (id < 0 && std::find(missing_sprites_.begin(), missing_sprites_.end(), name) == missing_sprites_.end()) {
    missing_sprites_.push_back(name);
  }
  return id < 0 ? k_no_sprite : id;
}

void SceneRenderer::build(core::World& world, int fb_width, int fb_height, DrawList& list) {
  list.clear();
  fb_width_ = std::max(fb_width, 1);
  fb_height_ = std::max(fb_height, 1);
  camera_ = nullptr;
  camera_tagged_ = false;
  light_ = nullptr;
  settings_ = nullptr;
  canvases_.clear();
  projectors_.clear();

  for (core::Object* root : world.roots()) visit(*root, list);

  // The view.
  had_camera_ = camera_ != nullptr;
  list.camera = Camera{};
  list.lighting = Lighting{};
  if (const auto* cam = static_cast<const core::Camera*>(camera_)) {
    const core::Transform& t = cam->transform();
    list.camera.position = t.position();
    list.camera.rotation = t.rotation();
    list.camera.fov_y_degrees = cam->field_of_view;
    list.camera.near_plane = cam->near_clip_plane;
    list.camera.far_plane = cam->far_clip_plane;
    list.camera.orthographic = cam->orthographic;
    list.camera.ortho_half_height = cam->orthographic_size;
    // Without render settings the camera's background colour fills the screen.
    list.lighting.sky_top = list.lighting.sky_bottom = to_vec4(cam->background_color);
    list.lighting.fog_end = 0.0f;
  }
  if (const auto* light = static_cast<const core::Light*>(light_)) {
    list.lighting.light_direction = light->transform().forward();
    list.lighting.light_color = to_vec3(light->color) * light->intensity;
  }
  if (const auto* s = static_cast<const core::RenderSettings*>(settings_)) {
    list.lighting.ambient_color = to_vec3(s->ambient_color);
    list.lighting.fog_color = to_vec3(s->fog_color);
    list.lighting.fog_start = s->fog_start;
    list.lighting.fog_end = s->fog ? s->fog_end : s->fog_start;
    list.lighting.sky_top = to_vec4(s->sky_top);
    list.lighting.sky_bottom = to_vec4(s->sky_bottom);
  }
  add_projector_shadows(list);
  if (!had_camera_) {
    // Nothing to look through: no 3D at all, only the backdrop and the UI.
    list.meshes.clear();
    list.shadows.clear();
    list.particles.clear();
    list.trails.clear();
    list.trail_points.clear();
    list.world_texts.clear();
  }

  // The UI: canvases by sort order, scene order among equals (an insertion sort keeps it stable
  // without the scratch memory std::stable_sort asks for).
  for (std::size_t i = 1; i < canvases_.size(); ++i) {
    for (std::size_t j = i; j > 0 && canvases_[j - 1].canvas->sort_order > canvases_[j].canvas->sort_order; --j) {
      std::swap(canvases_[j - 1], canvases_[j]);
    }
  }
  list.canvas = CanvasSettings{};
  list.canvas.safe = safe_;
  if (!canvases_.empty()) {
    const ui::Canvas& first = *canvases_.front().canvas;
    list.canvas.reference_width = first.reference_resolution.x;
    list.canvas.reference_height = first.reference_resolution.y;
    list.canvas.match = first.match_width_or_height;
  }
  metrics_ = canvas_metrics(list.canvas, fb_width_, fb_height_);
  for (const CanvasEntry& c : canvases_) add_canvas(*c.object, *c.canvas, list);
}

void SceneRenderer::visit(core::Object& o, DrawList& list) {
  if (!o.active_in_hierarchy()) return;
  bool canvas_root = false;
  for (const auto& owned : o.components()) {
    core::Component* c = owned.get();
    if (!c->enabled()) continue;
    if (auto* mesh = dynamic_cast<core::MeshRenderer*>(c)) {
      add_mesh(o, *mesh, list);
    } else if (auto* particles = dynamic_cast<anim::ParticleSystem*>(c)) {
      for (const anim::Particle& p : particles->particles()) {
        list.particles.push_back({p.position, p.size, to_vec4(particles->color_of(p))});
      }
    } else if (auto* trail = dynamic_cast<anim::TrailRenderer*>(c)) {
      const auto& points = trail->points();
      if (points.empty()) continue;
      glm::vec4 tint{1.0f};
      if (const core::MaterialRef& m = trail->shared_material()) {
        tint = to_vec4(m->color()) * to_vec4(m->get_color(core::k_tint_color));
      }
      // Newest first, starting at the object itself so that the ribbon stays attached to it.
      const auto first = static_cast<std::uint32_t>(list.trail_points.size());
      list.trail_points.push_back(o.transform().position());
      for (auto it = points.rbegin(); it != points.rend(); ++it) list.trail_points.push_back(it->position);
      Trail& t = list.trails.emplace_back();
      t.first_point = first;
      t.point_count = static_cast<std::uint32_t>(list.trail_points.size()) - first;
      t.width = trail->start_width;
      t.end_width = trail->end_width;
      t.color = to_vec4(trail->start_color) * tint;
      t.end_color = to_vec4(trail->end_color) * tint;
    } else if (auto* text = dynamic_cast<ui::TextMesh*>(c)) {
      add_text_mesh(o, *text, list);
    } else if (dynamic_cast<anim::Projector*>(c)) {
      projectors_.push_back(&o);
    } else if (auto* cam = dynamic_cast<core::Camera*>(c)) {
      // The main camera is the first one tagged so; any camera serves when none is.
      const bool tagged = o.compare_tag("MainCamera");
      if (camera_ == nullptr || (tagged && !camera_tagged_)) {
        camera_ = cam;
        camera_tagged_ = tagged;
      }
    } else if (auto* light = dynamic_cast<core::Light*>(c)) {
      if (light_ == nullptr) light_ = light;
    } else if (auto* settings = dynamic_cast<core::RenderSettings*>(c)) {
      if (settings_ == nullptr) settings_ = settings;
    } else if (auto* canvas = dynamic_cast<ui::Canvas*>(c)) {
      // A canvas's branch is user interface, drawn after the 3D scene.
      if (!canvas_root) canvases_.push_back({&o, canvas});
      canvas_root = true;
    }
  }
  if (canvas_root) return;
  for (core::Object* child : o.children()) visit(*child, list);
}

void SceneRenderer::add_mesh(core::Object& o, const core::Component& component, DrawList& list) {
  const auto& renderer = static_cast<const core::MeshRenderer&>(component);
  glm::vec4 color{1.0f}, bottom{1.0f}, top{1.0f};
  std::uint8_t flags = k_mesh_lit;
  if (const core::MaterialRef& m = renderer.shared_material(0)) {
    color = to_vec4(m->color()) * to_vec4(m->get_color(core::k_tint_color));
    bottom = to_vec4(m->gradient_bottom());
    top = to_vec4(m->gradient_top());
    if (m->unlit) flags |= k_mesh_unlit;
    if (m->transparent) flags |= k_mesh_transparent;
    if (!m->fog) flags |= k_mesh_no_fog;
  }
  const float most_alpha = color.a * std::max(bottom.a, top.a);
  const float least_alpha = color.a * std::min(bottom.a, top.a);
  if (most_alpha <= 0.0f) return;
  if (least_alpha < 1.0f) flags |= k_mesh_transparent;
  MeshInstance& added =
      list.add_mesh(static_cast<MeshKind>(renderer.mesh), o.transform().local_to_world(), color, flags);
  added.gradient_bottom = bottom;
  added.gradient_top = top;
}

void SceneRenderer::add_text_mesh(core::Object& o, const core::Component& component, DrawList& list) {
  const auto& text = static_cast<const ui::TextMesh&>(component);
  if (text.text.empty() || text.color.a <= 0.0f) return;
  WorldText& t =
      list.add_world_text(text.text, o.transform().local_to_world(), to_vec4(text.color), text.character_size);
  t.pivot = anchor_fractions(text.anchor);
  t.align_x = static_cast<float>(static_cast<int>(text.alignment)) * 0.5f;
  t.overlay = text.overlay;
  // A light "+5" over a bright track needs something to stand out from.
  if (wants_shadow(t.color)) t.shadow_color = {0.05f, 0.07f, 0.2f, 0.45f * t.color.a};
}

void SceneRenderer::add_projector_shadows(DrawList& list) {
  for (core::Object* o : projectors_) {
    const auto* p = o->get_component<anim::Projector>();
    if (p == nullptr) continue;
    const core::Transform& t = o->transform();
    const glm::vec3 origin = t.position();
    const glm::vec3 dir = t.forward();
    BoxHit box = first_box_hit(list, origin, dir, p->near_clip_plane, p->far_clip_plane);
    if (box.distance < 0.0f) continue;
    // A projector above its own object (an obstacle's) reaches that object first; its shadow
    // falls on what the object stands on, the track segment under it.
    if (const core::Object* caster = o->parent();
        caster && is_same_box(box.world, caster->transform().local_to_world())) {
      const BoxHit under = first_box_hit(list, origin, dir, box.distance + 1e-4f, std::numeric_limits<float>::max());
      if (under.distance >= 0.0f) box = under;
    }
    const float hit = box.distance;
    float half_h = p->orthographic ? p->orthographic_size
                                   : hit * std::tan(glm::radians(std::clamp(p->field_of_view, 0.0f, 170.0f)) * 0.5f);
    if (!p->orthographic && half_h < 1e-4f) continue;
    const float half_w = half_h * p->aspect_ratio;
    glm::vec4 color = to_vec4(p->color);
    if (p->material) color *= to_vec4(p->material->color());
    // Just in front of the surface it lands on, and only on that surface: a shadow reaching past
    // the track's edge would otherwise darken the sky behind it.
    // (Lifted by a hair only: the polygon offset keeps it in front, and a higher blob would show
    // past the surface's edge where the camera looks along it.)
    const glm::vec3 at = origin + dir * (hit - 1e-3f);
    const glm::vec3 u = t.right() * half_w, v = t.up() * half_h;
    glm::vec4 span{-1.0f, -1.0f, 1.0f, 1.0f};
    clip_to_edge(at, u, v, box.face_centre, box.edge_a, span);
    clip_to_edge(at, u, v, box.face_centre, box.edge_b, span);
    if (span.x >= span.z || span.y >= span.w) continue;
    BlobShadow& s = list.shadows.emplace_back();
    s.position = at;
    s.axis_u = u;
    s.axis_v = v;
    s.span = span;
    s.size = 2.0f * std::max(half_w, half_h);
    s.opacity = std::clamp(color.a, 0.0f, 1.0f);
    // Long thin projections belong to boxes (obstacles); round ones to balls.
    s.box = p->orthographic;
  }
}

void SceneRenderer::add_canvas(core::Object& root, const ui::Canvas& canvas, DrawList& list) {
  // The user interface's screen is the safe area.
  const glm::vec2 screen = metrics_.safe_size;
  // This canvas's units in the draw list's canvas units (the first canvas's).
  const float to_list = canvas.scale_factor(screen) / metrics_.scale;
  visit_ui(root, canvas.size_for_screen(screen), to_list, list);
}

void SceneRenderer::visit_ui(core::Object& o, glm::vec2 canvas_size, float to_list, DrawList& list) {
  if (!o.active_in_hierarchy()) return;
  bool placed = false;
  CanvasRect rect;
  float alpha = 1.0f;
  // An element's image lies under its text, whatever order the components come in.
  for (const bool texts : {false, true}) {
    for (const auto& owned : o.components()) {
      const core::Component* c = owned.get();
      if (!c->enabled()) continue;
      const auto* image = texts ? nullptr : dynamic_cast<const ui::Image*>(c);
      const auto* text = texts ? dynamic_cast<const ui::Text*>(c) : nullptr;
      if (!image && !text) continue;
      if (!placed) {
        const ui::CanvasRect r = ui::canvas_rect(o, canvas_size);
        rect = {r.x * to_list, r.y * to_list, r.width * to_list, r.height * to_list};
        alpha = ui::effective_alpha(o);
        placed = true;
      }
      if (alpha <= 0.0f) break;
      if (image) {
        add_image(*image, rect, alpha, list);
      } else {
        // A text scales with its element, so that its lines break where they do at full size.
        add_text(*text, rect, alpha, to_list * ui::canvas_scale(o), list);
      }
    }
  }
  for (core::Object* child : o.children()) visit_ui(*child, canvas_size, to_list, list);
}

void SceneRenderer::add_image(const ui::Image& image, const CanvasRect& rect, float alpha, DrawList& list) {
  glm::vec4 color = to_vec4(image.color);
  color.a *= alpha;
  if (color.a <= 0.0f) return;
  const int sprite = sprite_id(image.sprite.name);
  CanvasRect r = rect;
  if (image.preserve_aspect && sprite >= 0) {
    // Letterboxed: the largest rect of the sprite's proportions, centred.
    const SpriteInfo& info = sprites_->sprite(sprite);
    const float aspect = static_cast<float>(info.width) / static_cast<float>(std::max(info.height, 1));
    const float w = std::min(r.width, r.height * aspect);
    const float h = w / aspect;
    r = {r.x + (r.width - w) * 0.5f, r.y + (r.height - h) * 0.5f, w, h};
  }
  list.add_ui_rect(r, color, sprite);
}

void SceneRenderer::add_text(const ui::Text& text, const CanvasRect& rect, float alpha, float to_list, DrawList& list) {
  if (text.text.empty()) return;
  glm::vec4 color = to_vec4(text.color);
  color.a *= alpha;
  if (color.a <= 0.0f) return;
  const glm::vec2 f = anchor_fractions(text.alignment);
  const HAlign h = f.x < 0.25f ? HAlign::left : (f.x > 0.75f ? HAlign::right : HAlign::center);
  const VAlign v = f.y < 0.25f ? VAlign::top : (f.y > 0.75f ? VAlign::bottom : VAlign::middle);
  UiItem& item = list.add_ui_text(text.text, rect, 1.0f, color, h, v);
  item.bold = true;
  // The font size is an em; the draw list wants the line height.
  item.font_size = static_cast<float>(text.font_size) * to_list * font_->line_height_per_em(item.bold);
  item.wrap = true;
  // Lines break between words; a word wider than its box (a level number of many digits in its
  // circle) makes the whole text smaller until that word fits, rather than break inside it.
  // Most texts fit on their lines unbroken, and then no word can be too wide: only the others are
  // measured word by word.
  const std::string_view all = text.text;
  if (rect.width > 0.0f && font_->measure(all, item.font_size, item.bold).width > rect.width) {
    float widest = 0.0f;
    for (std::size_t begin = 0; begin < all.size();) {
      const std::size_t end = std::min(all.find_first_of(" \n", begin), all.size());
      if (end > begin)
        widest = std::max(widest, font_->measure(all.substr(begin, end - begin), item.font_size, item.bold).width);
      begin = end + 1;
    }
    if (widest > rect.width) item.font_size *= rect.width / widest * 0.98f;
  }
  if (wants_shadow(color)) item.shadow_color = {0.05f, 0.07f, 0.2f, 0.35f * color.a};
}

}  // namespace platform::render
