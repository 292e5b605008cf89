// The ad card: a dimmed screen, a card with a made-up advertisement, a countdown ring with the
// seconds left, a bar of the time played, and a close button in the top corner.
#include "platform/render/ad_card.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/render/sprite_atlas.h"

namespace platform::render {

AdCardLayout append_ad_card(DrawList& list, const SpriteAtlas& sprites, float canvas_width, float canvas_height,
                            const AdCardView& view) {
  AdCardLayout layout;
  const glm::vec4 white{1, 1, 1, 1};
  const glm::vec4 ink{0.17f, 0.18f, 0.26f, 1.0f};
  const glm::vec4 accent = view.rewarded ? glm::vec4(0.36f, 0.42f, 0.96f, 1.0f) : glm::vec4(1.0f, 0.55f, 0.2f, 1.0f);
  const int panel = sprites.find("panel");
  const int button = sprites.find("button_shaded");

  list.add_ui_rect({0, 0, canvas_width, canvas_height}, {0.08f, 0.09f, 0.16f, 0.88f});

  const float card_w = std::min(canvas_width - 80.0f, 620.0f);
  const float card_h = std::min(canvas_height - 320.0f, 860.0f);
  layout.card = {(canvas_width - card_w) * 0.5f, (canvas_height - card_h) * 0.5f + 40.0f, card_w, card_h};
  const CanvasRect& c = layout.card;
  list.add_ui_rect(c, white, panel);
  // The advertised "product": a coloured stage with a big picture on it.
  const CanvasRect stage{c.x + 24, c.y + 24, c.width - 48, c.height * 0.5f};
  list.add_ui_rect(stage, accent, panel);
  const float art = std::min(stage.width, stage.height) * 0.62f;
  list.add_ui_rect({stage.x + (stage.width - art) * 0.5f, stage.y + (stage.height - art) * 0.5f, art, art}, white,
                   sprites.find(view.rewarded ? "heart" : "star"));
  list.add_ui_text(view.rewarded ? "REWARDED VIDEO" : "ADVERTISEMENT", {stage.x, stage.y + 10, stage.width, 50}, 30,
                   {1, 1, 1, 0.9f})
      .bold = true;

  const float text_top = stage.y + stage.height + 30;
  UiItem& title = list.add_ui_text(view.rewarded ? "Watch and get 10 lives!" : "Super Puzzle Blast",
                                   {c.x + 30, text_top, c.width - 60, 70}, 46, ink);
  title.bold = true;
  title.wrap = true;
  list.add_ui_text(view.rewarded ? "Keep watching to earn your reward" : "The sweetest puzzle game of the year",
                   {c.x + 30, text_top + 80, c.width - 60, 50}, 30, {0.4f, 0.42f, 0.5f, 1.0f})
      .wrap = true;
  const CanvasRect action{c.x + 60, c.y + c.height - 150, c.width - 120, 100};
  layout.action_button = action;
  list.add_ui_rect(action, accent, button);
  list.add_ui_text(view.rewarded ? "WATCHING..." : "INSTALL", action, 42, white).bold = true;

  // The bar of time played, along the bottom of the card.
  const double played =
      view.duration_seconds > 0.0 ? std::clamp(1.0 - view.seconds_left / view.duration_seconds, 0.0, 1.0) : 1.0;
  const CanvasRect bar{c.x + 40, c.y + c.height - 34, c.width - 80, 12};
  list.add_ui_rect(bar, {0.88f, 0.89f, 0.93f, 1.0f}, sprites.find("button"));
  list.add_ui_rect({bar.x, bar.y, bar.width * static_cast<float>(played), bar.height}, accent, sprites.find("button"));

  // The countdown in the card's top left corner, where it never covers the lives heart in the
  // screen's corner; the close button, top right of the screen.
  const CanvasRect ring{c.x + 34, c.y + 34, 84, 84};
  list.add_ui_rect(ring, {1, 1, 1, 0.95f}, sprites.find("circle"));
  list.add_ui_rect(ring, accent, sprites.find("ring"));
  char seconds[16];
  std::snprintf(seconds, sizeof seconds, "%d", static_cast<int>(std::ceil(std::max(view.seconds_left, 0.0))));
  list.add_ui_text(seconds, ring, 44, ink).bold = true;
  layout.close_button = {canvas_width - 150, 60, 110, 110};
  list.add_ui_rect(layout.close_button, white, sprites.find("close"));
  return layout;
}

}  // namespace platform::render
