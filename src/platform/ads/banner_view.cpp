// A banner view: the object side; the client does the timing.
#include "platform/ads/banner_view.h"

namespace platform::ads {

// Passes loads and teardown to the client, which writes results straight into state_, while
// visible_ is kept here and can be set before a load finishes. Once the client has gone, client_
// is null and load() does nothing.
int AdSize::smart_banner_height(int screen_height_dp) {
  if (screen_height_dp <= 400) return 32;
  if (screen_height_dp <= 720) return 50;
  return 90;
}

BannerView::BannerView(AdClient& client, std::string ad_unit_id, AdSize size, AdPosition position)
    : client_(&client), ad_unit_id_(std::move(ad_unit_id)), size_(size), position_(position) {
  id_ = client_->attach(this);
}

BannerView::~BannerView() {
  if (client_ != nullptr) client_->detach(this);
}

void BannerView::load(const AdRequest&) {
  if (client_ != nullptr) client_->load(AdFormat::banner, id_, ad_unit_id_, state_);
}

bool BannerView::is_loaded() const { return state_ == AdClient::LoadState::loaded; }

void BannerView::show() {
  if (state_ != AdClient::LoadState::destroyed) visible_ = true;
}

void BannerView::hide() { visible_ = false; }

void BannerView::destroy() {
  // Waiting results are dropped, but the banner stays attached to the client until its destructor
  // runs.
  if (client_ != nullptr) client_->forget(AdFormat::banner, id_);
  state_ = AdClient::LoadState::destroyed;
  visible_ = false;
}

}  // namespace platform::ads
