// Routing clicks: the ad card, then the UI hit test, then the game.
#include "host/desktop/tap_router.h"

#include "platform/ads/ad_client.h"
#include "platform/core/world.h"
#include "platform/core/object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/hit_test.h"
#include "platform/ui/rect.h"

namespace platform::app::desktop {

// The result carries the layout just drawn and its scale, and route_tap tests clicks against
// these, so pass it the card of the last drawn frame. For a format other than the two full-screen
// ones nothing is drawn and shown stays false.
AdCardHit append_shown_ad(const ads::AdClient& ads, render::DrawList& list, const render::SpriteAtlas& sprites,
                          const render::CanvasMetrics& canvas) {
  AdCardHit card;
  const ads::ShownAd ad = ads.shown();
  card.shown = ad.format == ads::AdFormat::interstitial || ad.format == ads::AdFormat::rewarded_video;
  if (!card.shown) return card;
  render::AdCardView view;
  view.rewarded = ad.format == ads::AdFormat::rewarded_video;
  view.seconds_left = ad.seconds_left;
  view.duration_seconds = ad.duration_seconds;
  card.layout = render::append_ad_card(list, sprites, canvas.width, canvas.height, view);
  card.canvas_scale = canvas.scale;
  return card;
}

TapRoute route_tap(core::World& world, ads::AdClient* ads, const AdCardHit& card, glm::vec2 pixel,
                   glm::vec2 framebuffer_size) {
  if (ads != nullptr && ads->shown().format != ads::AdFormat::none) {
    // An ad that came up since the last drawn frame covers the game already.
    if (!card.shown) return TapRoute::ad_blocked;
    // Clicks come in framebuffer pixels and the card's buttons are in canvas units: at scale 1.5,
    // pixel 300 is unit 200.
    const glm::vec2 at = pixel / card.canvas_scale;
    if (card.layout.close_button.contains(at.x, at.y)) {
      ads->close_shown();
      return TapRoute::ad_closed;
    }
    if (card.layout.action_button.contains(at.x, at.y)) {
      ads->click_shown();
      return TapRoute::ad_clicked;
    }
    // A click beside both buttons is swallowed, so nothing under the ad reacts to it.
    return TapRoute::ad_blocked;
  }
  const ui::TapResult hit = ui::tap(world, pixel, framebuffer_size);
  // The game gets a touch only where no UI element was hit, and gets it in framebuffer pixels, not
  // canvas units.
  if (hit.hit == nullptr) {
    world.queue_touch(pixel);
    return TapRoute::game;
  }
  return hit.pressed ? TapRoute::button : TapRoute::ui;
}

// Gives the point in framebuffer pixels, the units route_tap takes, or nothing when no such button
// can be pressed now.
std::optional<glm::vec2> retry_button_point(core::World& world, glm::vec2 framebuffer_size) {
  std::optional<glm::vec2> point;
  world.for_each_object([&](core::Object& o) {
    auto* button = o.get_component<ui::Button>();
    if (!button || button->method != "Retry" || !o.active_in_hierarchy() || !button->can_press()) return true;
    // A button faded almost to nothing is passed over, though it may still be active and
    // pressable.
    if (ui::effective_alpha(o) <= 0.05f) return true;
    const ui::Canvas* canvas = ui::canvas_of(o);
    if (!canvas) return true;
    const glm::vec2 at =
        ui::canvas_rect(o, canvas->size_for_screen(framebuffer_size)).center() * canvas->scale_factor(framebuffer_size);
    // Only where a click there would press it: a panel over it takes the click instead.
    for (core::Object* h = ui::element_at(world, at, framebuffer_size); h; h = h->parent()) {
      // The topmost element may be a child of the button, such as its label, so the walk climbs to
      // the nearest enabled button. It stops there even if that is a different one, since that
      // button would take the click.
      if (auto* b = h->get_component<ui::Button>(); b && b->is_active_and_enabled()) {
        if (b == button) point = at;
        break;
      }
    }
    // Returning true goes on to the next object; the first point found ends the search.
    return !point;
  });
  return point;
}

}  // namespace platform::app::desktop
