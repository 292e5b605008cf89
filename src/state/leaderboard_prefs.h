// The game's preferences of the online leaderboard: what the start screen lays out, which the
// host that links a leaderboard sets at each launch so that a replay, carrying the preferences,
// lays out the same screen.
#pragma once

#include "platform/core/board_service.h"

namespace state {

// The preference that holds the player's consent as the start screen saw it: 1 submits their best
// runs and shows the board; off (0 or absent) until the player turns it on. The consent itself is
// the host's, one per server (BoardService::opted_in); each launch copies the linked server's into
// this preference, so a replay, which carries the preferences, lays out the same screen.
inline constexpr const char* k_leaderboard_opt_in = "leaderboard_opt_in";
// The preference a host linked to a leaderboard sets at each launch (and back to 0 when a later
// launch has no link): the start screen then holds the switch and the board, which take taps, laid
// out as the value says. A replay carries the preferences of its launch, so a run recorded with
// the board on screen is computed again with the same screen, where the same taps land on the same
// things, even where no server is linked (the verifier, the viewer).
inline constexpr const char* k_leaderboard_shown = "leaderboard_shown";
// Its values: the board between the scores and the play button, as the first versions laid it
// out (kept for their replays), and the board over the title, clear of the ball, as launches lay
// it out now.
inline constexpr int k_board_first_layout = 1;
inline constexpr int k_board_layout = 2;

// What a host does at each launch, before a recorder takes the preferences; `board` is the
// leaderboard it is linked to, or null.
template <class Store>
void note_leaderboard_shown(Store& store, const platform::core::BoardService* board) {
  const bool linked = board != nullptr;
  if (linked || store.get_int(k_leaderboard_shown, 0) != 0)
    store.set_int(k_leaderboard_shown, linked ? k_board_layout : 0);
  if (linked && (board->opted_in() || store.get_int(k_leaderboard_opt_in, 0) != 0))
    store.set_int(k_leaderboard_opt_in, board->opted_in() ? 1 : 0);
}

}  // namespace state
