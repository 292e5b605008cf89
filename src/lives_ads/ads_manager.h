// The ad placement controller of the play scene: the interstitial shown one second after a run
// is lost on an obstacle, the rewarded video that gives ten lives, and a banner that is made but
// never loaded. Every scene load makes a new manager, which asks for a fresh interstitial and a
// fresh video before its first frame. The run controller and the menu reach it through their
// scene-set `Ads` fields.
//
// The rewarded-video object belongs to the advertising client and outlives the manager: the
// manager subscribes its seven handlers when it is enabled and removes them when it is disabled,
// so after any number of scene loads each event has exactly one handler of the live manager.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/ads/ad_event.h"
#include "platform/ads/banner_view.h"
#include "platform/ads/interstitial_ad.h"
#include "platform/ads/rewarded_video_ad.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"

class AdsManager : public platform::core::Behaviour {
 public:
  // The application identifier comes from the advertising settings of the manager's world, at
  // its creation (or from Instance).
  AdsManager() = default;
  // A copy (of a template) takes the scene values only: its own ads come before its first frame.
  AdsManager(const AdsManager& other);
  // Removes whatever handlers are still subscribed; releases the banner and the interstitial.
  ~AdsManager() override;

  // `instance`, a static field kept in the world's registry (state/registry.h): a manager made
  // by Instance, outside any scene; empty when the application starts. The scene's manager does
  // not store itself here, and nothing in the game calls Instance.

  // The application identifier of the advertising account; held, passed to no call.
  std::string APP_ID;
  // This manager's banner view: made before the first frame with an empty ad unit, never loaded.
  std::unique_ptr<platform::ads::BannerView> bannerAD;
  // This manager's interstitial, requested before the first frame; shown at most once.
  std::unique_ptr<platform::ads::InterstitialAd> interstitialAd;
  // The advertising client's one rewarded-video object, shared by every manager of the world (it
  // lives as long as the client does); empty until the manager is first enabled.
  platform::ads::RewardBasedVideoAd* rewardVideoAd = nullptr;
  // Deactivated when the video reward is granted (the panel offering the video).
  platform::core::ObjectRef VideoPanel;

  // The manager stored in `instance` of `world`, made on the first call.
  static AdsManager& Instance(platform::core::World& world);

  // Called 1 s after a run is lost on an obstacle: shows the interstitial if one is loaded,
  // else does nothing. It is not reloaded afterwards; the next scene's manager asks again.
  void Display_InterstitialAD();
  // The menu's video button: if a video is loaded, shows it and grants the reward 2 s of game
  // time later, whether or not it is watched to its end; else does nothing.
  void Display_RewardVideoAD();
  // Shows the banner view (nothing in the game calls it; no ad is ever loaded into it).
  void Display_Banner();
  // The video reward, run by name 2 s after a video is shown: ten lives more, saved at once, and
  // the video panel goes. Dropped with the manager if the scene loads again first.
  void AddLife();

  // Before the first frame, in this order.
  void RequestBanner();
  void RequestInterstitial();
  void RequestVideoAD();

  // The rewarded-video events, raised by the advertising client from its tick (never inside
  // the call that caused them). They change no game state.
  void HandleRewardBasedVideoLoaded(platform::ads::RewardBasedVideoAd& sender, const platform::ads::AdEventArgs& args);
  // Asks for a new video at once, with no limit on the attempts.
  void HandleRewardBasedVideoFailedToLoad(platform::ads::RewardBasedVideoAd& sender,
                                          const platform::ads::AdFailedToLoadEventArgs& args);
  void HandleRewardBasedVideoOpened(platform::ads::RewardBasedVideoAd& sender, const platform::ads::AdEventArgs& args);
  void HandleRewardBasedVideoStarted(platform::ads::RewardBasedVideoAd& sender, const platform::ads::AdEventArgs& args);
  // Asks for the next video at once.
  void HandleRewardBasedVideoClosed(platform::ads::RewardBasedVideoAd& sender, const platform::ads::AdEventArgs& args);
  // Grants nothing: the reward comes from the show call (AddLife).
  void HandleRewardBasedVideoRewarded(platform::ads::RewardBasedVideoAd& sender, const platform::ads::Reward& args);
  void HandleRewardBasedVideoLeftApplication(platform::ads::RewardBasedVideoAd& sender,
                                             const platform::ads::AdEventArgs& args);

  // true: subscribes the seven handlers on the rewarded-video object (in the order loaded,
  // failed to load, opening, started, rewarded, closed, leaving the application); false: removes
  // them. A handler already subscribed is not added twice.
  void HandleRewardADEvents(bool SubscribeReward);

  // Enabled: takes the rewarded-video object if it has none yet, then subscribes.
  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_start() override;

 private:
  // One subscription per event, in the order of HandleRewardADEvents; 0: none.
  std::array<platform::ads::SubscriptionId, 7> subscriptions_{};
};
