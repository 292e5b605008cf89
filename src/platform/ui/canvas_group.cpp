// Canvas group registration and the nesting rules.
#include "platform/ui/canvas_group.h"

#include "platform/core/reflect.h"

namespace platform::ui {

namespace {

// Calls fn(group) for each enabled group from the object up, stopping after one that ignores its
// parents; fn returns false to stop early.
template <class Fn>
void for_each_group(const core::Object& object, Fn&& fn) {
  for (const core::Object* o = &object; o; o = o->parent()) {
    bool last = false;
    for (auto& c : o->components())
      if (auto* g = core::component_cast<const CanvasGroup>(c.get()); g && g->enabled()) {
        if (!fn(*g)) return;
        last = last || g->ignore_parent_groups;
      }
    if (last) return;
  }
}

}  // namespace

float effective_alpha(const core::Object& object) {
  float a = 1.0f;
  for_each_group(object, [&](const CanvasGroup& g) { return a *= g.alpha, true; });
  return a;
}

bool effective_interactable(const core::Object& object) {
  bool ok = true;
  for_each_group(object, [&](const CanvasGroup& g) { return ok = g.interactable; });
  return ok;
}

bool effective_blocks_input(const core::Object& object) {
  bool ok = true;
  for_each_group(object, [&](const CanvasGroup& g) { return ok = g.blocks_input; });
  return ok;
}

}  // namespace platform::ui

TAPDRIFT_CLASS(platform::ui::CanvasGroup, "CanvasGroup", platform::core::Component) {
  using platform::ui::CanvasGroup;
  c.field("alpha", &CanvasGroup::alpha);
  c.field("interactable", &CanvasGroup::interactable);
  c.field("blocksInput", &CanvasGroup::blocks_input);
  c.field("ignoreParentGroups", &CanvasGroup::ignore_parent_groups);
}
