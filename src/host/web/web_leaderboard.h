// The page's link to a leaderboard server: the one the staging step wrote into the page
// (`node web/stage.mjs ... --leaderboard URL|same-origin`), the game's leaderboard client over the
// browser's fetch, with the player's key and consent for that server in localStorage under its
// origin, apart from the preferences (replays carry those, and the server publishes replays).
// A page staged without one takes a server from its address (`?leaderboard=http://HOST:PORT`,
// for tests and development), and keeps nothing for it: a new player and the switch off at each
// visit, with the server's name beside the switch, so a link cannot make the page send anything
// it keeps to a server of the link's choosing. A finished run is
// offered to the client, which submits a level's best only once the player has opted in (and, once
// they have, the best finished runs the page kept before are offered too); a run
// picked on the start screen's board is shown as the page shows a replay in its address. Without
// the setting there is no link and the page plays as it always has.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/app/recorded_run.h"
#include "platform/app/replay_shelf.h"
#include "platform/core/board_service.h"

namespace host {
class Host;
}

namespace platform::app::web {

class WebLeaderboard {
 public:
  virtual ~WebLeaderboard() = default;
  // A run as the recorder kept it: only a finished one is offered.
  virtual void offer(const RecordedRun& run) = 0;
  // Once a frame: takes the server's answers.
  virtual void frame(host::Host& host) = 0;
  virtual core::BoardService* board() = 0;
  // The seed of a ticket the server handed out ahead (a ranked run starts from one), taken so
  // that no other launch uses it; nothing when none is kept.
  virtual std::optional<std::uint64_t> take_ticket() = 0;
  // A run the player shares: `then` gets the id the server keeps it under, or nothing (the
  // player has not said yes to the server, or the server did not take it).
  virtual void share(std::string replay, std::function<void(std::optional<std::int64_t> run)> then) = 0;
};

// The address of the page's server (as open_web_leaderboard finds it), or "" when it has none.
std::string web_leaderboard_url();

// Nothing when the page has no server (or the one it names is not http(s)://). The
// page's kept replays (`shelf` over `area`; both outlive the link) are offered once the player
// has opted in.
std::unique_ptr<WebLeaderboard> open_web_leaderboard(ReplayShelf& shelf, ReplayShelf::Area& area);

}  // namespace platform::app::web
