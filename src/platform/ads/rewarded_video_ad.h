// The rewarded-video object: the one video ad of an ad client, shared by everything that shows
// rewarded videos, with the seven events loaded, failed to load, opening, started, rewarded,
// closed and leaving the application. It outlives scene loads; behaviours subscribe when they
// are enabled and unsubscribe when they are disabled.
#pragma once

#include <string>
#include <string_view>

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_event.h"
#include "platform/ads/ad_request.h"

namespace platform::ads {

class RewardBasedVideoAd {
 public:
  RewardBasedVideoAd(const RewardBasedVideoAd&) = delete;
  RewardBasedVideoAd& operator=(const RewardBasedVideoAd&) = delete;

  // Asks the network for a video for `ad_unit_id`: on_loaded or on_failed_to_load follows at a
  // later tick, never inside this call, so a failed-to-load handler may load again at once. A
  // load while one is under way joins it; a load while a video is loaded reports on_loaded again.
  void load(const AdRequest& request, std::string_view ad_unit_id);
  // True from the tick that raised on_loaded until show().
  bool is_loaded() const;
  // Plays the loaded video over the game: on_opening and on_started at the next tick; when it
  // has played its full time, on_rewarded and then on_closed; when the player closes it early,
  // on_closed alone. Does nothing unless is_loaded(), or while another ad is up.
  void show();

  // The unit of the last load.
  const std::string& ad_unit_id() const { return ad_unit_id_; }

  Event<RewardBasedVideoAd, AdEventArgs> on_loaded;
  Event<RewardBasedVideoAd, AdFailedToLoadEventArgs> on_failed_to_load;
  Event<RewardBasedVideoAd, AdEventArgs> on_opening;
  Event<RewardBasedVideoAd, AdEventArgs> on_started;
  Event<RewardBasedVideoAd, Reward> on_rewarded;
  Event<RewardBasedVideoAd, AdEventArgs> on_closed;
  Event<RewardBasedVideoAd, AdEventArgs> on_leaving_application;

 private:
  friend class AdClient;
  explicit RewardBasedVideoAd(AdClient& client) : client_(client) {}

  // Back to the state of a launch: unloaded, no handlers.
  void reset();

  AdClient& client_;
  std::string ad_unit_id_;
  AdClient::LoadState state_ = AdClient::LoadState::idle;
};

}  // namespace platform::ads
