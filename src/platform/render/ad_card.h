// The simulated ad on screen: a full-screen card over the game for an interstitial or a rewarded
// video, with a countdown and a close button. The host fills the view from the ad client each
// frame an ad is up and hit-tests taps against the returned close rect before the game sees them.
#pragma once

#include "platform/render/draw_list.h"

namespace platform::render {

class SpriteAtlas;

struct AdCardView {
  bool rewarded = false;      // a rewarded video (else an interstitial)
  double seconds_left = 0.0;  // until the ad closes itself
  double duration_seconds = 5.0;
};

// Where the card's controls are, in canvas units.
struct AdCardLayout {
  CanvasRect close_button;
  CanvasRect card;
  CanvasRect action_button;  // the advert's own button (a tap on it is a click on the ad)
};

// Appends the card to the UI list, covering a canvas of canvas_width x canvas_height units (see
// canvas_metrics), on top of everything appended before.
AdCardLayout append_ad_card(DrawList& list, const SpriteAtlas& sprites, float canvas_width, float canvas_height,
                            const AdCardView& view);

}  // namespace platform::render
