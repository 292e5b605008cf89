// Where clicks go, without a window: the fixture's button presses, its panel swallows, elements
// that take no touches let them reach the game, and an ad card takes every click, closing on its
// close button.
#include "host/desktop/tap_router.h"

#include <gtest/gtest.h>

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_request.h"
#include "platform/ads/interstitial_ad.h"
#include "platform/core/scene_loader.h"
#include "platform/core/world.h"
#include "platform/ui/canvas_group.h"
#include "support/sample_behaviours.h"

namespace {

using namespace platform;
using app::desktop::AdCardHit;
using app::desktop::route_tap;
using app::desktop::TapRoute;

class TapRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(core::load_scene_file(world_, TAPDRIFT_TESTS_DIR "/present/fixtures/showcase.json"), "");
    world_.frame(1.0f / 60.0f);
    spinner_ = world_.find_component<app::sample::SampleSpinner>();
    ASSERT_NE(spinner_, nullptr);
  }

  // A click at a canvas point on a 720 x 1280 framebuffer (one pixel per canvas unit), then the
  // frame that sees it.
  TapRoute click(float x, float y, ads::AdClient* ads = nullptr, const AdCardHit& card = {}) {
    const TapRoute r = route_tap(world_, ads, card, {x, y}, {720, 1280});
    world_.frame(1.0f / 60.0f);
    return r;
  }

  core::World world_;
  app::sample::SampleSpinner* spinner_ = nullptr;
};

TEST_F(TapRouterTest, TheInterfaceIsHitTestedBeforeTheGame) {
  struct Case {
    const char* what;
    float x, y;
    TapRoute route;
    std::size_t spawned;
    int taps;
  };
  const Case cases[] = {
      {"the button presses: its operation runs, the game sees nothing", 360, 995, TapRoute::button, 1, 0},
      {"its label is part of the button", 300, 1000, TapRoute::button, 2, 0},
      {"the panel around it swallows the click", 90, 1180, TapRoute::ui, 2, 0},
      {"the score text takes no touches", 360, 160, TapRoute::game, 2, 1},
      {"the heart's group does not block input", 70, 90, TapRoute::game, 2, 2},
      {"open track", 360, 600, TapRoute::game, 2, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(click(c.x, c.y), c.route) << c.what;
    EXPECT_EQ(spinner_->spawned.size(), c.spawned) << c.what;
    EXPECT_EQ(spinner_->taps, c.taps) << c.what;
  }
  // A group that is not interactable keeps the button from pressing, but it still blocks input.
  world_.find("Canvas/Panel")->add_component<ui::CanvasGroup>()->interactable = false;
  EXPECT_EQ(click(360, 995), TapRoute::ui);
  EXPECT_EQ(spinner_->spawned.size(), 2u);
  EXPECT_EQ(spinner_->taps, 3);
}

TEST_F(TapRouterTest, AnAdCardTakesEveryClickAndClosesOnItsButton) {
  ads::AdSettings settings;
  settings.load_delay_seconds = 0.0;
  ads::AdClient client(settings);
  ads::InterstitialAd ad(client, settings.interstitial_unit_id);
  int closed = 0;
  ad.on_closed.subscribe([&](auto&, const auto&) { ++closed; });
  ad.load(ads::AdRequest::Builder().build());
  client.tick(1.0);
  ASSERT_TRUE(ad.is_loaded());
  ad.show();
  ASSERT_NE(client.shown().format, ads::AdFormat::none);

  // Before the card is drawn the ad already covers the game.
  EXPECT_EQ(click(360, 995, &client, AdCardHit{}), TapRoute::ad_blocked);
  AdCardHit card;
  card.shown = true;
  card.canvas_scale = 1.0f;
  card.layout.close_button = {570, 60, 110, 110};
  card.layout.action_button = {110, 960, 500, 100};
  EXPECT_EQ(click(360, 995, &client, card), TapRoute::ad_clicked);
  EXPECT_EQ(click(360, 600, &client, card), TapRoute::ad_blocked);
  EXPECT_EQ(spinner_->spawned.size(), 0u);
  EXPECT_EQ(spinner_->taps, 0);
  EXPECT_EQ(click(600, 100, &client, card), TapRoute::ad_closed);
  client.tick(1.1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(client.shown().format, ads::AdFormat::none);
  // Gone: clicks reach the interface and the game again.
  EXPECT_EQ(click(360, 995, &client, card), TapRoute::button);
  EXPECT_EQ(spinner_->spawned.size(), 1u);
}

}  // namespace
