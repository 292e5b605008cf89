// Routing clicks: the ad card, then the UI hit test, then the game.
#include "platform/app/desktop/tap_router.h"

#include "platform/ads/ad_client.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/hit_test.h"

namespace platform::app::desktop {

TapRoute route_tap(core::World& world, ads::AdClient* ads, const AdCardHit& card, glm::vec2 pixel,
                   glm::vec2 framebuffer_size) {
  if (ads != nullptr && ads->shown().format != ads::AdFormat::none) {
    // An ad that came up since the last drawn frame covers the game already.
    if (!card.shown) return TapRoute::ad_blocked;
    const glm::vec2 at = pixel / card.canvas_scale;
    if (card.layout.close_button.contains(at.x, at.y)) {
      ads->close_shown();
      return TapRoute::ad_closed;
    }
    if (card.layout.action_button.contains(at.x, at.y)) {
      ads->click_shown();
      return TapRoute::ad_clicked;
    }
    return TapRoute::ad_blocked;
  }
  const ui::TapResult hit = ui::tap(world, pixel, framebuffer_size);
  if (hit.hit == nullptr) {
    world.queue_touch(pixel);
    return TapRoute::game;
  }
  return hit.pressed ? TapRoute::button : TapRoute::ui;
}

}  // namespace platform::app::desktop
