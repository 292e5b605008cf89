// The settings of the built-in advertising client: how often and how fast the simulated network
// fills a request, how long a shown ad stays up, and the advertising identifiers. The one place
// these values live.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ads {

struct AdSettings {
  // Chance, 0 to 1, that a request is filled; the rest fail with "No fill".
  double fill = 1.0;
  // Seconds from a load call until its loaded or failed event.
  double load_delay_seconds = 1.0;
  // No network: every request fails (after the same delay) and nothing else happens.
  bool offline = false;
  // Seed of the client's own generator that decides which requests are filled.
  std::uint32_t seed = 1;

  // The advertising account and the two placements the game uses.
  std::string application_id = "tapdrift-app-0001";
  std::string interstitial_unit_id = "tapdrift-interstitial-0001";
  std::string rewarded_unit_id = "tapdrift-rewarded-0001";

  // How long a shown ad stays up before it closes itself, unless the player closes it first.
  double interstitial_seconds = 5.0;
  double rewarded_seconds = 15.0;

  // What the rewarded event carries when a video is watched to its end.
  std::string reward_type = "lives";
  double reward_amount = 10.0;
};

// Applies the text of the command line's --ads option to `settings`: "off" (offline), or
// comma-separated name=value pairs with the names fill (0 to 1), delay, interstitial and rewarded
// (seconds, 0 or more) and seed, e.g. "fill=0.5,delay=2". Returns an empty string when it applied
// the whole text, else what is wrong (and then `settings` is left as it was).
std::string apply_ad_option(std::string_view text, AdSettings& settings);

}  // namespace platform::ads
