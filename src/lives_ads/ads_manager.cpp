// The ad placement controller: requests, display operations, the video reward and the
// rewarded-video handlers, and its registration.
#include "lives_ads/ads_manager.h"

#include "lives_ads/timer.h"
#include "platform/ads/ad_client.h"
#include "platform/ads/ad_request.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/services.h"
#include "platform/core/world.h"
#include "state/int32.h"
#include "state/prefs_keys.h"
#include "state/registry.h"

namespace {

namespace ads = platform::ads;

// The video reward, and how long after the show call it is granted (game time).
constexpr int k_video_lives = 10;
constexpr float k_reward_delay_seconds = 2.0f;

// Every request is built from a fresh, empty builder: no targeting, keywords or test devices.
ads::AdRequest empty_request() { return ads::AdRequest::Builder().build(); }

}  // namespace

AdsManager::AdsManager(const AdsManager& other)
    : Behaviour(other), APP_ID(other.APP_ID), VideoPanel(other.VideoPanel) {}

AdsManager::~AdsManager() {
  // Normally on_disable has removed them already; a manager torn down some other way must not
  // leave handlers that point at it on the client's video.
  HandleRewardADEvents(false);
}

AdsManager& AdsManager::Instance(platform::core::World& world) {
  std::shared_ptr<AdsManager>& instance = state::game(world).instance;
  if (!instance) {
    instance = std::make_shared<AdsManager>();
    instance->APP_ID = ads::AdClient::of(world).settings().application_id;
  }
  return *instance;
}

// ---- Engine moments ---------------------------------------------------------------------------

void AdsManager::on_create() {
  // A copy keeps the identifier of its original.
  if (APP_ID.empty()) APP_ID = ads::AdClient::of(world()).settings().application_id;
}

void AdsManager::on_enable() {
  if (rewardVideoAd == nullptr) rewardVideoAd = &ads::AdClient::of(world()).rewarded_video();
  HandleRewardADEvents(true);
}

void AdsManager::on_disable() { HandleRewardADEvents(false); }

void AdsManager::on_start() {
  RequestBanner();
  RequestInterstitial();
  RequestVideoAD();
}

// ---- Requests ---------------------------------------------------------------------------------

void AdsManager::RequestBanner() {
  bannerAD =
      std::make_unique<ads::BannerView>(ads::AdClient::of(world()), "", ads::AdSize::smart_banner(), ads::AdPosition::top);
}

void AdsManager::RequestInterstitial() {
  ads::AdClient& client = ads::AdClient::of(world());
  interstitialAd = std::make_unique<ads::InterstitialAd>(client, client.settings().interstitial_unit_id);
  interstitialAd->load(empty_request());
}

void AdsManager::RequestVideoAD() {
  ads::AdClient& client = ads::AdClient::of(world());
  rewardVideoAd = &client.rewarded_video();
  rewardVideoAd->load(empty_request(), client.settings().rewarded_unit_id);
}

// ---- Operations -------------------------------------------------------------------------------

void AdsManager::Display_Banner() {
  if (bannerAD) bannerAD->show();
}

void AdsManager::Display_InterstitialAD() {
  if (interstitialAd && interstitialAd->is_loaded()) interstitialAd->show();
}

void AdsManager::Display_RewardVideoAD() {
  if (rewardVideoAd == nullptr) rewardVideoAd = &ads::AdClient::of(world()).rewarded_video();
  if (!rewardVideoAd->is_loaded()) return;
  rewardVideoAd->show();
  invoke("AddLife", k_reward_delay_seconds);
}

void AdsManager::AddLife() {
  state::game(world()).LifeCounter = state::add_wrapping(state::game(world()).LifeCounter, k_video_lives);
  world().prefs().set_int(state::k_LifeCounter, state::game(world()).LifeCounter);
  if (platform::core::Object* panel = VideoPanel.get()) panel->set_active(false);
}

// ---- Rewarded-video handlers ------------------------------------------------------------------

void AdsManager::HandleRewardBasedVideoLoaded(ads::RewardBasedVideoAd&, const ads::AdEventArgs&) {
  world().log("HandleRewardBasedVideoLoaded event received");
}

void AdsManager::HandleRewardBasedVideoFailedToLoad(ads::RewardBasedVideoAd&, const ads::AdFailedToLoadEventArgs&) {
  // The client never answers inside a load call, so loading again from here cannot recurse.
  RequestVideoAD();
}

void AdsManager::HandleRewardBasedVideoOpened(ads::RewardBasedVideoAd&, const ads::AdEventArgs&) {
  world().log("HandleRewardBasedVideoOpened event received");
}

void AdsManager::HandleRewardBasedVideoStarted(ads::RewardBasedVideoAd&, const ads::AdEventArgs&) {
  world().log("HandleRewardBasedVideoStarted event received");
}

void AdsManager::HandleRewardBasedVideoClosed(ads::RewardBasedVideoAd&, const ads::AdEventArgs&) { RequestVideoAD(); }

void AdsManager::HandleRewardBasedVideoRewarded(ads::RewardBasedVideoAd&, const ads::Reward&) {}

