// A banner view: a strip ad at an edge of the screen for one ad unit. It is drawn while it is
// both shown and loaded.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_event.h"
#include "platform/ads/ad_request.h"

namespace platform::ads {

// A banner's size in density-independent pixels.
struct AdSize {
  int width = 320;
  int height = 50;

  // The full width of the screen, with a height the client picks for the screen's height.
  static constexpr AdSize smart_banner() { return AdSize{-1, -1}; }
  bool is_smart_banner() const { return width < 0; }
  // The height of a smart banner on a screen `screen_height_dp` high: 32 on small screens, 50 on
  // phones, 90 on tablets.
  static int smart_banner_height(int screen_height_dp);
};

enum class AdPosition : std::uint8_t { top, bottom, top_left, top_right, bottom_left, bottom_right, center };

class BannerView {
 public:
  // A banner of `client`.
  BannerView(AdClient& client, std::string ad_unit_id, AdSize size, AdPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  // Asks for an ad: on_loaded or on_failed_to_load at a later tick. An empty ad unit id fails
  // with "Invalid request". Loading a loaded banner refreshes it (on_loaded again).
  void load(const AdRequest& request);
  bool is_loaded() const;
  // Shows or hides the view; a shown view appears once an ad is loaded into it.
  void show();
  void hide();
  // Releases the view: hidden, no more events, and the calls above do nothing from now on.
  void destroy();

  bool is_visible() const { return visible_; }
  // Whether the renderer draws it now.
  bool is_showing() const { return visible_ && is_loaded(); }
  const std::string& ad_unit_id() const { return ad_unit_id_; }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }

  Event<BannerView, AdEventArgs> on_loaded;
  Event<BannerView, AdFailedToLoadEventArgs> on_failed_to_load;

 private:
  friend class AdClient;

  AdClient* client_;  // null once the client is gone
  std::string ad_unit_id_;
  AdSize size_;
  AdPosition position_;
  std::uint32_t id_ = 0;
  AdClient::LoadState state_ = AdClient::LoadState::idle;
  bool visible_ = false;
};

}  // namespace platform::ads
