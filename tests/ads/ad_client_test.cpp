// The built-in advertising client: when events come (never inside the call that caused them,
// at the first tick once due), what fill, offline and closing do to them, and the show counters.
#include "platform/ads/ad_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ads/banner_view.h"
#include "platform/ads/interstitial_ad.h"
#include "platform/ads/rewarded_video_ad.h"
#include "platform/core/world.h"

namespace platform::ads {
namespace {

using Log = std::vector<std::string>;

// Fill 1.0 takes chance out of the loads, and the round times make due moments easy to work out: a
// load asked for at time t is answered at t + 1. Tests that need failures or no delay change their
// own copy.
AdSettings quick_settings() {
  AdSettings s;
  s.fill = 1.0;
  s.load_delay_seconds = 1.0;
  s.interstitial_seconds = 5.0;
  s.rewarded_seconds = 15.0;
  return s;
}

// The handlers keep a reference to `log`, so it must live for as long as the video can raise
// events. The reward amount is cut to a whole number, which gives lines such as "rewarded lives
// 10".
void record(RewardBasedVideoAd& video, Log& log) {
  video.on_loaded.subscribe([&](auto&, const AdEventArgs&) { log.push_back("loaded"); });
  video.on_failed_to_load.subscribe(
      [&](auto&, const AdFailedToLoadEventArgs& e) { log.push_back("failed: " + std::string(e.message)); });
  video.on_opening.subscribe([&](auto&, const AdEventArgs&) { log.push_back("opening"); });
  video.on_started.subscribe([&](auto&, const AdEventArgs&) { log.push_back("started"); });
  video.on_rewarded.subscribe([&](auto&, const Reward& r) {
    log.push_back("rewarded " + std::string(r.type) + " " + std::to_string(static_cast<int>(r.amount)));
  });
  video.on_closed.subscribe([&](auto&, const AdEventArgs&) { log.push_back("closed"); });
  video.on_leaving_application.subscribe([&](auto&, const AdEventArgs&) { log.push_back("left"); });
}

// Writes the same words as the video's version, so the tests can compare both formats alike. There
// are no lines for a start or a reward here.
void record(InterstitialAd& ad, Log& log) {
  ad.on_loaded.subscribe([&](auto&, const AdEventArgs&) { log.push_back("loaded"); });
  ad.on_failed_to_load.subscribe(
      [&](auto&, const AdFailedToLoadEventArgs& e) { log.push_back("failed: " + std::string(e.message)); });
  ad.on_opening.subscribe([&](auto&, const AdEventArgs&) { log.push_back("opening"); });
  ad.on_closed.subscribe([&](auto&, const AdEventArgs&) { log.push_back("closed"); });
  ad.on_leaving_application.subscribe([&](auto&, const AdEventArgs&) { log.push_back("left"); });
}

TEST(AdClientTiming, LoadsAnswerAtTheFirstTickAfterTheDelayNeverInsideTheCall) {
  AdClient client(quick_settings());
  RewardBasedVideoAd& video = client.rewarded_video();
  InterstitialAd interstitial(client, client.settings().interstitial_unit_id);
  Log video_log, interstitial_log;
  record(video, video_log);
  record(interstitial, interstitial_log);

  // Moves the clock off zero before loading, so the test shows that the delay counts from the time
  // of the load: 10 + 1 = 11.
  client.tick(10.0);
  video.load(AdRequest::Builder().build(), client.settings().rewarded_unit_id);
  interstitial.load(AdRequest::Builder().build());
  EXPECT_TRUE(video_log.empty());
  EXPECT_TRUE(interstitial_log.empty());
  EXPECT_FALSE(video.is_loaded());

  client.tick(10.5);
  // Just short of the due time; neither ad may report or count as loaded yet.
  client.tick(10.99);
  EXPECT_TRUE(video_log.empty());
  EXPECT_FALSE(interstitial.is_loaded());

  // Exactly the due time is enough; the answer does not need a tick beyond it.
  client.tick(11.0);
  EXPECT_EQ(video_log, Log{"loaded"});
  EXPECT_EQ(interstitial_log, Log{"loaded"});
  EXPECT_TRUE(video.is_loaded());
  EXPECT_TRUE(interstitial.is_loaded());
  EXPECT_EQ(video.ad_unit_id(), "tapdrift-rewarded-0001");
  // A much later tick must not repeat the answer.
  client.tick(20.0);
  EXPECT_EQ(video_log.size(), 1u);
}

TEST(AdClientTiming, ShowRaisesNothingUntilTheNextTick) {
  AdSettings s = quick_settings();
  s.load_delay_seconds = 0;
  AdClient client(s);
  RewardBasedVideoAd& video = client.rewarded_video();
  Log log;
  record(video, log);
  video.load(AdRequest::Builder().build(), "unit");
  client.tick(0.0);
  ASSERT_EQ(log, Log{"loaded"});  // a zero delay still waits for a tick

  video.show();
  EXPECT_EQ(log, Log{"loaded"});
  // The state changes inside the call although the events wait: the ad is used up and `shown()`
  // names it before "opening" is raised.
  EXPECT_FALSE(video.is_loaded());
  EXPECT_EQ(client.shown().format, AdFormat::rewarded_video);
  // The same time as the tick before: queued events need another tick, not a later clock.
  client.tick(0.0);
  EXPECT_EQ(log, (Log{"loaded", "opening", "started"}));
}

// The game's failed-to-load handler loads again at once, with no limit: that must give one
// attempt per answer, not a loop inside one tick.
TEST(AdClientTiming, ReloadingFromTheFailedHandlerWaitsForTheNextTick) {
  AdSettings s = quick_settings();
  s.offline = true;
  s.load_delay_seconds = 0;
  AdClient client(s);
  RewardBasedVideoAd& video = client.rewarded_video();
  int failures = 0;
  video.on_failed_to_load.subscribe([&](RewardBasedVideoAd& sender, const AdFailedToLoadEventArgs& e) {
    ++failures;
    EXPECT_EQ(e.message, "Network Error");
    EXPECT_EQ(&sender, &video);
    // A tick from inside a handler must not raise the answer to the load below within this one.
    const double before = client.now();
    client.tick(before + 100.0);
    // The inner tick is ignored as a whole, so the clock must not jump ahead by 100 s either.
    EXPECT_EQ(client.now(), before);
    // Bounded, so that a client that answers inside the tick fails here instead of hanging.
    if (failures < 10) sender.load(AdRequest::Builder().build(), "unit");
  });
  video.load(AdRequest::Builder().build(), "unit");
  EXPECT_EQ(failures, 0);
  // Each tick answers the one waiting load, and the handler queues the next. With no delay that
  // gives exactly one failure per frame: 1, 2, 3.
  for (int frame = 1; frame <= 3; ++frame) {
    client.tick(frame / 60.0);
    EXPECT_EQ(failures, frame);
  }
  // The load made by the third failure's handler is still waiting for its answer.
  EXPECT_EQ(client.pending_event_count(), 1u);
}

// One way for a load to fail: the settings and unit id that cause it, and the message the failure
// event must carry. `name` becomes part of the test's name.
struct QuietFailure {
  const char* name;
  double fill;
  bool offline;
  const char* unit;
  const char* message;
};

class AdClientQuietFailure : public testing::TestWithParam<QuietFailure> {};

// Runs both formats through the same failure, then tries to show them. A show without a loaded ad
// must leave no event, no ad on screen and no count.
TEST_P(AdClientQuietFailure, NothingLoadsNothingShowsNothingCounts) {
  const QuietFailure& c = GetParam();
  AdSettings s = quick_settings();
  s.fill = c.fill;
  s.offline = c.offline;
  AdClient client(s);
  RewardBasedVideoAd& video = client.rewarded_video();
  InterstitialAd interstitial(client, c.unit);
  Log video_log, interstitial_log;
  record(video, video_log);
  record(interstitial, interstitial_log);

  video.load(AdRequest::Builder().build(), c.unit);
  interstitial.load(AdRequest::Builder().build());
  // The loads were made at time 0, so with the 1 s delay their failures are due here; a failure
  // takes as long as a success.
  client.tick(1.0);
  const std::string failed = std::string("failed: ") + c.message;
  EXPECT_EQ(video_log, Log{failed});
  EXPECT_EQ(interstitial_log, Log{failed});

  video.show();
  interstitial.show();
  client.tick(2.0);
  EXPECT_FALSE(video.is_loaded());
  EXPECT_EQ(client.shown().format, AdFormat::none);
  EXPECT_EQ(client.rewarded_videos_shown(), 0);
  EXPECT_EQ(client.interstitials_shown(), 0);
  // Still only the failure line: the refused show queued no "opening" for the tick at 2.0.
  EXPECT_EQ(video_log.size(), 1u);
}

// Each row has a single cause: the offline row has full fill, and the row with the empty unit id
// is online with full fill. GoogleTest accepts only letters, digits and underscores in the names
// returned by the lambda.
INSTANTIATE_TEST_SUITE_P(Cases, AdClientQuietFailure,
                         testing::Values(QuietFailure{"no_fill", 0.0, false, "unit", "No fill"},
                                         QuietFailure{"offline", 1.0, true, "unit", "Network Error"},
                                         QuietFailure{"empty_unit_id", 1.0, false, "", "Invalid request"}),
                         [](const testing::TestParamInfo<QuietFailure>& info) { return std::string(info.param.name); });

TEST(AdClientFill, ASeedRepeatsTheSameFillsAndTheRateHolds) {
  // Plays one run and returns a character per answer, 1 for a fill and 0 for none. Each run has
  // its own client, so the seed is the only thing that differs between runs.
  const auto outcomes = [](std::uint32_t seed) {
    AdSettings s = quick_settings();
    s.fill = 0.5;
    s.seed = seed;
    s.load_delay_seconds = 0;
    AdClient client(s);
    InterstitialAd ad(client, "unit");
    std::string result;
    // The order matters: the ad is shown before the reload, because loading an ad that is still
    // loaded would only report it again and draw nothing new.
    ad.on_loaded.subscribe([&](InterstitialAd& sender, const AdEventArgs&) {
      result += '1';
      sender.show();
      sender.load(AdRequest::Builder().build());  // loads in the background while shown
      // Frees the screen for the next fill; with this ad still up, the next show would be refused.
      EXPECT_TRUE(client.close_shown());
    });
    ad.on_failed_to_load.subscribe([&](InterstitialAd& sender, const AdFailedToLoadEventArgs&) {
      result += '0';
      sender.load(AdRequest::Builder().build());
    });
    ad.load(AdRequest::Builder().build());
    // With no delay each tick gives one answer, and both handlers load again, so 400 ticks yield
    // 400 characters.
    for (int frame = 0; frame < 400; ++frame) client.tick(frame);
    return result;
  };
  const std::string first = outcomes(7);
  EXPECT_EQ(first.size(), 400u);
  EXPECT_EQ(outcomes(7), first);
  EXPECT_NE(outcomes(8), first);
  const auto filled = std::count(first.begin(), first.end(), '1');
  // At a rate of 0.5 about 200 of 400 are expected, with a standard deviation of 10, so the bounds
  // lie five deviations away. The seed is fixed, so the count is the same in each run.
  EXPECT_GT(filled, 150);
  EXPECT_LT(filled, 250);
}

// Starts each test at time 1.0 with both ads loaded and both logs empty, so the expected logs hold
// only what the test itself causes.
class AdClientShow : public testing::Test {
 protected:
  AdClientShow() : client_(quick_settings()), video_(client_.rewarded_video()) {
    // The interstitial and the logs are declared after `video_`, but all members are built before
    // this body runs, so they can be used here.
    record(video_, video_log_);
    record(interstitial_, interstitial_log_);
    video_.load(AdRequest::Builder().build(), "video");
    interstitial_.load(AdRequest::Builder().build());
    client_.tick(1.0);
    video_log_.clear();
    interstitial_log_.clear();
  }

