// The built-in advertising client: the clock, the queue of pending events and the shown ad.
#include "platform/ads/ad_client.h"

#include <algorithm>

#include "platform/ads/banner_view.h"
#include "platform/ads/interstitial_ad.h"
#include "platform/ads/rewarded_video_ad.h"
#include "platform/core/input_observer.h"
#include "platform/core/world.h"

namespace platform::ads {
namespace {

// Turns load, show, close and click calls into timed entries in one sorted queue, which tick()
// drains by handing each due entry to deliver(), where load results settle an ad's state and its
// handlers run. Entries name their ad by format and id, so an interstitial or banner that has gone
// is simply not found. The clock moves only in tick() and reset(), so calls made between two ticks
// share one time. showing_ is the single slot for a full-screen ad: show() fills it, and
// end_show(), forget() and reset() empty it.
constexpr std::string_view k_no_fill = "No fill";
constexpr std::string_view k_network_error = "Network Error";
constexpr std::string_view k_invalid_request = "Invalid request";

// Room for every event a scene can have waiting, so that queueing never allocates in play.
constexpr std::size_t k_pending_capacity = 64;

}  // namespace

// settings_ is declared before rng_, so the seed is already in place when the generator reads it;
// swapping those members would seed from an unbuilt object.
AdClient::AdClient(AdSettings settings)
    : settings_(std::move(settings)), rng_(settings_.seed), rewarded_(new RewardBasedVideoAd(*this)) {
  pending_.reserve(k_pending_capacity);
}

AdClient::~AdClient() {
  // Ads may outlive their client (one a test declared before its world); they then do nothing.
  for (InterstitialAd* ad : interstitials_) ad->client_ = nullptr;
  for (BannerView* banner : banners_) banner->client_ = nullptr;
}

AdClient& AdClient::of(core::World& world) { return world.state<AdClient>(); }

void AdClient::reset(AdSettings settings, double now_seconds) {
  settings_ = std::move(settings);
  rng_.seed(settings_.seed);
  now_ = now_seconds;
  pending_.clear();
  showing_ = Showing{};
  interstitials_shown_ = 0;
  rewarded_videos_shown_ = 0;
  rewarded_->reset();
  // The pending results were dropped above, so an ad left in loading would wait forever and load()
  // would refuse it. next_id_ is not restarted, because these ads keep their ids.
  for (InterstitialAd* ad : interstitials_) {
    if (ad->state_ != LoadState::destroyed) ad->state_ = LoadState::idle;
  }
  for (BannerView* banner : banners_) {
    if (banner->state_ != LoadState::destroyed) banner->state_ = LoadState::idle;
  }
}

std::uint32_t AdClient::attach(InterstitialAd* ad) {
  interstitials_.push_back(ad);
  return next_id_++;
}

std::uint32_t AdClient::attach(BannerView* banner) {
  banners_.push_back(banner);
  return next_id_++;
}

void AdClient::detach(InterstitialAd* ad) {
  // showing_ holds only a view of the unit id, valid while the ad lives, so the slot must be
  // emptied as the ad detaches.
  forget(AdFormat::interstitial, ad->id_);
  std::erase(interstitials_, ad);
}

void AdClient::detach(BannerView* banner) {
  forget(AdFormat::banner, banner->id_);
  std::erase(banners_, banner);
}

bool AdClient::draw_fill() {
  // Our own mapping of the generator's output to [0, 1): the standard distributions differ
  // between library implementations, and a seed must give the same fills on every platform.
  const double unit = static_cast<double>(rng_() >> 8) * (1.0 / 16777216.0);
  // The shift leaves 24 bits, so unit is at most 16777215/16777216: a fill of 1 accepts every draw
  // and 0 accepts none. With fill 0.5, a shifted value of 8388608 gives exactly 0.5 and is
  // refused.
  return unit < settings_.fill;
}

void AdClient::queue(Delivery what, AdFormat format, std::uint32_t target, double due, std::string_view error) {
  const Pending event{due, next_seq_++, what, format, target, error};
  // Sequence numbers only grow, so after every event due no later is the (due, seq) place.
  const auto at =
      std::upper_bound(pending_.begin(), pending_.end(), due, [](double d, const Pending& p) { return d < p.due; });
  pending_.insert(at, event);
}

void AdClient::load(AdFormat format, std::uint32_t target, std::string_view ad_unit_id, LoadState& state) {
  if (state == LoadState::loading || state == LoadState::destroyed) return;
  if (state == LoadState::loaded) {
    queue(Delivery::load_filled, format, target, now_);
    return;
  }
  state = LoadState::loading;
  const double due = now_ + settings_.load_delay_seconds;
  // The outcome is fixed here, not on delivery, so later settings cannot alter it. Offline and
  // empty-id loads return no draw to the generator's sequence: only loads that reach draw_fill()
  // advance it.
  if (settings_.offline) {
    queue(Delivery::load_failed, format, target, due, k_network_error);
  } else if (ad_unit_id.empty()) {
    queue(Delivery::load_failed, format, target, due, k_invalid_request);
  } else if (draw_fill()) {
    queue(Delivery::load_filled, format, target, due);
  } else {
    queue(Delivery::load_failed, format, target, due, k_no_fill);
  }
}

bool AdClient::show(AdFormat format, std::uint32_t target, std::string_view ad_unit_id, double duration) {
  if (showing_.format != AdFormat::none) return false;
  showing_ = Showing{format, target, ad_unit_id, duration, now_ + duration};
  if (format == AdFormat::interstitial) {
    ++interstitials_shown_;
    queue(Delivery::opening, format, target, now_);
  } else {
    ++rewarded_videos_shown_;
    queue(Delivery::opening, format, target, now_);
    // Both entries have the same due time; the sequence number keeps opening ahead of started.
    queue(Delivery::started, format, target, now_);
  }
  return true;
}

void AdClient::forget(AdFormat format, std::uint32_t target) {
  std::erase_if(pending_, [&](const Pending& p) { return p.format == format && p.target == target; });
  if (showing_.format == format && showing_.target == target) showing_ = Showing{};
}

bool AdClient::interstitial_loaded() const {
  return std::any_of(interstitials_.begin(), interstitials_.end(),
                     [](const InterstitialAd* ad) { return ad->state_ == LoadState::loaded; });
}

ShownAd AdClient::shown() const {
  if (showing_.format == AdFormat::none) return {};
  return ShownAd{showing_.format, showing_.ad_unit_id, showing_.duration, std::max(0.0, showing_.ends - now_)};
}

void AdClient::end_show(bool watched_to_end) {
  const Showing ended = showing_;
  // The slot is freed before the closed event is delivered, so a handler of that event can already
  // show another ad. The copy keeps the format and target for the entries below.
  showing_ = Showing{};
  if (ended.format == AdFormat::rewarded_video && watched_to_end) {
    queue(Delivery::rewarded, ended.format, ended.target, now_);
  }
  queue(Delivery::closed, ended.format, ended.target, now_);
}

bool AdClient::close_shown() {
  if (showing_.format == AdFormat::none) return false;
  // The observer is told before the slot is emptied, so shown() still reports the ad during this
  // call.
  if (input_observer_ != nullptr) input_observer_->ad_touched(false);
  end_show(false);
  return true;
}

bool AdClient::click_shown() {
  if (showing_.format == AdFormat::none) return false;
  if (input_observer_ != nullptr) input_observer_->ad_touched(true);
  queue(Delivery::leaving_application, showing_.format, showing_.target, now_);
  return true;
}

void AdClient::tick(double now_seconds) {
  // A handler that ticks would raise events inside the call that caused them.
  if (ticking_) return;
  ticking_ = true;
  // The clock never runs backwards: a tick at 4 after one at 5 leaves it at 5.
  now_ = std::max(now_, now_seconds);
  // This comes before first_new is taken, so the closing events go out in this same tick. An ad
  // shown at 10 for 5 seconds ends at the first tick with a time of 15 or more.
  if (showing_.format != AdFormat::none && now_ >= showing_.ends) end_show(true);

  const std::uint64_t first_new = next_seq_;
  // A handler that loads an already loaded ad queues an entry due right now; its sequence number
  // is not below first_new, so the loop stops there instead of feeding itself endlessly.
  while (!pending_.empty() && pending_.front().due <= now_ && pending_.front().seq < first_new) {
    // Copied and removed before delivery, because handlers may insert into or erase from pending_,
    // which would invalidate a reference to its front.
    const Pending event = pending_.front();
    pending_.erase(pending_.begin());
    deliver(event);
  }
  ticking_ = false;
}

namespace {

// Applies a load result to an ad's state; false when the result no longer applies (the ad was
// shown or reset since) and must not be raised.
template <class State>
bool settle_load(bool filled, State& state) {
  // A repeated load of a loaded ad arrives with the state already loaded and is still reported; if
  // the ad went idle meanwhile, the result is dropped.
  if (filled) {
    if (state == State::loading) state = State::loaded;
    return state == State::loaded;
  }
  if (state != State::loading) return false;
  state = State::idle;
  return true;
}

}  // namespace

void AdClient::deliver(const Pending& event) {
  const bool filled = event.what == Delivery::load_filled;
  const bool is_load = filled || event.what == Delivery::load_failed;
  const AdEventArgs plain;

  if (event.format == AdFormat::rewarded_video) {
    RewardBasedVideoAd& ad = *rewarded_;
    switch (event.what) {
      case Delivery::load_filled:
      case Delivery::load_failed:
        // The state settles before the handlers run, so a failure handler finds the ad idle and
        // can call load() again at once.
        if (!settle_load(filled, ad.state_)) return;
        if (filled) {
          ad.on_loaded.raise(ad, plain);
        } else {
          ad.on_failed_to_load.raise(ad, AdFailedToLoadEventArgs{event.error});
        }
        return;
      case Delivery::opening:
        ad.on_opening.raise(ad, plain);
        return;
      case Delivery::started:
        ad.on_started.raise(ad, plain);
        return;
      case Delivery::rewarded:
        ad.on_rewarded.raise(ad, Reward{settings_.reward_type, settings_.reward_amount});
        return;
      case Delivery::closed:
        ad.on_closed.raise(ad, plain);
        return;
      case Delivery::leaving_application:
        ad.on_leaving_application.raise(ad, plain);
        return;
    }
    return;
  }

  if (event.format == AdFormat::interstitial) {
    const auto it = std::find_if(interstitials_.begin(), interstitials_.end(),
                                 [&](const InterstitialAd* a) { return a->id_ == event.target; });
    if (it == interstitials_.end()) return;
    InterstitialAd& ad = **it;
    // Only load results may reach settle_load(): a closed event has filled false, and would knock
    // an ad that is loading again back to idle.
    if (is_load && !settle_load(filled, ad.state_)) return;
    switch (event.what) {
      case Delivery::load_filled:
        ad.on_loaded.raise(ad, plain);
        return;
      case Delivery::load_failed:
        ad.on_failed_to_load.raise(ad, AdFailedToLoadEventArgs{event.error});
        return;
      case Delivery::opening:
        ad.on_opening.raise(ad, plain);
        return;
      case Delivery::closed:
        ad.on_closed.raise(ad, plain);
        return;
      case Delivery::leaving_application:
        ad.on_leaving_application.raise(ad, plain);
        return;
      case Delivery::started:
      case Delivery::rewarded:
        return;  // a video's events; an interstitial has none
    }
    return;
  }

  if (event.format == AdFormat::banner) {
    const auto it =
        std::find_if(banners_.begin(), banners_.end(), [&](const BannerView* b) { return b->id_ == event.target; });
    if (it == banners_.end() || !is_load) return;
    BannerView& banner = **it;
    if (!settle_load(filled, banner.state_)) return;
    if (filled) {
      banner.on_loaded.raise(banner, plain);
    } else {
      banner.on_failed_to_load.raise(banner, AdFailedToLoadEventArgs{event.error});
    }
  }
}

}  // namespace platform::ads
