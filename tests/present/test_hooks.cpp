// The test-only behaviours and their registration.
#include "test_hooks.h"

#include <algorithm>
#include <vector>

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_request.h"
#include "platform/ads/interstitial_ad.h"
#include "platform/ads/rewarded_video_ad.h"
#include "platform/audio/audio_source.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/font.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/sprite_atlas.h"
#include "host/host.h"
#include "platform/sim/sim_registry.h"

namespace present_test {

using namespace platform;

// Handlers are subscribed before load() so that no event can come ahead of them; showing is left
// to on_update(). The rewarded flag must keep its value from here on, since on_update() and
// on_destroy() branch on it again to pick the same ad.
void TestAdShower::on_start() {
  ads::AdClient& client = ads::AdClient::of(world());
  const ads::AdRequest request = ads::AdRequest::Builder().build();
  if (rewarded) {
    ads::RewardBasedVideoAd& video = client.rewarded_video();
    video_opened_ = video.on_opening.subscribe([this](auto&, const auto&) { ++opened; });
    video_closed_ = video.on_closed.subscribe([this](auto&, const auto&) { ++closed; });
    video.load(request, client.settings().rewarded_unit_id);
  } else {
    // No subscription tokens are kept for this ad: the behaviour holds it itself and drops it in
    // on_destroy().
    interstitial_ = std::make_shared<ads::InterstitialAd>(client, client.settings().interstitial_unit_id);
    interstitial_->on_opening.subscribe([this](auto&, const auto&) { ++opened; });
    interstitial_->on_closed.subscribe([this](auto&, const auto&) { ++closed; });
    interstitial_->load(request);
  }
}

// Polls each frame until the ad has loaded, then shows it once; shown then ends the polling.
void TestAdShower::on_update() {
  if (shown) return;
  ads::AdClient& client = ads::AdClient::of(world());
  if (rewarded && client.rewarded_video().is_loaded()) {
    client.rewarded_video().show();
    shown = true;
  } else if (!rewarded && interstitial_ && interstitial_->is_loaded()) {
    interstitial_->show();
    shown = true;
  }
}

void TestAdShower::on_destroy() {
  // The rewarded video outlives the scene; its handlers must not outlive this behaviour.
  if (rewarded) {
    ads::RewardBasedVideoAd& video = ads::AdClient::of(world()).rewarded_video();
    video.on_opening.unsubscribe(video_opened_);
    video.on_closed.unsubscribe(video_closed_);
  }
  interstitial_.reset();
}

// Restarts the wait from zero, dropping any excess: with interval 0.1 and frames of 0.06, a pickup
// comes every second frame, at 0.12.
void TestPickups::on_update() {
  if (played >= count) return;
  waited_ += time().delta_time;
  if (waited_ < interval) return;
  waited_ = 0.0f;
  if (auto* source = object().get_component<audio::AudioSource>()) {
    // With step 0.1 the first three plays have pitch 1.0, 1.1 and 1.2.
    source->pitch = 1.0f + step * static_cast<float>(played);
    source->play();
  }
  // Counted even without an audio source, so the run still ends at count.
  ++played;
}

// One capture serves the whole process, so each new one overwrites what earlier references see.
Capture& last_capture() {
  static Capture capture;
  return capture;
}

namespace {

// The word count is tested first, which keeps the indexing in range. atoi gives 0 for text that is
// no number, so "capture 720 x" is refused along with zero and negative sizes.
sim::SimStep compile_capture(const sim::ScriptWords& l, std::string& error) {
  int w = 0, h = 0;
  if (l.words.size() != 3 || (w = std::atoi(l.words[1].c_str())) <= 0 || (h = std::atoi(l.words[2].c_str())) <= 0) {
    error = "expected: capture WIDTH HEIGHT";
    return nullptr;
  }
  return [w, h](host::Host& host) {
    // Static, so later captures reuse the loaded font and sprites.
    static render::Font font;
    static render::SpriteAtlas sprites;
    if (!font.loaded() && (!font.load() || !sprites.load_directory(TAPDRIFT_SOURCE_DIR "/data/sprites"))) {
      return sim::SimOutcome::error("capture: no font or sprites");
    }
    Capture& c = last_capture();
    render::SceneRenderer scene(sprites, font);
    scene.build(host.world(), w, h, c.list);
    c.taken = true;
    c.width = w;
    c.height = h;
    std::vector<core::Object*> players;
    host.world().find_with_tag("Player", players);
    // Cleared because the capture is shared; position and size keep older values when no active
    // player is found, so they count only while has_player is true.
    c.has_player = false;
    for (core::Object* p : players) {
      if (!p->active_in_hierarchy()) continue;
      c.has_player = true;
      c.player_position = p->transform().position();
      const glm::vec3 s = p->transform().lossy_scale();
      // The largest axis stands for the size: a scale of (1, 0.5, 2) gives 2.
      c.player_size = std::max({s.x, s.y, s.z});
      break;
    }
    return sim::SimOutcome::ok();
  };
}

// Initialising this constant registers the command during static initialisation, without a call
// from elsewhere.
const bool g_capture_registered = [] {
  sim::SimRegistry::instance().add_command("capture", compile_capture);
  return true;
}();

}  // namespace

}  // namespace present_test

// Here rewarded is the input, while the other fields expose what the behaviour has done so far.
TAPDRIFT_CLASS(present_test::TestAdShower, "TestAdShower", platform::core::Behaviour) {
  using present_test::TestAdShower;
  c.field("rewarded", &TestAdShower::rewarded);
  c.field("opened", &TestAdShower::opened);
  c.field("closed", &TestAdShower::closed);
  c.field("shown", &TestAdShower::shown);
}

TAPDRIFT_CLASS(present_test::TestPickups, "TestPickups", platform::core::Behaviour) {
  using present_test::TestPickups;
  c.field("interval", &TestPickups::interval);
  c.field("step", &TestPickups::step);
  c.field("count", &TestPickups::count);
  c.field("played", &TestPickups::played);
}
