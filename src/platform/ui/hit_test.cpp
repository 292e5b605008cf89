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
    if (auto* i = dynamic_cast<const Image*>(c.get()); i && i->raycast_target) return true;
    if (auto* t = dynamic_cast<const Text*>(c.get()); t && t->raycast_target) return true;
  }
  return false;
}

}  // namespace

core::Object* element_at(core::World& world, glm::vec2 screen_point, glm::vec2 screen_size) {
  core::Object* best = nullptr;
  int best_order = 0;
  world.for_each_object([&](core::Object& o) {
    if (!o.active_in_hierarchy() || !takes_touches(o)) return true;
    const Canvas* canvas = canvas_of(o);
    if (!canvas || !canvas->enabled()) return true;
    // Visited in drawing order, so a later hit of the same canvas order lies on top.
    if (best && canvas->sort_order < best_order) return true;
    const float scale = canvas->scale_factor(screen_size);
    const glm::vec2 point = screen_point / scale;
    if (!canvas_rect(o, canvas->size_for_screen(screen_size)).contains(point)) return true;
    if (!effective_blocks_input(o)) return true;
    best = &o;
    best_order = canvas->sort_order;
    return true;
  });
  return best;
}

TapResult tap(core::World& world, glm::vec2 screen_point, glm::vec2 screen_size) {
  if (core::InputObserver* o = core::input_observer()) o->ui_tap(screen_point, screen_size);
  TapResult r;
  r.hit = element_at(world, screen_point, screen_size);
  for (core::Object* o = r.hit; o && !r.button; o = o->parent())
    for (auto& c : o->components())
      if (auto* b = dynamic_cast<Button*>(c.get()); b && b->is_active_and_enabled()) {
        r.button = b;
        break;
      }
  if (r.button) r.pressed = r.button->press();
  return r;
}

}  // namespace platform::ui
