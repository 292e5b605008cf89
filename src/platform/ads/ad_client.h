// The built-in advertising client: a simulated ad network with the shape of a mobile ad SDK.
// It answers load requests after a set delay, fills a set share of them (decided by a seeded
// generator of its own, so runs repeat), keeps one full-screen ad up at a time for a set duration
// and raises every event from tick(), in a frame after the call that caused it, never inside it.
// The interstitials, the rewarded-video object and the banners all belong to one client.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ads/ad_settings.h"

namespace platform::core {
class InputObserver;
class World;
}

namespace platform::ads {

class InterstitialAd;
class RewardBasedVideoAd;
class BannerView;

enum class AdFormat : std::uint8_t { none, interstitial, rewarded_video, banner };

// What covers the screen now, for the renderer's ad card (a countdown and a close button).
struct ShownAd {
  AdFormat format = AdFormat::none;  // none: no ad is up
  std::string_view ad_unit_id;       // valid while the ad object lives
  double duration_seconds = 0;
  double seconds_left = 0;
};

class AdClient {
 public:
  explicit AdClient(AdSettings settings = {});
  ~AdClient();
  AdClient(const AdClient&) = delete;
  AdClient& operator=(const AdClient&) = delete;

  // The client of the application that `world` runs: one per world (World::state), made with
  // the default settings on first use; the host resets it with its settings at launch.
  static AdClient& of(core::World& world);

  // Starts over as a newly launched process would: new settings, the generator seeded again, the
  // clock at `now_seconds`, no pending events, nothing shown, counters at 0, the rewarded-video
  // object unloaded and without handlers. Interstitials and banners that still exist stay usable
  // but lose any loaded ad. Called by the host at launch and by tests; never from a handler.
  void reset(AdSettings settings, double now_seconds = 0);

  const AdSettings& settings() const { return settings_; }

  // Changes the settings from now on, without starting over (the simulator's `ads` commands):
  // loads made later use the new fill, delay and network state; loads under way, pending events,
  // a shown ad and the handlers keep what they had, and the generator goes on with its sequence.
  void change_settings(AdSettings settings) { settings_ = std::move(settings); }

  // Called by the host once per frame with its clock (seconds, never decreasing; the headless
  // host passes its simulated time). Closes a shown ad whose time is up, then raises, in the
  // order they came due, the events that were pending when the tick began and are due by
  // `now_seconds`. Events caused by those handlers wait for a later tick. Does not allocate.
  void tick(double now_seconds);

  // The clock as of the last tick (or reset); loads made now come due load_delay_seconds later.
  double now() const { return now_; }

  // The one rewarded-video object of this client.
  RewardBasedVideoAd& rewarded_video() { return *rewarded_; }

  ShownAd shown() const;

  // The player pressed the ad card's close button: the ad closes now and its closed event comes
  // at the next tick. A rewarded video closed early raises no rewarded event. False when no ad
  // is up.
  bool close_shown();

  // The player tapped the ad itself: its leaving-application event comes at the next tick; the
  // ad stays up. False when no full-screen ad is up.
  bool click_shown();
  // What is told of the player closing or tapping the ad (input_observer.h), or null.
  void set_input_observer(core::InputObserver* observer) { input_observer_ = observer; }
  core::InputObserver* input_observer() const { return input_observer_; }

  // Whether some interstitial of this client holds a loaded ad, ready to be shown.
  bool interstitial_loaded() const;

  // Full-screen ads shown since launch (or the last reset).
  int interstitials_shown() const { return interstitials_shown_; }
  int rewarded_videos_shown() const { return rewarded_videos_shown_; }

  // Every banner view that exists, for the renderer (BannerView::is_showing says which to draw).
  const std::vector<BannerView*>& banners() const { return banners_; }

  // Events waiting for a tick (for tests and diagnostics).
  std::size_t pending_event_count() const { return pending_.size(); }

 private:
  friend class InterstitialAd;
  friend class RewardBasedVideoAd;
  friend class BannerView;

  enum class LoadState : std::uint8_t { idle, loading, loaded, destroyed };
  enum class Delivery : std::uint8_t {
    load_filled,
    load_failed,
    opening,
    started,
    rewarded,
    closed,
    leaving_application,
  };

  struct Pending {
    double due;
    std::uint64_t seq;
    Delivery what;
    AdFormat format;
    std::uint32_t target;
    std::string_view error;
  };

  struct Showing {
    AdFormat format = AdFormat::none;
    std::uint32_t target = 0;
    std::string_view ad_unit_id;
    double duration = 0;
    double ends = 0;
  };

  // For the ad objects.
  std::uint32_t attach(InterstitialAd* ad);
  std::uint32_t attach(BannerView* banner);
  void detach(InterstitialAd* ad);
  void detach(BannerView* banner);
  // Starts a load for the ad `target` whose state is `state`: one load at a time per ad, and a
  // load of an ad that is already loaded just reports it loaded again.
  void load(AdFormat format, std::uint32_t target, std::string_view ad_unit_id, LoadState& state);
  // Puts the ad up; false (and nothing happens) while another ad is up.
  bool show(AdFormat format, std::uint32_t target, std::string_view ad_unit_id, double duration);
  // Drops every pending event of the ad and takes it down if it is up, without events.
  void forget(AdFormat format, std::uint32_t target);

  void queue(Delivery what, AdFormat format, std::uint32_t target, double due, std::string_view error = {});
  void end_show(bool watched_to_end);
  void deliver(const Pending& event);
  bool draw_fill();

  AdSettings settings_;
  core::InputObserver* input_observer_ = nullptr;
  std::mt19937 rng_;
  double now_ = 0;
  std::uint64_t next_seq_ = 0;
  std::vector<Pending> pending_;  // sorted by (due, seq)
  Showing showing_;
  std::vector<InterstitialAd*> interstitials_;
  std::vector<BannerView*> banners_;
  std::unique_ptr<RewardBasedVideoAd> rewarded_;
  std::uint32_t next_id_ = 1;
  int interstitials_shown_ = 0;
  int rewarded_videos_shown_ = 0;
  bool ticking_ = false;
};

}  // namespace platform::ads
