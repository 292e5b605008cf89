// The rewarded-video object: the object side; the client does the timing.
#include "platform/ads/rewarded_video_ad.h"

namespace platform::ads {

// The object has id 0 in the client's events; interstitials and banners count from 1.
constexpr std::uint32_t k_rewarded_id = 0;

void RewardBasedVideoAd::load(const AdRequest&, std::string_view ad_unit_id) {
  if (state_ == AdClient::LoadState::loading) return;  // the load under way answers this one too
  if (state_ != AdClient::LoadState::loaded) ad_unit_id_ = std::string(ad_unit_id);
  client_.load(AdFormat::rewarded_video, k_rewarded_id, ad_unit_id_, state_);
}

bool RewardBasedVideoAd::is_loaded() const { return state_ == AdClient::LoadState::loaded; }

void RewardBasedVideoAd::show() {
  if (state_ != AdClient::LoadState::loaded) return;
  if (client_.show(AdFormat::rewarded_video, k_rewarded_id, ad_unit_id_, client_.settings().rewarded_seconds)) {
    state_ = AdClient::LoadState::idle;
  }
}

void RewardBasedVideoAd::reset() {
  state_ = AdClient::LoadState::idle;
  ad_unit_id_.clear();
  on_loaded.clear();
  on_failed_to_load.clear();
  on_opening.clear();
  on_started.clear();
  on_rewarded.clear();
  on_closed.clear();
  on_leaving_application.clear();
}

}  // namespace platform::ads
