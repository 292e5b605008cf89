// An interstitial ad: the object side; the client does the timing.
#include "platform/ads/interstitial_ad.h"

namespace platform::ads {

InterstitialAd::InterstitialAd(AdClient& client, std::string ad_unit_id)
    : client_(&client), ad_unit_id_(std::move(ad_unit_id)) {
  // The client is given this object's address, and the destructor hands the same pointer back to
  // detach.
  id_ = client_->attach(this);
}

InterstitialAd::~InterstitialAd() {
  if (client_ != nullptr) client_->detach(this);
}

void InterstitialAd::load(const AdRequest&) {
  if (client_ != nullptr) client_->load(AdFormat::interstitial, id_, ad_unit_id_, state_);
}

bool InterstitialAd::is_loaded() const { return state_ == AdClient::LoadState::loaded; }

void InterstitialAd::show() {
  if (client_ == nullptr || state_ != AdClient::LoadState::loaded) return;
  // The client may refuse, for instance while another ad is up; the state then stays loaded, so a
  // later show() can try again with the same ad.
  if (client_->show(AdFormat::interstitial, id_, ad_unit_id_, client_->settings().interstitial_seconds)) {
    state_ = AdClient::LoadState::idle;
  }
}

void InterstitialAd::destroy() {
  if (client_ != nullptr) client_->forget(AdFormat::interstitial, id_);
  // client_ stays set, so the destructor still detaches; show() stops at its loaded check.
  state_ = AdClient::LoadState::destroyed;
}

}  // namespace platform::ads
