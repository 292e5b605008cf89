// What the whole-game benchmarks share (`tapdrift bench` and the programs under bench/): a
// returning player saved at a level, and the process's peak memory.
#pragma once

#include "platform/storage/preference_store.h"

namespace tools {

// Saves a player who has reached `level`: a total record above 0 keeps the saved level at the
// next launch (a fresh player's would be reset to 1).
void save_returning_player(platform::storage::PreferenceStore& store, int level);

// The peak resident memory of this process in KiB (Linux's VmHWM), or 0 where the platform does
// not report one (WebAssembly, a system without /proc).
long peak_rss_kib();

}  // namespace tools
