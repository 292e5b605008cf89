// The game's side of the leaderboard: with the player's consent (off until they turn it on) it
// submits the best run of each finished level to a `tapdrift serve` and keeps the board of the
// player's level and the player's place there for the menu to show. Host-independent: a host
// hands it a Transport (the desktop: HTTP on a worker thread; the browser: fetch) and a
// ServerStore.
//
// One client talks to one server, the one its transport sends to: the key and the consent it
// reads and writes are that server's origin's (server_origin.h), so a key never goes to a server
// that did not issue it, and a server the player has not said yes to gets nothing at all.
//
// Nothing here may disturb play: every request is asynchronous, answers arrive only inside
// poll() on the caller's thread, and a missing server or network leaves the board empty and the
// status `offline`, which the menu shows as nothing at all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "leaderboard/server_store.h"
#include "leaderboard/tickets.h"

namespace leaderboard {

struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT"
  std::string path;    // "/api/v1/..."
  std::string body{};
  std::string key{};  // sent as "Authorization: Bearer KEY" when not empty
};
struct HttpResponse {
  int status = 0;  // 0: no answer (no server, no network, a timeout)
  std::string body;
};

// Sends requests to one server and hands the answers back in poll(), in any order.
class Transport {
 public:
  virtual ~Transport() = default;
  // The origin every request goes to; it never changes.
  virtual const std::string& origin() const = 0;
  virtual void send(HttpRequest request, std::function<void(const HttpResponse&)> done) = 0;
  // Calls `done` for every answer that has arrived, on the calling thread.
  virtual void poll() = 0;
};

struct BoardRow {
  std::int64_t place = 0;
  std::string name;  // the player's own text: show it as text
  std::int64_t score = 0;
  std::int64_t run_id = 0;  // GET /api/v1/runs/ID to watch it
  bool mine = false;
};

// What the start screen shows: the player's own standing when they have one (the board of the
// highest level they finished, with their row, and their place overall), else the board of the
// level they are about to play.
struct Board {
  std::int32_t level = 0;
  std::vector<BoardRow> runs{};
  std::optional<std::int64_t> my_place{};       // on this level's board
  std::optional<std::int64_t> overall_place{};  // on the board of all levels
  bool loaded = false;
};

// Whether the server takes `name` as a display name: 1 to 24 characters of ASCII letters, digits,
// space, "-", "_" and ".", with no space at either end or two in a row.
bool valid_name(std::string_view name);
// What keeps the server from taking `name`, said plainly in one sentence; empty when it takes it.
std::string name_problem(std::string_view name);
inline constexpr std::size_t k_name_max = 24;

class Client {
 public:
  // The rows the start screen has room for.
  static constexpr std::size_t k_board_rows = 5;

  enum class Status { idle, busy, offline, refused };

  // Starts with the consent `store` keeps for the transport's origin.
  Client(Transport& transport, ServerStore& store);

  // The server every request goes to.
  const std::string& origin() const { return origin_; }

  // The player's consent to this server, kept in the store; off until they turn it on. Turning
  // it off stops new submissions at once, and the key is not sent again until it is back on.
  void set_opted_in(bool on);
  bool opted_in() const { return opted_in_; }

  // A finished run of `level`: submitted when opted in and its score beats what this client
  // already submitted for the level. The player's key is made on first use.
  void offer_finished_run(std::int32_t level, std::int32_t score, std::string replay);
  // Asks for the board to show: with a key for this server and consent, the player's standing
  // first (GET /api/v1/players/me), then the board of the highest level they finished, with
  // their own row in it even below the top; `level` (the one about to be played) when they have
  // finished none, or have no key or no consent.
  void refresh_board(std::int32_t level);

  // The player's display name on this server (PUT /api/v1/players/me); `then` gets whether the
  // server took it. A name the server would refuse is not sent.
  void set_name(std::string name, std::function<void(bool taken)> then);
  // The name as the server last said it; empty until it has.
  const std::string& name() const { return name_; }

  // The server said it has no player with the kept key (401, the player was removed there): the
  // key is no longer sent, and no new player is made until the game has told the player so and
  // called renew_player().
  bool key_lost() const { return key_lost_; }
  void renew_player();

  // The player shares a run (`replay`, lost or finished): while opted in it is sent to the
  // server, which keeps it (POST /api/v1/runs), and `then` gets the id the server stores it
  // under, to name it in a short link; nothing when the player has not opted in, there was no
  // answer, or the server refused the run.
  void share_run(std::string replay, std::function<void(std::optional<std::int64_t> run)> then);

  // Fetches the replay of a listed run (GET /api/v1/runs/ID) to watch it: `then` gets its bytes,
  // or nothing when there was no answer or no such run.
  void fetch_run(std::int64_t run, std::function<void(const std::optional<std::string>& replay)> then);

  // Each frame, from the host's main loop: delivers the answers that came in, and, while the
  // player has opted in and a ticket store is set, asks for tickets until `count` unused ones
  // are kept (once a minute at most while the server does not give one).
  void poll();

  // Where tickets are kept ahead (none: no ticket is asked for); it must outlive the client.
  void keep_tickets(TicketStore* store, int count = 3) {
    tickets_ = store;
    tickets_wanted_ = count;
  }

  const Board& board() const { return board_; }
  Status status() const { return status_; }
  // What the server said of the last refused submission, for a log (never shown as an alarm).
  const std::string& last_refusal() const { return last_refusal_; }
  // Requests sent and not answered yet.
  int pending() const { return pending_; }

 private:
  // This server's key, from the store while the client has none.
  const std::optional<std::string>& key();
  // Calls `then` with the key, made first if there is none; with nothing when none could be made.
  void with_key(std::function<void(const std::optional<std::string>& key)> then);
  void submit(std::int32_t level, std::int32_t score, std::string replay);
  void send(HttpRequest request, std::function<void(const HttpResponse&)> done);
  void ask_for_ticket();
  // A keyed answer of 401: the key is forgotten, and so is what was sent under it.
  void lost_key(const HttpResponse& r);
  void remember_sent(std::int32_t level, std::int32_t score);
  void ask_board(std::int32_t level, std::uint64_t generation);

  Transport& transport_;
  ServerStore& store_;
  const std::string origin_;
  bool opted_in_ = false;
  std::optional<std::string> key_;
  bool asking_for_key_ = false;
  std::vector<std::function<void(const std::optional<std::string>&)>> waiting_for_key_;
  bool key_lost_ = false;
  std::string lost_key_;  // still in the store until a new one replaces it
  std::optional<BoardRow> own_row_;  // the player's best run on the board's level
  std::string name_;
  std::int64_t my_id_ = 0;
  std::uint64_t board_generation_ = 0;
  std::map<int, int> submitted_best_;                    // level -> score the server took, kept per server
  std::map<std::int32_t, std::int32_t> in_flight_;       // level -> score on its way
  Board board_;
  Status status_ = Status::idle;
  std::string last_refusal_;
  int pending_ = 0;
  TicketStore* tickets_ = nullptr;
  int tickets_wanted_ = 0;
  bool asking_for_ticket_ = false;
  std::int64_t next_ticket_try_ms_ = 0;
};

}  // namespace leaderboard
