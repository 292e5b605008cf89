// The game's side of the leaderboard: with the player's consent (off until they turn it on) it
// submits the best run of each finished level to a `tapdrift serve` and keeps the board of the
// player's level and the player's place there for the menu to show. Host-independent: a host
// hands it a Transport (the desktop: HTTP on a worker thread; the browser: fetch) and a KeyStore.
//
// Nothing here may disturb play: every request is asynchronous, answers arrive only inside
// poll() on the caller's thread, and a missing server or network leaves the board empty and the
// status `offline`, which the menu shows as nothing at all.
//
// The player's key is kept apart from the preferences on purpose: a replay carries the
// preferences as they stood, and replays are published by the server.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// Sends requests somewhere and hands the answers back in poll(), in any order.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void send(HttpRequest request, std::function<void(const HttpResponse&)> done) = 0;
  // Calls `done` for every answer that has arrived, on the calling thread.
  virtual void poll() = 0;
};

// Where the player's key lives between sessions.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual std::optional<std::string> load() = 0;
  virtual void save(const std::string& key) = 0;
};

struct BoardRow {
  std::int64_t place = 0;
  std::string name;  // the player's own text: show it as text
  std::int64_t score = 0;
  std::int64_t run_id = 0;  // GET /api/v1/runs/ID to watch it
  bool mine = false;
};

struct Board {
  std::int32_t level = 0;
  std::vector<BoardRow> runs{};
  std::optional<std::int64_t> my_place{};  // on this level's board
  bool loaded = false;
};

class Client {
 public:
  enum class Status { idle, busy, offline, refused };

  Client(Transport& transport, KeyStore& keys);

  // The player's consent; off by default. Turning it off stops new submissions at once.
  void set_opted_in(bool on) { opted_in_ = on; }
  bool opted_in() const { return opted_in_; }

  // A finished run of `level`: submitted when opted in and its score beats what this client
  // already submitted for the level. The player's key is made on first use.
  void offer_finished_run(std::int32_t level, std::int32_t score, std::string replay);
  // Asks for the board of `level` (and the player's place on it, when the player has a key).
  void refresh_board(std::int32_t level);

  // Fetches the replay of a listed run (GET /api/v1/runs/ID) to watch it: `then` gets its bytes,
  // or nothing when there was no answer or no such run.
  void fetch_run(std::int64_t run, std::function<void(const std::optional<std::string>& replay)> then);

  // Each frame, from the host's main loop: delivers the answers that came in.
  void poll();

  const Board& board() const { return board_; }
  Status status() const { return status_; }
  // What the server said of the last refused submission, for a log (never shown as an alarm).
  const std::string& last_refusal() const { return last_refusal_; }
  // Requests sent and not answered yet.
  int pending() const { return pending_; }

 private:
  // Calls `then` with the key, made first if there is none; with nothing when none could be made.
  void with_key(std::function<void(const std::optional<std::string>& key)> then);
  void submit(std::int32_t level, std::int32_t score, std::string replay);
  void send(HttpRequest request, std::function<void(const HttpResponse&)> done);

  Transport& transport_;
  KeyStore& keys_;
  bool opted_in_ = false;
  std::optional<std::string> key_;
  bool asking_for_key_ = false;
  std::vector<std::function<void(const std::optional<std::string>&)>> waiting_for_key_;
  std::map<std::int32_t, std::int32_t> submitted_best_;  // level -> score the server took
  std::map<std::int32_t, std::int32_t> in_flight_;       // level -> score on its way
  Board board_;
  Status status_ = Status::idle;
  std::string last_refusal_;
  int pending_ = 0;
};

}  // namespace leaderboard
