// The advertising client in the headless host: it starts over at each `launch` and is ticked at
// the start of every frame with the host's unscaled clock (ads play in real time, whatever the
// game's time scale), and the console's `ads` command and `ads:` root.
//
//   ads fill F delay S   the network fills a share F (0 to 1) of requests, S seconds after each
//   ads off              no network: every request fails
//   ads close            the player closes the ad on screen
//   ads click            the player taps the ad on screen (it leaves the application)
//
// `fill` and `off` hold for the rest of the script: they change the running client at once
// (loads made from then on) and every later launch starts with them.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_settings.h"
#include "platform/ads/rewarded_video_ad.h"
#include "platform/core/value.h"
#include "host/host.h"
#include "platform/sim/sim_registry.h"

namespace platform::sim {
namespace {

// Kept by the host for the whole script, across launches.
struct AdSimState {
  ads::AdSettings settings;  // what the next launch starts the client with (its seed aside)
  double clock = 0;          // unscaled seconds since the launch, summed in double
};

bool parse_number(const std::string& w, double& out) {
  if (w.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(w.c_str(), &end);
  return *end == '\0' && errno == 0 && std::isfinite(out);
}

// Changes the network for the rest of the script: the running client now, later launches too.
SimOutcome change_network(host::Host& host, bool offline, double fill, double delay) {
  auto& state = host.state<AdSimState>();
  state.settings.offline = offline;
  if (!offline) {
    state.settings.fill = fill;
    state.settings.load_delay_seconds = delay;
  }
  if (host.launched()) {
    ads::AdSettings live = ads::AdClient::of(host.world()).settings();
    live.offline = state.settings.offline;
    live.fill = state.settings.fill;
    live.load_delay_seconds = state.settings.load_delay_seconds;
    ads::AdClient::of(host.world()).change_settings(std::move(live));
  }
  return SimOutcome::ok();
}

SimOutcome on_screen(host::Host& host, bool close) {
  if (!host.launched()) return SimOutcome::error("there is no application yet: `launch` first");
  ads::AdClient& client = ads::AdClient::of(host.world());
  const bool done = close ? client.close_shown() : client.click_shown();
  if (!done) return SimOutcome::error(std::string(close ? "ads close" : "ads click") + ": no ad is on screen");
  return SimOutcome::ok();
}

SimStep compile_ads(const ScriptWords& l, std::string& error) {
  const auto& w = l.words;
  if (w.size() == 5 && w[1] == "fill" && w[3] == "delay") {
    double fill = 0, delay = 0;
    if (!parse_number(w[2], fill) || fill < 0 || fill > 1)
      return error = "ads fill: F is a number from 0 to 1", nullptr;
    if (!parse_number(w[4], delay) || delay < 0) return error = "ads fill F delay S: S is seconds, from 0", nullptr;
    return [fill, delay](host::Host& host) { return change_network(host, false, fill, delay); };
  }
  if (w.size() == 2 && w[1] == "off") return [](host::Host& host) { return change_network(host, true, 0, 0); };
  if (w.size() == 2 && w[1] == "close") return [](host::Host& host) { return on_screen(host, true); };
  if (w.size() == 2 && w[1] == "click") return [](host::Host& host) { return on_screen(host, false); };
  return error = "expected: ads fill F delay S | ads off | ads close | ads click", nullptr;
}

SimRoot ads_root() {
  SimRoot root;
  root.prefix = "ads:";
  root.check = [](std::string_view key) {
    if (key == "interstitialLoaded" || key == "rewardedLoaded" || key == "interstitialShown" ||
        key == "rewardedShown" || key == "showing")
      return std::string();
    return "unknown ads value \"" + std::string(key) +
           "\" (ads:interstitialLoaded, ads:rewardedLoaded, ads:interstitialShown, ads:rewardedShown, ads:showing)";
  };
  root.read = [](host::Host& host, std::string_view key, core::Value& out) {
    ads::AdClient& client = ads::AdClient::of(host.world());
    if (key == "interstitialLoaded") {
      out = core::Value(client.interstitial_loaded());
    } else if (key == "rewardedLoaded") {
      out = core::Value(client.rewarded_video().is_loaded());
    } else if (key == "interstitialShown") {
      out = core::Value(client.interstitials_shown());
    } else if (key == "rewardedShown") {
      out = core::Value(client.rewarded_videos_shown());
    } else {
      const ads::AdFormat up = client.shown().format;
      out = up == ads::AdFormat::interstitial     ? core::Value("interstitial")
            : up == ads::AdFormat::rewarded_video ? core::Value("rewardedVideo")
                                                  : core::Value();
    }
    return std::string();
  };
  return root;
}

[[maybe_unused]] const bool k_registered = [] {
  SimRegistry& r = SimRegistry::instance();
  r.add_command("ads", compile_ads);
  r.add_root(ads_root());
  // A launch is a new process: the client starts over, before the scene asks it for ads, with
  // the script's network and the run's seed deciding which requests are filled.
  r.add_launch_hook([](host::Host& host) {
    auto& state = host.state<AdSimState>();
    state.clock = 0;
    ads::AdSettings settings = state.settings;
    settings.seed = static_cast<std::uint32_t>(host.options().seed);
    ads::AdClient::of(host.world()).reset(std::move(settings), 0);
  });
  // Ticked before the frame with the time at its end, so that what the client raises now
  // reaches the game in this frame, and a load made in frame k with no delay answers in k + 1.
  r.add_frame_hook([](host::Host& host) {
    if (!host.launched()) return;
    auto& state = host.state<AdSimState>();
    const auto& time = host.world().time();
    state.clock += std::clamp(static_cast<double>(host.frame_dt()), 0.0, static_cast<double>(time.max_frame_time));
    ads::AdClient::of(host.world()).tick(state.clock);
  });
  return true;
}();

}  // namespace
}  // namespace platform::sim
