// What the saved keys mean to the preference store beyond their values: how each merges when two
// copies of the game on one device change it at once, and when a read of 0 means a fresh player.
#pragma once

#include "platform/core/services.h"
#include "state/prefs_keys.h"

namespace state {

// Called before the game's first save of a scene: the total record adds both copies' points, the
// level and the check flags keep the higher value, and everything else (lives, settings, the
// chosen character, the last score) the value saved last.
inline void declare_merge_kinds(platform::core::Preferences& prefs) {
  using Merge = platform::core::Preferences::Merge;
  prefs.set_merge(k_bestrec, Merge::added);
  prefs.set_merge(k_cur_lvl_txt, Merge::higher);
  prefs.set_merge(k_nxt_lvl_txt, Merge::higher);
  prefs.set_merge(k_frsply, Merge::higher);
  for (const char* flag : k_chk) prefs.set_merge(flag, Merge::higher);
}

// A total record of 0 means a fresh player, unless the store lost the total while it still
// holds a level past the first: then the level and the characters stay. (Asked by each behaviour
// as it is made; a fresh player's level is set to 1 by the first, so the others agree.)
inline bool fresh_player(platform::core::Preferences& prefs, int total_record) {
  return total_record == 0 && !(prefs.lost(k_bestrec) && prefs.get_int(k_cur_lvl_txt, k_absent) > 1);
}

}  // namespace state
