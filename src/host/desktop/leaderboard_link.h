// The window's link to a leaderboard server (`--leaderboard URL`): each finished run is offered
// to the game's leaderboard client, which submits a level's best only once the player has opted
// in to that server (off until they turn it on; kept per server in the data folder), and the
// answers are taken once a frame. The start screen shows the board through it. Without a URL there is no link and
// the game plays as it always has.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/app/recorded_run.h"
#include "platform/core/board_service.h"
#include "host/host.h"

namespace platform::app::desktop {

class NameEntry;

class LeaderboardLink {
 public:
  virtual ~LeaderboardLink() = default;
  // A run as the recorder kept it: only a finished one is offered.
  virtual void offer(const RecordedRun& run) = 0;
  // Once a frame: takes the server's answers.
  virtual void frame(host::Host& host) = 0;
  // The board the start screen shows; a run picked there opens in a window of its own, the same
  // viewer `tapdrift play --replay FILE` shows.
  virtual core::BoardService* board() = 0;
  // The seed of a ticket the server handed out ahead (a ranked run starts from one), taken so
  // that no other launch uses it; nothing when none is kept.
  virtual std::optional<std::uint64_t> take_ticket() = 0;
  // The player chooses their name on `entry` (which must outlive the link), by the server's rules.
  virtual void take_names_from(NameEntry& entry) = 0;
};

// Nothing when `url` names no http(s) server or this program was built without the leaderboard
// client. The player's key and consent for the server are kept in `data_dir`/leaderboard
// (leaderboard/file_server_store.h; nothing is kept without a data folder).
std::unique_ptr<LeaderboardLink> open_leaderboard(const std::string& url, const std::filesystem::path& data_dir);

}  // namespace platform::app::desktop
