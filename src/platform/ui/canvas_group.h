// Canvas groups: the opacity, interactability and input blocking of a whole branch of the user
// interface. Groups nest: an element's effective opacity is the product of the alphas of every
// enabled group on it and above it (up to a group that ignores its parents), and it is
// interactable, or blocks input, only if every such group lets it. A group that blocks input
// keeps doing so at alpha 0: hiding a panel by opacity alone leaves it catching touches.
#pragma once

#include "platform/core/component.h"

namespace platform::ui {

class CanvasGroup final : public core::Component {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocks_input = true;
  bool ignore_parent_groups = false;
};

float effective_alpha(const core::Object& object);
// Whether the groups over the object let its buttons be pressed.
bool effective_interactable(const core::Object& object);
// Whether the groups over the object let its images and texts take touches.
bool effective_blocks_input(const core::Object& object);

}  // namespace platform::ui
