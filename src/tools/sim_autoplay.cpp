// The autopilot in the headless host: the console's `autoplay` command and `autopilot:` root.
//
//   autoplay on     from the next frame on, the autopilot plays: before every frame it looks at
//                   the screen and taps (start, steering, retry); it keeps playing across
//                   launches and scene loads until `autoplay off`. Its counts start at 0.
//   autoplay off    it stops; its counts stay readable.
//   autoplay step   it looks and acts once, for the next frame (a host that runs frames of its
//                   own calls this before each of them); its counts go on.
//
//   autopilot:on       whether it is playing
//   autopilot:losses   lose panels it saw come up
//   autopilot:starts   taps it made on the start button
//   autopilot:retries  taps it made on retry
//   autopilot:taps     taps it made to steer
#include <memory>
#include <string>

#include "platform/core/value.h"
#include "host/host.h"
#include "platform/sim/sim_registry.h"
#include "tools/autopilot.h"

namespace tools {
namespace {

using host::Host;
using platform::sim::ScriptWords;
using platform::sim::SimOutcome;
using platform::sim::SimStep;

// Kept by the host for the whole script, across launches.
struct AutoplaySim {
  bool on = false;
  std::unique_ptr<Autopilot> pilot;
};

Autopilot& pilot_of(AutoplaySim& sim, const host::Host& host) {
  if (!sim.pilot) {
    AutopilotSettings settings;
    settings.screen_size = {host::k_headless_screen_width, host::k_headless_screen_height};
    sim.pilot = std::make_unique<Autopilot>(settings);
  }
  return *sim.pilot;
}

SimStep compile_autoplay(const ScriptWords& l, std::string& error) {
  const auto& w = l.words;
  if (w.size() == 2 && w[1] == "on") {
    return [](host::Host& host) {
      auto& sim = host.state<AutoplaySim>();
      if (!sim.on) sim.pilot.reset();
      pilot_of(sim, host);
      sim.on = true;
      return SimOutcome::ok();
    };
  }
  if (w.size() == 2 && w[1] == "off") {
    return [](host::Host& host) {
      host.state<AutoplaySim>().on = false;
      return SimOutcome::ok();
    };
  }
  if (w.size() == 2 && w[1] == "step") {
    return [](host::Host& host) {
      if (!host.launched()) return SimOutcome::error("there is no application yet: `launch` first");
      pilot_of(host.state<AutoplaySim>(), host).before_frame(host.world());
      return SimOutcome::ok();
    };
  }
  return error = "expected: autoplay on | autoplay off | autoplay step", nullptr;
}

platform::sim::SimRoot autopilot_root() {
  platform::sim::SimRoot root;
  root.prefix = "autopilot:";
  root.check = [](std::string_view key) {
    if (key == "on" || key == "losses" || key == "starts" || key == "retries" || key == "taps") return std::string();
    return "unknown autopilot value \"" + std::string(key) +
           "\" (autopilot:on, autopilot:losses, autopilot:starts, autopilot:retries, autopilot:taps)";
  };
  root.read = [](host::Host& host, std::string_view key, platform::core::Value& out) {
    auto& sim = host.state<AutoplaySim>();
    if (key == "on") {
      out = platform::core::Value(sim.on);
      return std::string();
    }
    const Autopilot* p = sim.pilot.get();
    const int n = !p                 ? 0
                  : key == "losses"  ? p->losses()
                  : key == "starts"  ? p->starts()
                  : key == "retries" ? p->retries()
                                     : p->taps();
    out = platform::core::Value(n);
    return std::string();
  };
  return root;
}

[[maybe_unused]] const bool k_registered = [] {
  auto& r = platform::sim::SimRegistry::instance();
  r.add_command("autoplay", compile_autoplay);
  r.add_root(autopilot_root());
  // A launch replaces the world: what the pilot saw of the old one is gone.
  r.add_launch_hook([](host::Host& host) {
    if (auto& sim = host.state<AutoplaySim>(); sim.pilot) sim.pilot->forget_world();
  });
  r.add_frame_hook([](host::Host& host) {
    auto& sim = host.state<AutoplaySim>();
    if (sim.on && sim.pilot && host.launched()) sim.pilot->before_frame(host.world());
  });
  return true;
}();

}  // namespace
}  // namespace tools
