// Where a click (a touch that began) goes, and the ad card drawn while an ad shows. An ad card on
// screen takes every click: its close button closes the ad, its action button counts as a click
// on the ad, anything else does nothing.
// Otherwise the user interface is hit-tested first: a click on a button that can be pressed
// presses it (its bound operation runs at the start of the next frame), a click on any other
// element that takes touches is swallowed, and a click on nothing of the UI reaches the game as a
// touch that began.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <optional>

#include "platform/render/ad_card.h"
#include "platform/render/draw_list.h"

namespace platform::core {
class World;
}
namespace platform::ads {
class AdClient;
}

namespace platform::app::desktop {

enum class TapRoute : std::uint8_t {
  ad_closed,   // the ad card's close button
  ad_clicked,  // the ad card's action button
  ad_blocked,  // elsewhere on the ad card
  button,      // a UI button took the press
  ui,          // UI that takes touches swallowed it
  game,        // World::queue_touch
};

// The ad card as it was drawn last (canvas units of the draw list; see SceneRenderer::canvas).
struct AdCardHit {
  bool shown = false;
  render::AdCardLayout layout;
  float canvas_scale = 1.0f;  // framebuffer pixels per canvas unit
};

// Draws the ad the client shows, if any, over the frame in `list` (laid out on `canvas`, the
// canvas of the frame's scene), and says where its controls lie for route_tap. Called once a
// frame, after the scene went into the list and before the list is drawn.
AdCardHit append_shown_ad(const ads::AdClient& ads, render::DrawList& list, const render::SpriteAtlas& sprites,
                          const render::CanvasMetrics& canvas);

// Routes one click at `pixel` (framebuffer pixels, origin top-left) on a framebuffer of
// `framebuffer_size`. `ads` may be null (no ad client: no card).
TapRoute route_tap(core::World& world, ads::AdClient* ads, const AdCardHit& card, glm::vec2 pixel,
                   glm::vec2 framebuffer_size);

// Where a tap on the lose panel's RETRY button would land (framebuffer pixels), when that button
// shows, can be pressed and nothing lies over its middle: Space and Return press it there.
std::optional<glm::vec2> retry_button_point(core::World& world, glm::vec2 framebuffer_size);

}  // namespace platform::app::desktop
