// Replays in the page: the page keeps the player's runs in its localStorage (the last and the best
// of each level, under "tapdrift.replay.NAME", base64url, at most k_web_replay_bytes of them), and
// a replay given in the page's address (#replay=BASE64URL, the binary form) is shown instead of
// the game: a link shares a run and nothing goes to a server, since a fragment never leaves the
// browser.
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

// The text after "#replay=" in the page's address, or "" when it names no replay.
std::string replay_in_address();

}  // namespace platform::app::web
