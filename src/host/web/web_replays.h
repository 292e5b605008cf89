// Replays in the page: the page keeps the player's runs in its localStorage (the last and the best
// of each level, under "tapdrift.replay.NAME", base64url, at most k_web_replay_bytes of them). The
// links to runs that the page shares and is opened with: web_share.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/app/replay_shelf.h"

namespace platform::app::web {

// What the page keeps, at most (base64url text, so about 4/3 of the replays' bytes).
inline constexpr std::size_t k_web_replay_bytes = 256 * 1024;

// The page's localStorage as a shelf's area.
std::unique_ptr<ReplayShelf::Area> make_local_storage_replays();

}  // namespace platform::app::web
