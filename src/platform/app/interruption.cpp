// Interruptions pause a run under way; the player goes on.
#include "platform/app/interruption.h"

#include "host/host.h"
#include "platform/sim/sim_names.h"

namespace platform::app {
namespace {
// The console name that says a run is under way (not the menu).
constexpr const char* k_run_under_way = "Menu_Ui.StartgameBool";
}  // namespace

bool run_under_way(host::Host& host) {
  if (!host.launched()) return false;
  sim::Name name;
  sim::Reading reading;
  if (!sim::parse_name(k_run_under_way, name).empty()) return false;
  if (!sim::read_name(host, name, reading).empty()) return false;
  return sim::format_reading(reading) == "true";
}

void interrupt(host::Host& host) {
  if (host.paused_after_queue() || !run_under_way(host)) return;
  host.queue(host::HostInput::pause);
}

void go_on(host::Host& host) {
  if (host.paused_after_queue()) host.queue(host::HostInput::resume);
}

}  // namespace platform::app