void AdsManager::HandleRewardBasedVideoLeftApplication(ads::RewardBasedVideoAd&, const ads::AdEventArgs&) {
  world().log("HandleRewardBasedVideoLeftApplication event received");
}

void AdsManager::HandleRewardADEvents(bool SubscribeReward) {
  if (rewardVideoAd == nullptr) return;
  ads::RewardBasedVideoAd& v = *rewardVideoAd;
  auto& id = subscriptions_;
  if (SubscribeReward) {
    // Ids are kept so that exactly these handlers can be removed; one already held is not
    // subscribed again (a second subscription could never be removed and would outlive us).
    if (id[0] == 0)
      id[0] = v.on_loaded.subscribe([this](auto& s, const auto& a) { HandleRewardBasedVideoLoaded(s, a); });
    if (id[1] == 0)
      id[1] =
          v.on_failed_to_load.subscribe([this](auto& s, const auto& a) { HandleRewardBasedVideoFailedToLoad(s, a); });
    if (id[2] == 0)
      id[2] = v.on_opening.subscribe([this](auto& s, const auto& a) { HandleRewardBasedVideoOpened(s, a); });
    if (id[3] == 0)
      id[3] = v.on_started.subscribe([this](auto& s, const auto& a) { HandleRewardBasedVideoStarted(s, a); });
    if (id[4] == 0)
      id[4] = v.on_rewarded.subscribe([this](auto& s, const auto& a) { HandleRewardBasedVideoRewarded(s, a); });
    if (id[5] == 0)
      id[5] = v.on_closed.subscribe([this](auto& s, const auto& a) { HandleRewardBasedVideoClosed(s, a); });
    if (id[6] == 0)
      id[6] = v.on_leaving_application.subscribe(
          [this](auto& s, const auto& a) { HandleRewardBasedVideoLeftApplication(s, a); });
    return;
  }
  if (id[0] != 0) v.on_loaded.unsubscribe(id[0]);
  if (id[1] != 0) v.on_failed_to_load.unsubscribe(id[1]);
  if (id[2] != 0) v.on_opening.unsubscribe(id[2]);
  if (id[3] != 0) v.on_started.unsubscribe(id[3]);
  if (id[4] != 0) v.on_rewarded.unsubscribe(id[4]);
  if (id[5] != 0) v.on_closed.unsubscribe(id[5]);
  if (id[6] != 0) v.on_leaving_application.unsubscribe(id[6]);
  id.fill(0);
}

// ---- Registration -----------------------------------------------------------------------------

// The advertising objects read as their ad unit identifier (null while there is none); only the
// manager makes them, so the scene and the console cannot set them.
template <class Ad>
struct platform::core::FieldCodec<std::unique_ptr<Ad>> {
  static std::string type_name() { return "ad"; }
  static Value get(const std::unique_ptr<Ad>& m) { return m ? Value(m->ad_unit_id()) : Value(); }
  static std::string set(std::unique_ptr<Ad>&, const Value&) { return "made by the manager, before its first frame"; }
};

template <>
struct platform::core::FieldCodec<ads::RewardBasedVideoAd*> {
  static std::string type_name() { return "rewarded video"; }
  static Value get(ads::RewardBasedVideoAd* const& m) { return m ? Value(m->ad_unit_id()) : Value(); }
  static std::string set(ads::RewardBasedVideoAd*&, const Value&) {
    return "the advertising client's rewarded video, taken by the manager";
  }
};

// Reads as the class name while a manager is stored, else null; only null can be written (it
// drops the stored manager).
template <>
struct platform::core::FieldCodec<std::shared_ptr<AdsManager>> {
  static std::string type_name() { return "AdsManager"; }
  static Value get(const std::shared_ptr<AdsManager>& m) { return m ? Value("AdsManager") : Value(); }
  static std::string set(std::shared_ptr<AdsManager>& m, const Value& v) {
    if (!v.is_null()) return "filled only by AdsManager::Instance; only null can be written";
    m.reset();
    return "";
  }
};

TAPDRIFT_CLASS(AdsManager, "AdsManager", platform::core::Behaviour) {
  c.static_field("instance", &state::GameContext::instance);
  c.field("APP_ID", &AdsManager::APP_ID);
  c.field("bannerAD", &AdsManager::bannerAD);
  c.field("interstitialAd", &AdsManager::interstitialAd);
  c.field("rewardVideoAd", &AdsManager::rewardVideoAd);
  c.field("VideoPanel", &AdsManager::VideoPanel);
  c.method("Display_InterstitialAD", &AdsManager::Display_InterstitialAD);
  c.method("Display_RewardVideoAD", &AdsManager::Display_RewardVideoAD);
  c.method("Display_Banner", &AdsManager::Display_Banner);
  c.method("AddLife", &AdsManager::AddLife);
  c.method("RequestBanner", &AdsManager::RequestBanner);
  c.method("RequestInterstitial", &AdsManager::RequestInterstitial);
  c.method("RequestVideoAD", &AdsManager::RequestVideoAD);
}
