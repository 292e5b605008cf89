// The pause: a dimmed screen, its title and the button to go on.
#include "platform/render/pause_card.h"

#include <algorithm>

#include "platform/render/sprite_atlas.h"

namespace platform::render {

PauseCardLayout append_pause_card(DrawList& list, const SpriteAtlas& sprites, float canvas_width, float canvas_height) {
  PauseCardLayout layout;
  const glm::vec4 white{1, 1, 1, 1};
  const glm::vec4 accent{0.36f, 0.42f, 0.96f, 1.0f};
  // Appended first, so that the title and the button land on top undimmed.
  list.add_ui_rect({0, 0, canvas_width, canvas_height}, {0.08f, 0.09f, 0.16f, 0.78f});
  const float mid = canvas_height * 0.5f;
  list.add_ui_text("PAUSED", {0, mid - 260, canvas_width, 140}, 120, white).bold = true;
  // At most 460 units; a canvas under 580 keeps 60 a side instead, so 500 gives 380.
  const float w = std::min(canvas_width - 120.0f, 460.0f);
  // The caller gets the very rect drawn here, from mid - 20 to mid + 110, which ends 40 units
  // above the hint's box.
  layout.go_on_button = {(canvas_width - w) * 0.5f, mid - 20, w, 130};
  list.add_ui_rect(layout.go_on_button, accent, sprites.find("button_shaded"));
  list.add_ui_text("GO ON", layout.go_on_button, 56, white).bold = true;
  list.add_ui_text("Tap anywhere to go on", {0, mid + 150, canvas_width, 60}, 34, {1, 1, 1, 0.8f});
  return layout;
}

}  // namespace platform::render
