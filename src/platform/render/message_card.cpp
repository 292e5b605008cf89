// The message card and the notice pill.
#include "platform/render/message_card.h"

#include <algorithm>

#include "platform/render/sprite_atlas.h"

namespace platform::render {

MessageCardLayout append_message_card(DrawList& list, const SpriteAtlas& sprites, float canvas_width,
                                      float canvas_height, std::string_view sentence, std::string_view button) {
  MessageCardLayout layout;
  const glm::vec4 white{1, 1, 1, 1};
  list.add_ui_rect({0, 0, canvas_width, canvas_height}, {0.08f, 0.09f, 0.16f, 0.78f});
  const float mid = canvas_height * 0.5f;
  // The canvas is at least 640 units wide on any phone held upright: the card keeps 40 a side.
  const float card_w = std::min(canvas_width - 80.0f, 620.0f);
  const float x = (canvas_width - card_w) * 0.5f;
  list.add_ui_rect({x, mid - 300, card_w, 520}, {0.06f, 0.08f, 0.22f, 1}, sprites.find("panel"));
  UiItem& text = list.add_ui_text(sentence, {x + 40, mid - 260, card_w - 80, 280}, 44, white);
  text.wrap = true;
  const float w = std::min(card_w - 80.0f, 400.0f);
  layout.button = {(canvas_width - w) * 0.5f, mid + 50, w, 130};
  list.add_ui_rect(layout.button, {0.72f, 0.28f, 0.0f, 1}, sprites.find("button"));
  list.add_ui_text(button, layout.button, 56, white).bold = true;
  return layout;
}

CanvasRect append_notice(DrawList& list, const SpriteAtlas& sprites, float canvas_width, float canvas_height,
                         std::string_view text, float opacity) {
  const float a = std::clamp(opacity, 0.0f, 1.0f);
  const float w = std::min(canvas_width - 80.0f, 600.0f);
  // Just below the middle: between the lose panel's total and its buttons, and under the
  // level-complete card's share button.
  const CanvasRect pill{(canvas_width - w) * 0.5f, canvas_height * 0.5f + 60, w, 96};
  if (a <= 0.0f || text.empty()) return pill;
  list.add_ui_rect(pill, {0.02f, 0.03f, 0.08f, 0.9f * a}, sprites.find("button"));
  list.add_ui_text(text, pill, 40, {1, 1, 1, a});
  return pill;
}

}  // namespace platform::render
