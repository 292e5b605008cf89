// The ad placement controller against the process's advertising client: exactly one handler per
// rewarded-video event for the live manager whatever the scene loads, copies and switches do; the
// four log lines; and the accessor's manager outside the scene.
#include "lives_ads/ads_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "lives_ads/timer.h"
#include "platform/ads/ad_client.h"
#include "platform/ads/ad_settings.h"
#include "platform/ads/rewarded_video_ad.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "state/registry.h"

namespace {

using platform::ads::AdClient;
using platform::ads::RewardBasedVideoAd;
using platform::core::World;

std::array<std::size_t, 7> subscriber_counts(World& world) {
  RewardBasedVideoAd& v = AdClient::of(world).rewarded_video();
  return {v.on_loaded.subscriber_count(),
          v.on_failed_to_load.subscriber_count(),
          v.on_opening.subscriber_count(),
          v.on_started.subscriber_count(),
          v.on_rewarded.subscriber_count(),
          v.on_closed.subscriber_count(),
          v.on_leaving_application.subscriber_count()};
}

std::array<std::size_t, 7> all(std::size_t n) { return {n, n, n, n, n, n, n}; }

class AdsManagerTest : public ::testing::Test {
 protected:
  static constexpr float k_dt = 1.0f / 60.0f;

  std::unique_ptr<World> world = std::make_unique<World>();
  std::vector<std::string> log;
  double clock = 0;

  void SetUp() override {
    platform::ads::AdSettings s;
    s.fill = 1.0;
    s.load_delay_seconds = 1.0;
    AdClient::of(*world).reset(s, 0);
    world->set_log_sink([this](const std::string& line) { log.push_back(line); });
    // The scene: one manager, as the play scene has.
    world->set_scene_loader([](World& w, const std::string&) {
      w.create_object("AdsManager")->add_component<AdsManager>();
      return std::string();
    });
    ASSERT_EQ(world->load_scene_now("Game"), "");
  }

  AdsManager* manager() { return world->find_component<AdsManager>(); }

  // The host's frame: the client's tick with the frame's end time, then the world's frame.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock += k_dt;
      AdClient::of(*world).tick(clock);
      world->frame(k_dt);
    }
  }
};

}  // namespace

TEST_F(AdsManagerTest, OneHandlerPerEventForTheLiveManager) {
  EXPECT_EQ(subscriber_counts(*world), all(1));
  frames(2);
  EXPECT_EQ(subscriber_counts(*world), all(1));

  // Asking again does not add a second handler that nothing could remove.
  manager()->HandleRewardADEvents(true);
  EXPECT_EQ(subscriber_counts(*world), all(1));

  // Every scene load: the old manager's handlers go, the new one's come.
  for (int i = 0; i < 3; ++i) {
    // By handle, not address: the new manager may be made where the old one was.
    const auto before = manager()->handle();
    world->load_scene("Game");
    frames(1);
    EXPECT_NE(manager()->handle(), before);
    EXPECT_EQ(subscriber_counts(*world), all(1));
  }

  manager()->set_enabled(false);
  EXPECT_EQ(subscriber_counts(*world), all(0));
  manager()->set_enabled(true);
  EXPECT_EQ(subscriber_counts(*world), all(1));

  // A copy subscribes handlers of its own; removing it leaves the original's in place.
  platform::core::Object* copy = world->instantiate(manager()->object());
  EXPECT_EQ(subscriber_counts(*world), all(2));
  world->destroy(copy);
  frames(1);
  EXPECT_EQ(subscriber_counts(*world), all(1));

  // Every object gone (the client stays with the world): no handler is left behind.
  world->clear();
  EXPECT_EQ(subscriber_counts(*world), all(0));
}

TEST_F(AdsManagerTest, LogsLoadedOpenedStartedAndLeftApplicationOnly) {
  frames(1);  // the requests
  frames(60);
  ASSERT_TRUE(AdClient::of(*world).rewarded_video().is_loaded());
  EXPECT_EQ(log, std::vector<std::string>{"HandleRewardBasedVideoLoaded event received"});

  log.clear();
  manager()->Display_RewardVideoAD();
  frames(1);
  ASSERT_TRUE(AdClient::of(*world).click_shown());
  frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"HandleRewardBasedVideoOpened event received",
                                           "HandleRewardBasedVideoStarted event received",
                                           "HandleRewardBasedVideoLeftApplication event received"}));

  // Watched to its end: the rewarded and closed events log nothing; the close asks for the next
  // video, whose loaded line follows a second later. The reward came from the show call alone.
  log.clear();
  frames(15 * 60);
  EXPECT_EQ(AdClient::of(*world).shown().format, platform::ads::AdFormat::none);
  EXPECT_EQ(state::game(*world).LifeCounter, 10);
  EXPECT_TRUE(log.empty());
  frames(61);
  EXPECT_EQ(log, std::vector<std::string>{"HandleRewardBasedVideoLoaded event received"});
  EXPECT_EQ(state::game(*world).LifeCounter, 10);

  // Failed loads are asked again in silence.
  log.clear();
  platform::ads::AdSettings off = AdClient::of(*world).settings();
  off.offline = true;
  AdClient::of(*world).change_settings(off);
  manager()->Display_RewardVideoAD();
  frames(1);
  ASSERT_TRUE(AdClient::of(*world).close_shown());
  frames(5 * 60);
  EXPECT_FALSE(AdClient::of(*world).rewarded_video().is_loaded());
  EXPECT_EQ(log, (std::vector<std::string>{"HandleRewardBasedVideoOpened event received",
                                           "HandleRewardBasedVideoStarted event received"}));
}

TEST_F(AdsManagerTest, InstanceIsOneManagerOutsideTheScene) {
  EXPECT_EQ(state::game(*world).instance, nullptr);
  AdsManager& a = AdsManager::Instance(*world);
  EXPECT_EQ(&AdsManager::Instance(*world), &a);
  EXPECT_NE(&a, manager());
  EXPECT_EQ(a.APP_ID, AdClient::of(*world).settings().application_id);
  // It gets no moments, so it neither subscribes nor asks for ads.
  EXPECT_EQ(a.interstitialAd, nullptr);
  EXPECT_EQ(subscriber_counts(*world), all(1));
  // Another application (a new world) starts without it.
  World other;
  EXPECT_EQ(state::game(other).instance, nullptr);
  EXPECT_NE(&AdsManager::Instance(other), &a);
}