  // Must stay the first member: the interstitial is built with a reference to the client and has
  // to be destroyed before it.
  AdClient client_;
  RewardBasedVideoAd& video_;
  InterstitialAd interstitial_{client_, "interstitial"};
  Log video_log_, interstitial_log_;
};

TEST_F(AdClientShow, RewardedVideoWatchedToItsEndRewardsThenCloses) {
  video_.show();
  // The video went up at 1.0, so half a second of its 15 has passed and 14.5 remain.
  client_.tick(1.5);
  EXPECT_EQ(video_log_, (Log{"opening", "started"}));
  EXPECT_DOUBLE_EQ(client_.shown().seconds_left, 14.5);
  EXPECT_DOUBLE_EQ(client_.shown().duration_seconds, 15.0);
  EXPECT_EQ(client_.shown().ad_unit_id, "video");

  client_.tick(15.99);
  EXPECT_EQ(video_log_.size(), 2u);
  // 1.0 + 15 = 16.0. The reward and the close come in the same tick, with the reward first.
  client_.tick(16.0);
  EXPECT_EQ(video_log_, (Log{"opening", "started", "rewarded lives 10", "closed"}));
  EXPECT_EQ(client_.shown().format, AdFormat::none);
  EXPECT_EQ(client_.rewarded_videos_shown(), 1);
  EXPECT_FALSE(video_.is_loaded());
}

TEST_F(AdClientShow, RewardedVideoClosedAtOnceClosesWithoutReward) {
  video_.show();
  // Closes before any tick has raised "opening". The events still come in full and in order at the
  // next tick, without the reward.
  EXPECT_TRUE(client_.close_shown());
  EXPECT_EQ(client_.shown().format, AdFormat::none);
  EXPECT_TRUE(video_log_.empty());
  client_.tick(1.0);
  EXPECT_EQ(video_log_, (Log{"opening", "started", "closed"}));
  // Long past 16.0, when the video would have ended by itself; the closed video must not pay out
  // late.
  client_.tick(100.0);
  EXPECT_EQ(video_log_.size(), 3u);
  // The counter goes up for a show, whether or not the video was watched to its end.
  EXPECT_EQ(client_.rewarded_videos_shown(), 1);
  // With nothing on screen there is nothing to close, and the call says so.
  EXPECT_FALSE(client_.close_shown());
}

TEST_F(AdClientShow, InterstitialClosesItselfAfterItsDurationOrAtTheCloseButton) {
  interstitial_.show();
  EXPECT_FALSE(interstitial_.is_loaded());
  client_.tick(2.0);
  // A click raises "left" at the next tick but does not take the ad down; it stays up until its
  // own end.
  EXPECT_TRUE(client_.click_shown());
  client_.tick(5.9);
  EXPECT_EQ(interstitial_log_, (Log{"opening", "left"}));
  EXPECT_EQ(client_.shown().format, AdFormat::interstitial);
  // Shown at 1.0 for 5 s, so it closes by itself here; at 5.9 it was still up.
  client_.tick(6.0);
  EXPECT_EQ(interstitial_log_, (Log{"opening", "left", "closed"}));

  interstitial_.load(AdRequest::Builder().build());
  // The reload was asked for at 6.0 and is due now, so the ad can be shown a second time.
  client_.tick(7.0);
  interstitial_.show();
  client_.tick(7.1);
  // Ends the second showing after 0.1 s; left alone it would have lasted until 12.0.
  EXPECT_TRUE(client_.close_shown());
  client_.tick(7.2);
  EXPECT_EQ(interstitial_log_, (Log{"opening", "left", "closed", "loaded", "opening", "closed"}));
  EXPECT_EQ(client_.interstitials_shown(), 2);
  EXPECT_TRUE(video_log_.empty());
}

TEST_F(AdClientShow, OneAdAtATimeAndOnlyLoadedAdsCount) {
  interstitial_.show();
  video_.show();  // refused while the interstitial is up; the video stays loaded
  EXPECT_TRUE(video_.is_loaded());
  interstitial_.show();  // used up already
  client_.tick(1.0);
  EXPECT_EQ(client_.interstitials_shown(), 1);
  EXPECT_EQ(client_.rewarded_videos_shown(), 0);
  EXPECT_TRUE(video_log_.empty());

  // Takes the interstitial down, which frees the screen. The refused show did not use up the
  // video, so it can be shown now without a new load.
  client_.close_shown();
  video_.show();
  client_.tick(2.0);
  EXPECT_EQ(client_.rewarded_videos_shown(), 1);
  EXPECT_EQ(video_log_, (Log{"opening", "started"}));
}

// A load of a loaded ad only reports it loaded again; showing the ad before that report arrives
// must not bring the used-up ad back.
TEST_F(AdClientShow, ReloadOfALoadedAdNeverRevivesItAfterShow) {
  video_.load(AdRequest::Builder().build(), "video");
  // The clock has not moved since the fixture's tick: a repeated load of a loaded ad is answered
  // at the next tick, without the 1 s delay.
  client_.tick(1.0);
  EXPECT_EQ(video_log_, Log{"loaded"});
  EXPECT_TRUE(video_.is_loaded());

  video_.load(AdRequest::Builder().build(), "video");
  video_.show();
  // The report of the second load is dropped, so the log gains no second "loaded" ahead of
  // "opening".
  client_.tick(1.0);
  EXPECT_FALSE(video_.is_loaded());
  EXPECT_EQ(video_log_, (Log{"loaded", "opening", "started"}));
}

// The game requests a new video from its closed handler, and the loaded line follows later.
TEST_F(AdClientShow, ClosedHandlerRequestsTheNextVideo) {
  video_.on_closed.subscribe(
      [](RewardBasedVideoAd& sender, const AdEventArgs&) { sender.load(AdRequest::Builder().build(), "video"); });
  video_.show();
  client_.tick(1.0);
  client_.close_shown();
  // "closed" is raised in this tick, not at the `close_shown` call, so the handler's load starts
  // at 1.2 and is due at 2.2. That is why the video is still not loaded at 2.1.
  client_.tick(1.2);
  EXPECT_FALSE(video_.is_loaded());
  client_.tick(2.1);
  EXPECT_FALSE(video_.is_loaded());
  client_.tick(2.2);
  EXPECT_TRUE(video_.is_loaded());
  EXPECT_EQ(video_log_, (Log{"opening", "started", "closed", "loaded"}));
}

TEST(AdClientObjects, DestroyedOrDeletedAdsRaiseNothingMoreEvenFromTheirOwnHandler) {
  AdClient client(quick_settings());
  auto ad = std::make_unique<InterstitialAd>(client, "unit");
  int closed = 0;
  // Deletes the ad while its own event is being raised. `ad` is captured by reference, so the
  // test's pointer is empty afterwards.
  ad->on_closed.subscribe([&](InterstitialAd&, const AdEventArgs&) {
    ++closed;
    ad.reset();  // the game drops its ad when it closes
  });
  // Subscribed after the handler that deletes the ad, so its turn must never come; otherwise
  // `closed` would end at 2.
  ad->on_closed.subscribe([&](InterstitialAd&, const AdEventArgs&) { ++closed; });
  ad->load(AdRequest::Builder().build());
  client.tick(1.0);
  ad->show();
  client.close_shown();
  client.tick(1.0);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(ad, nullptr);

  InterstitialAd second(client, "unit");
  Log log;
  record(second, log);
  second.load(AdRequest::Builder().build());
  // Drops the answer that was waiting, and the load made after it queues nothing, which leaves no
  // pending events at all.
  second.destroy();
  second.load(AdRequest::Builder().build());
  client.tick(5.0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(client.pending_event_count(), 0u);

  // Deleting an ad that is up takes it down.
  auto third = std::make_unique<InterstitialAd>(client, "unit");
  third->load(AdRequest::Builder().build());
  client.tick(6.0);
  third->show();
  // The ad was shown without a tick since, so its "opening" is still waiting when it is deleted.
  third.reset();
  EXPECT_EQ(client.shown().format, AdFormat::none);
  // One more tick after the deletion: the client must get through it without reaching for the
  // deleted ad.
  client.tick(7.0);
}

// A behaviour subscribes when enabled and unsubscribes when disabled, at every scene load; the
// shared video must end up with exactly one handler per event, and removed ones stay silent.
TEST(AdClientObjects, SubscriptionsComeAndGoByIdAlsoDuringARaise) {
  AdSettings s = quick_settings();
  s.load_delay_seconds = 0;
  AdClient client(s);
  RewardBasedVideoAd& video = client.rewarded_video();
  std::vector<int> calls;
  SubscriptionId current = 0;
  for (int scene = 0; scene < 3; ++scene) {
    // Zero means that no scene has subscribed yet, so the first round has nothing to remove.
    if (current != 0) {
      EXPECT_TRUE(video.on_loaded.unsubscribe(current));
    }
    // `scene` is copied into the handler, so each number in `calls` tells which round's handler
    // ran.
    current = video.on_loaded.subscribe([&calls, scene](auto&, const AdEventArgs&) { calls.push_back(scene); });
  }
  EXPECT_EQ(video.on_loaded.subscriber_count(), 1u);
  // An id that was never handed out is refused without touching the live handler.
  EXPECT_FALSE(video.on_loaded.unsubscribe(12345));

  // A handler that removes the next one and adds another during the raise.
  SubscriptionId later = 0;
  // Runs in the middle of the raise, after the handler of scene 2. The one it removes has not had
  // its turn yet, and the one it adds must wait for the next raise.
  video.on_loaded.subscribe([&](auto&, const AdEventArgs&) {
    video.on_loaded.unsubscribe(later);
    video.on_loaded.subscribe([&calls](auto&, const AdEventArgs&) { calls.push_back(100); });
  });
  // The handler above holds `later` by reference, so it sees this id even though it was subscribed
  // first.
  later = video.on_loaded.subscribe([&calls](auto&, const AdEventArgs&) { calls.push_back(-1); });

  video.load(AdRequest::Builder().build(), "video");
  client.tick(0.0);
  // Neither -1, removed before its turn, nor 100, added during the raise, may appear.
  EXPECT_EQ(calls, (std::vector<int>{2}));
  // The handler of scene 2, the one that made the changes and the one it added.
  EXPECT_EQ(video.on_loaded.subscriber_count(), 3u);
}

TEST(AdClientOfWorld, EachWorldHasOneClientAndResetStartsItOver) {
  platform::core::World world, other;
  AdClient& process = AdClient::of(world);
  EXPECT_EQ(&AdClient::of(world), &process);
  EXPECT_NE(&AdClient::of(other), &process);
  // Taken before the reset and used after it: a reset starts the video over but keeps the same
  // object, so the reference stays valid.
  RewardBasedVideoAd& video = process.rewarded_video();

  AdSettings s = quick_settings();
  process.reset(s);
  int loaded = 0;
  video.on_loaded.subscribe([&](auto&, const AdEventArgs&) { ++loaded; });
  video.load(AdRequest::Builder().build(), s.rewarded_unit_id);
  process.tick(1.0);
  video.show();
  process.tick(2.0);
  ASSERT_EQ(loaded, 1);
  EXPECT_EQ(process.rewarded_videos_shown(), 1);

  InterstitialAd interstitial(process, s.interstitial_unit_id);
  interstitial.load(AdRequest::Builder().build());
  process.tick(3.0);
  EXPECT_TRUE(interstitial.is_loaded());

  // Resets with a video up and an interstitial loaded, so the checks below cover the screen, the
  // counter, the handlers and an ad object the client does not own.
  process.reset(s);
  EXPECT_EQ(process.shown().format, AdFormat::none);
  EXPECT_EQ(process.rewarded_videos_shown(), 0);
  EXPECT_EQ(video.on_loaded.subscriber_count(), 0u);
  EXPECT_FALSE(interstitial.is_loaded());
  video.load(AdRequest::Builder().build(), s.rewarded_unit_id);
  // The clock stood at 3.0 before the reset. That a load is answered at 1.0 shows that time starts
  // again from zero.
  process.tick(1.0);
  EXPECT_TRUE(video.is_loaded());
  // The video did load again, but the reset removed the handler that counts it.
  EXPECT_EQ(loaded, 1);
  // The other world's client saw none of it.
  EXPECT_EQ(AdClient::of(other).rewarded_videos_shown(), 0);
  EXPECT_FALSE(AdClient::of(other).rewarded_video().is_loaded());
}

TEST(AdClientObjects, BannerAppearsWhenShownAndLoaded) {
  AdClient client(quick_settings());
  BannerView empty_unit(client, "", AdSize::smart_banner(), AdPosition::top);
  std::string failure;
  empty_unit.on_failed_to_load.subscribe(
      [&](BannerView&, const AdFailedToLoadEventArgs& e) { failure = std::string(e.message); });
  empty_unit.load(AdRequest::Builder().build());

  BannerView banner(client, "banner", AdSize{320, 50}, AdPosition::bottom);
  // Asked for before anything is loaded: the wish is kept, and the banner appears by itself once
  // its load is answered at 1.0.
  banner.show();
  banner.load(AdRequest::Builder().add_test_device(AdRequest::k_test_device_simulator).build());
  EXPECT_FALSE(banner.is_showing());
  client.tick(1.0);
  EXPECT_EQ(failure, "Invalid request");
  EXPECT_TRUE(banner.is_showing());
  banner.hide();
  EXPECT_FALSE(banner.is_showing());
  // The client lists both banners, the one whose load failed and the one now hidden.
  EXPECT_EQ(client.banners().size(), 2u);
  EXPECT_EQ(client.shown().format, AdFormat::none);  // a banner is no full-screen ad

  EXPECT_TRUE(empty_unit.size().is_smart_banner());
  EXPECT_EQ(AdSize::smart_banner_height(400), 32);
  EXPECT_EQ(AdSize::smart_banner_height(640), 50);
  EXPECT_EQ(AdSize::smart_banner_height(1024), 90);
}

}  // namespace
}  // namespace platform::ads
