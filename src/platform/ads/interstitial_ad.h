// An interstitial ad: a full-screen ad for one ad unit, loaded ahead of the moment it is shown.
// One object loads and shows one ad; showing uses it up, and a new load fetches the next.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_event.h"
#include "platform/ads/ad_request.h"

namespace platform::ads {

class InterstitialAd {
 public:
  // An ad of `client` (one that outlives its client does nothing).
  InterstitialAd(AdClient& client, std::string ad_unit_id);
  // Drops its pending events and takes it down if it is up. Valid also inside its own handlers.
  ~InterstitialAd();
  InterstitialAd(const InterstitialAd&) = delete;
  InterstitialAd& operator=(const InterstitialAd&) = delete;

  // Asks the network for an ad: on_loaded or on_failed_to_load follows at a later tick. A load
  // while one is under way joins it; a load while an ad is loaded reports on_loaded again.
  void load(const AdRequest& request);
  // True from the tick that raised on_loaded until show().
  bool is_loaded() const;
  // Puts the loaded ad up over the game: on_opening at the next tick, on_closed when it is closed
  // or its time is up. Does nothing unless is_loaded(), or while another ad is up.
  void show();
  // Releases the ad: no more events, and load and show do nothing from now on.
  void destroy();

  const std::string& ad_unit_id() const { return ad_unit_id_; }

  Event<InterstitialAd, AdEventArgs> on_loaded;
  Event<InterstitialAd, AdFailedToLoadEventArgs> on_failed_to_load;
  Event<InterstitialAd, AdEventArgs> on_opening;
  Event<InterstitialAd, AdEventArgs> on_closed;
  Event<InterstitialAd, AdEventArgs> on_leaving_application;

 private:
  friend class AdClient;

  AdClient* client_;  // null once the client is gone
  std::string ad_unit_id_;
  std::uint32_t id_ = 0;
  AdClient::LoadState state_ = AdClient::LoadState::idle;
};

}  // namespace platform::ads
