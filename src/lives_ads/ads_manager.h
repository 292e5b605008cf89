// The ad placement controller of the play scene, reached through the scene-set `Ads` fields of
// the run controller and the menu.
//
// Minimal version: the interstitial request does nothing yet. Requesting, showing and the
// rewarded video come with a later change.
#pragma once

#include "platform/core/component.h"

class AdsManager : public platform::core::Behaviour {
 public:
  // Asks for an interstitial ad to be shown (1 s after a run lost on an obstacle). Shows nothing
  // yet.
  void Display_InterstitialAD() {}
};
