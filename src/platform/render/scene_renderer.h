// Turning a world into a frame: walks the scene once per frame and fills the draw list with what
// it shows. The main camera gives the view; the light, the render settings (ambient, fog, the
// backdrop) the lighting; every active object's enabled mesh renderer becomes a mesh instance
// coloured by its first material ("_Color" times "_TintColor", shaded by its gradient, kept out
// of the fog when the material says so); projectors become blob shadows on the first box below
// them, particle systems billboards, trail renderers ribbons, 3D texts world texts; then each
// active canvas, in sort order, adds its images and texts in hierarchy order
// (parents under children, earlier siblings under later ones, an element's image under its text),
// faded by their canvas groups.
//
// No GL here: the draw list is plain data, so tests check what a scene puts where without a
// window. Sprites are looked up by name in the atlas; fonts measure 3D texts for their anchors.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"

namespace platform::core {
class World;
class Object;
class Component;
}  // namespace platform::core

namespace platform::ui {
class Canvas;
class Image;
class Text;
}  // namespace platform::ui

namespace platform::render {

class Font;
class SpriteAtlas;

class SceneRenderer {
 public:
  // sprites and font must outlive the scene renderer.
  SceneRenderer(const SpriteAtlas& sprites, const Font& font) : sprites_(&sprites), font_(&font) {}

  // Clears list and fills it with the world as the main camera sees it on a framebuffer of
  // fb_width x fb_height pixels. Called once per frame, after the frame's updates (the world's
  // draw hook). Reuses its own storage: a frame like the last allocates nothing.
  void build(core::World& world, int fb_width, int fb_height, DrawList& list);

  // The screen's safe area from the next build on (framebuffer pixels in from each edge; none by
  // default): the canvases are laid out on it, and the host's own cards over them too.
  void set_safe_area(const SafeInsets& insets) { safe_ = insets; }

  // Whether the last build found a camera to look through (without one the 3D part is empty
  // and only the backdrop and the canvases are drawn).
  bool had_camera() const { return had_camera_; }

  // The canvas placement of the last build (the first canvas's settings; the draw list's canvas
  // units, over the safe area): what a host needs to put its own cards over the scene's UI, and to
  // turn a touch into a point of the user interface's screen (ui_point).
  const CanvasMetrics& canvas() const { return metrics_; }

  // Sprite names the scene asked for that the atlas does not hold (drawn as plain fills), each
  // once, in the order met.
  const std::vector<std::string>& missing_sprites() const { return missing_sprites_; }

 private:
  void visit(core::Object& object, DrawList& list);
  void add_mesh(core::Object& object, const core::Component& renderer, DrawList& list);
  void add_text_mesh(core::Object& object, const core::Component& text, DrawList& list);
  void add_projector_shadows(DrawList& list);
  void add_canvas(core::Object& root, const ui::Canvas& canvas, DrawList& list);
  void visit_ui(core::Object& object, glm::vec2 canvas_size, float to_list, DrawList& list);
  void add_image(const ui::Image& image, const CanvasRect& rect, float alpha, DrawList& list);
  void add_text(const ui::Text& text, const CanvasRect& rect, float alpha, float to_list, DrawList& list);
  int sprite_id(const std::string& name);

  const SpriteAtlas* sprites_;
  const Font* font_;
  int fb_width_ = 1, fb_height_ = 1;
  SafeInsets safe_{};
  bool had_camera_ = false;
  CanvasMetrics metrics_;

  // Found during the walk, used after it; reused from frame to frame.
  core::Component* camera_ = nullptr;
  bool camera_tagged_ = false;
  core::Component* light_ = nullptr;
  core::Component* settings_ = nullptr;
  struct CanvasEntry {
    core::Object* object;
    const ui::Canvas* canvas;
  };
  std::vector<CanvasEntry> canvases_;
  std::vector<core::Object*> projectors_;
  std::vector<std::string> missing_sprites_;
};

}  // namespace platform::render
