// The online leaderboard as the game sees it, when the host links it to one (the window's
// `--leaderboard URL`, the page's `?leaderboard=URL`): the runs of one level, the player's place
// there, and a way to watch a listed run. Only a host with a server address supplies it; the
// world's application services answer null otherwise, and the game shows nothing of it.
//
// Everything is asynchronous: a request made in one frame is answered in a later one, and the
// view changes only between frames (its revision counts the changes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::core {

// The preference that holds the player's consent: 1 submits their best runs and shows the board;
// off (0 or absent) until the player turns it on.
inline constexpr const char* k_leaderboard_opt_in = "leaderboard_opt_in";
// The preference a host linked to a leaderboard sets to 1 at each launch (and back to 0 when a
// later launch has no link): the start screen then holds the switch and the board, which take
// taps. A replay carries the preferences of its launch, so a run recorded with the board on
// screen is computed again with the same screen, where the same taps land on the same things,
// even where no server is linked (the verifier, the viewer).
inline constexpr const char* k_leaderboard_shown = "leaderboard_shown";

// What a host does at each launch, before a recorder takes the preferences.
template <class Store>
void note_leaderboard_shown(Store& store, bool linked) {
  if (linked || store.get_int(k_leaderboard_shown, 0) != 0) store.set_int(k_leaderboard_shown, linked ? 1 : 0);
}

struct BoardEntry {
  std::int64_t place = 0;
  std::string name;  // the player's own text: shown as text, never interpreted
  std::int64_t score = 0;
  std::int64_t run = 0;  // the run to watch
  bool mine = false;     // the player's own run
};

struct BoardView {
  int level = 0;
  std::vector<BoardEntry> runs{};  // best first
  std::optional<std::int64_t> my_place{};
  bool loaded = false;   // an answer has come for `level`
  bool offline = false;  // the last request got no answer (no server, no network)
  std::uint64_t revision = 0;
};

class BoardService {
 public:
  virtual ~BoardService() = default;
  // Asks for the board of `level` (again).
  virtual void show_level(int level) = 0;
  // What is known of the board asked for last.
  virtual const BoardView& view() const = 0;
  // Asks the host to fetch run `run` and show it in the replay viewer.
  virtual void watch(std::int64_t run) = 0;
};

}  // namespace platform::core
