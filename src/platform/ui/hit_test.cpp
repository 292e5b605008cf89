// Finding the topmost element under a touch.
#include "platform/ui/hit_test.h"

#include "platform/core/input_observer.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"

namespace platform::ui {

namespace {

bool takes_touches(const core::Object& o) {
  for (auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* i = core::component_cast<const Image>(c.get()); i && i->raycast_target) return true;
    if (auto* t = core::component_cast<const Text>(c.get()); t && t->raycast_target) return true;
  }
  return false;
}

}  // namespace

namespace {

// The topmost element so far, and the canvas order it lies in.
struct Hit {
  glm::vec2 screen_point;
  glm::vec2 screen_size;
  core::Object* best = nullptr;
  int best_order = 0;
};

// Depth first in scene order, which is drawing order. An inactive object's whole subtree is
// inactive, so the walk does not go down it.
void visit(core::Object& o, Hit& hit) {
  if (!o.active_in_hierarchy()) return;
  if (takes_touches(o)) {
    const Canvas* canvas = canvas_of(o);
    // Visited in drawing order, so a later hit of the same canvas order lies on top.
    if (canvas && canvas->enabled() && !(hit.best && canvas->sort_order < hit.best_order)) {
      const float scale = canvas->scale_factor(hit.screen_size);
      const glm::vec2 point = hit.screen_point / scale;
      const glm::vec2 size = canvas->size_for_screen(hit.screen_size);
      const CanvasRect r = canvas_rect(o, size);
      if ((r.contains(point) || covers_canvas(r, size)) && effective_blocks_input(o)) {
        hit.best = &o;
        hit.best_order = canvas->sort_order;
      }
    }
  }
  for (std::size_t i = 0; i < o.child_count(); ++i) visit(*o.child(i), hit);
}

}  // namespace

core::Object* element_at(core::World& world, glm::vec2 screen_point, glm::vec2 screen_size) {
  Hit hit{screen_point, screen_size};
  const auto& roots = world.roots();
  for (std::size_t i = 0; i < roots.size(); ++i) visit(*roots[i], hit);
  return hit.best;
}

TapResult tap(core::World& world, glm::vec2 screen_point, glm::vec2 screen_size) {
  if (core::InputObserver* o = world.input_observer()) o->ui_tap(screen_point, screen_size);
  TapResult r;
  r.hit = element_at(world, screen_point, screen_size);
  for (core::Object* o = r.hit; o && !r.button; o = o->parent())
    for (auto& c : o->components())
      if (auto* b = core::component_cast<Button>(c.get()); b && b->is_active_and_enabled()) {
        r.button = b;
        break;
      }
  if (r.button) r.pressed = r.button->press();
  return r;
}

}  // namespace platform::ui
