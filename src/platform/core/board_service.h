// The online leaderboard as the game sees it, when the host links it to one (the window's
// `--leaderboard URL`, the page's deployed server): the runs of one level, the player's place
// there, the player's consent to that one server, and a way to watch a listed run. Only a host
// with a server address supplies it; the world's application services answer null otherwise, and
// the game shows nothing of it.
//
// Everything is asynchronous: a request made in one frame is answered in a later one, and the
// view changes only between frames (its revision counts the changes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::core {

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
  std::optional<std::int64_t> my_place{};       // on this level's board
  std::optional<std::int64_t> overall_place{};  // on the board of all levels
  bool loaded = false;   // an answer has come for `level`
  bool offline = false;  // the last request got no answer (no server, no network)
  // The server the board talks to, as the settings show it ("https://scores.example.org").
  std::string server{};
  // Named by the page's address, for testing: nothing of the player is kept for it past the visit.
  bool testing = false;
  // The server no longer knows the player's key (they were removed there): the start screen says
  // so, then calls renew_player().
  bool key_lost = false;
  // The player's name there, as the server last said it (empty until it has), and whether the
  // last name they chose was refused.
  std::string name{};
  bool name_refused = false;
  // Whether the host can let the player type a name (choose_name does something).
  bool can_choose_name = false;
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
  // The player's consent to this server, as the host keeps it (off until the player turns it
  // on); only the switch on the start screen changes it.
  virtual bool opted_in() const = 0;
  virtual void set_opted_in(bool on) = 0;
  // Once the player has been told that the server no longer knows them: a new player is made
  // there at the next request that needs one.
  virtual void renew_player() = 0;
  // Lets the player type their name for this server (the host asks in its own way) and sends it.
  virtual void choose_name() = 0;
};

}  // namespace platform::core
