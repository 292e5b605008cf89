// Routing clicks: the ad card, then the UI hit test, then the game.
#include "platform/app/desktop/tap_router.h"

#include "platform/ads/ad_client.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/hit_test.h"

namespace platform::app::desktop {

AdCardHit append_shown_ad(const ads::AdClient& ads, render::DrawList& list, const render::SpriteAtlas& sprites,
                          const render::CanvasMetrics& canvas) {
  AdCardHit card;
  const ads::ShownAd ad = ads.shown();
  card.shown = ad.format == ads::AdFormat::interstitial || ad.format == ads::AdFormat::rewarded_video;
  // The default card has shown false, which tells route_tap that no close or action button has
  // been laid out yet.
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
  // The client is asked again because the card dates from the last drawn frame: once the ad has
  // gone, its old layout is ignored and the click goes on to the UI.
  if (ads != nullptr && ads->shown().format != ads::AdFormat::none) {
    // An ad that came up since the last drawn frame covers the game already.
    if (!card.shown) return TapRoute::ad_blocked;
    // The card is laid out in canvas units but clicks come in framebuffer pixels: at a scale of
    // 1.5, pixel 300 is canvas unit 200.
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
  // A null hit means no UI element took the click, so the world gets it, still in framebuffer
  // pixels.
  if (hit.hit == nullptr) {
    world.queue_touch(pixel);
    return TapRoute::game;
  }
  return hit.pressed ? TapRoute::button : TapRoute::ui;
}

}  // namespace platform::app::desktop
