// The leaderboard's storage: players (by the hash of their key, never the key), verified runs
// with their replays, and each player's best finished run per level, from which every board is
// read. Two implementations share this interface: SQLite in the data folder (one server) and
// PostgreSQL (any number of servers on one database). Every call may come from any request
// thread at once; each implementation serialises or pools its connections itself.
//
// Boards count finished runs only: a level's board lists each player's best finished run of that
// level (higher score first, the earlier run first on a tie); the overall board ranks players by
// the sum of those best scores over all levels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

// A storage failure the request cannot recover from (the database is gone, a constraint we did not
// expect): the request answers 500 and the server logs the text.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The database cannot be reached now (down, slow past a timeout, every connection busy past the
// pool's wait): the request answers 503 with Retry-After, and a later one tries again.
struct StoreUnavailable : StoreError {
  using StoreError::StoreError;
};

struct Player {
  std::int64_t id = 0;
  std::string name;
};

// A run as the server computed it. `outcome` is "finished" or "lost".
struct VerifiedRun {
  std::string replay_hash;  // SHA-256 of the replay's bytes, hex
  std::string replay;       // the bytes as submitted
  std::int32_t level = 0;
  std::int32_t score = 0;
  std::string outcome{};
  std::int64_t frames = 0;
  double game_time = 0;
  std::int32_t sim_version = 0;
  // What the run computes from, hashed (the same for every encoding of one run); empty: the
  // bytes' hash stands for it. A second run with an identity already stored is not stored.
  std::string run_identity{};
  // When set, the run ranks only if it was played on a ticket of its player (`seed`) that is
  // unused, unexpired at `arrived_ms` and issued at least its game time before; the ticket is then
  // used. When not set, a finished run ranks.
  bool ranks_by_ticket = false;
  std::uint64_t seed = 0;
  std::int64_t arrived_ms = 0;  // milliseconds since 1970
  // Read back from the store: whether the run counts on the boards, and whether an operator hid it.
  bool ranked = false;
  bool hidden = false;
};

// A seed handed to a player for one ranked run.
struct Ticket {
  std::int64_t id = 0;
  std::uint64_t seed = 0;
  std::int64_t issued_ms = 0, expires_ms = 0;  // milliseconds since 1970
};

struct StoredRun {
  std::int64_t id = 0;
  std::int64_t player_id = 0;
  std::string player_name;
  VerifiedRun run;
};

struct InsertedRun {
  std::int64_t id = 0;
  std::int64_t player_id = 0;  // who first submitted these bytes (or this run in other bytes)
  bool already_stored = false;
  bool ranked = false;  // whether the stored run counts on the boards
};

struct BoardEntry {
  std::int64_t place = 0;  // 1 for the best
  std::int64_t player_id = 0;
  std::string player_name;
  std::int64_t score = 0;   // a level board: the run's score; the overall board: the total
  std::int64_t run_id = 0;  // a level board only: the run to watch
  std::int32_t levels = 0;  // the overall board only: how many levels the total covers
};

struct LevelStanding {
  std::int32_t level = 0;
  std::int64_t score = 0;
  std::int64_t run_id = 0;
  std::int64_t place = 0;
};

struct Standing {
  std::int64_t total = 0;
  std::int64_t place = 0;             // on the overall board; 0 when the player has no finished run
  std::vector<LevelStanding> levels;  // by level
};

class Store {
 public:
  virtual ~Store() = default;

  // A new player with this key hash and name; the hash must be new (keys are random).
  virtual Player create_player(const std::string& key_hash, const std::string& name) = 0;
  virtual std::optional<Player> player_by_key_hash(const std::string& key_hash) = 0;
  virtual void rename_player(std::int64_t player_id, const std::string& name) = 0;
  virtual std::optional<Player> player(std::int64_t player_id) = 0;
  // Removes the player, their runs, tickets and places; false when there is no such player.
  virtual bool remove_player(std::int64_t player_id) = 0;
  // Hides a run (a cheat, an offence) or shows it again: a hidden run ranks on no board and is
  // not served, and its player's best of that level falls back to their best run still shown.
  // False when there is no such run.
  virtual bool set_run_hidden(std::int64_t run_id, bool hidden) = 0;
  // Throws StoreError unless the database answers.
  virtual void ping() = 0;

  // Stores a verified run for the player, and raises the player's best of its level when it is a
  // finished run that beats it. Bytes already stored (by anyone) are not stored again: the
  // answer names the run that holds them and its player.
  virtual InsertedRun insert_run(std::int64_t player_id, const VerifiedRun& run) = 0;
  virtual std::optional<StoredRun> run(std::int64_t run_id) = 0;
  // The run that holds these bytes, if any (`already_stored` set).
  virtual std::optional<InsertedRun> find_run(const std::string& replay_hash) = 0;

  // A ticket for the player with this seed (new: the caller draws it at random), unless the
  // player already holds `max_open` tickets unused and unexpired at `issued_ms`.
  virtual std::optional<Ticket> issue_ticket(std::int64_t player_id, std::uint64_t seed, std::int64_t issued_ms,
                                             std::int64_t expires_ms, int max_open) = 0;

  // A number that changes whenever a row of any board may have changed (a run ranked, hidden or
  // shown, a player renamed or removed), by any server or tool on the database: a board read
  // while it holds is still the board.
  virtual std::int64_t boards_version() = 0;
  virtual std::vector<BoardEntry> level_top(std::int32_t level, int limit) = 0;
  virtual std::vector<BoardEntry> overall_top(int limit) = 0;
  virtual Standing standing(std::int64_t player_id) = 0;

  // The schema version the database is at after the migrations run at open.
  virtual int schema_version() = 0;
};

// Opens the store that `db_url` names: empty for SQLite at `data_dir`/leaderboard.sqlite,
// "sqlite:PATH" for a SQLite file elsewhere, "postgresql://..." (or "postgres://...") for
// PostgreSQL. Runs the schema migrations that are missing before it returns. Throws StoreError.
struct PgTimeouts;
std::unique_ptr<Store> open_store(const std::string& db_url, const std::filesystem::path& data_dir);
std::unique_ptr<Store> open_store(const std::string& db_url, const std::filesystem::path& data_dir,
                                  const PgTimeouts& timeouts);

}  // namespace server
