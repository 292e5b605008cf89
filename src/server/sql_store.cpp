// The leaderboard's queries, written once over the SqlConnection seam, and the versioned schema
// migrations that run when a server opens its database.
#include <charconv>
#include <cstdint>
#include <string_view>

#include "server/rank_tree.h"
#include "server/sql.h"
#include "server/store.h"

namespace server {
namespace {

// One step of the schema, in each dialect. Steps are only ever appended: a database records the
// last step it took in schema_version, and a server applies the ones after it at start.
struct Migration {
  // Versions ascend through k_migrations: the loop in apply_migrations runs the steps in array
  // order, and the last entry is taken as the newest version known.
  int version;
  // Each text may hold several statements, so it goes through exec_script, which takes no
  // parameters. Both texts of a step must leave the same tables and columns, since the store's
  // queries are shared by the two dialects.
  const char* sqlite;
  const char* postgresql;
};

// In step 4 a rank key holds 2147483647 minus the score in its upper half and an id in its lower
// 32 bits, so ascending keys run from the highest score down and the smaller id wins a tie. Score
// 100 of run 7 gives upper half 2147483547 and lower half 7; score 101 gives 2147483546 and sorts
// before it. Scores are clamped to 0..2147483647 first. A bucket is the key with 4 bits dropped
// per tier: key 0x123 falls in bucket 0x12 of tier 1 and bucket 0x1 of tier 2.
constexpr Migration k_migrations[] = {
    {1,
     R"(CREATE TABLE players (
          id INTEGER PRIMARY KEY AUTOINCREMENT,
          key_hash TEXT NOT NULL UNIQUE,
          name TEXT NOT NULL);
        CREATE TABLE runs (
          id INTEGER PRIMARY KEY AUTOINCREMENT,
          player_id INTEGER NOT NULL REFERENCES players(id),
          replay_hash TEXT NOT NULL UNIQUE,
          replay BLOB NOT NULL,
          level INTEGER NOT NULL, score INTEGER NOT NULL, outcome TEXT NOT NULL,
          frames INTEGER NOT NULL, game_time REAL NOT NULL, sim_version INTEGER NOT NULL,
          created_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')));
        CREATE TABLE best (
          player_id INTEGER NOT NULL REFERENCES players(id),
          level INTEGER NOT NULL, score INTEGER NOT NULL,
          run_id INTEGER NOT NULL REFERENCES runs(id),
          PRIMARY KEY (player_id, level));
        CREATE INDEX best_by_level ON best (level, score DESC, run_id);)",
     R"(CREATE TABLE players (
          id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
          key_hash TEXT NOT NULL UNIQUE,
          name TEXT NOT NULL);
        CREATE TABLE runs (
          id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
          player_id BIGINT NOT NULL REFERENCES players(id),
          replay_hash TEXT NOT NULL UNIQUE,
          replay BYTEA NOT NULL,
          level INTEGER NOT NULL, score INTEGER NOT NULL, outcome TEXT NOT NULL,
          frames BIGINT NOT NULL, game_time DOUBLE PRECISION NOT NULL, sim_version INTEGER NOT NULL,
          created_at TIMESTAMPTZ NOT NULL DEFAULT now());
        CREATE TABLE best (
          player_id BIGINT NOT NULL REFERENCES players(id),
          level INTEGER NOT NULL, score BIGINT NOT NULL,
          run_id BIGINT NOT NULL REFERENCES runs(id),
          PRIMARY KEY (player_id, level));
        CREATE INDEX best_by_level ON best (level, score DESC, run_id);)"},
    // A run is told apart by what it computes from, not by its bytes (runs stored before keep
    // no identity, and their places); ranked runs are played on tickets the server handed out.
    {2,
     R"(ALTER TABLE runs ADD COLUMN run_identity TEXT;
        ALTER TABLE runs ADD COLUMN ranked INTEGER NOT NULL DEFAULT 1;
        CREATE UNIQUE INDEX runs_by_identity ON runs (run_identity);
        CREATE TABLE tickets (
          id INTEGER PRIMARY KEY AUTOINCREMENT,
          player_id INTEGER NOT NULL REFERENCES players(id),
          seed INTEGER NOT NULL UNIQUE,
          issued_ms INTEGER NOT NULL, expires_ms INTEGER NOT NULL,
          run_id INTEGER REFERENCES runs(id));
        CREATE INDEX tickets_by_player ON tickets (player_id, expires_ms);)",
     R"(ALTER TABLE runs ADD COLUMN run_identity TEXT;
        ALTER TABLE runs ADD COLUMN ranked INTEGER NOT NULL DEFAULT 1;
        CREATE UNIQUE INDEX runs_by_identity ON runs (run_identity);
        CREATE TABLE tickets (
          id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
          player_id BIGINT NOT NULL REFERENCES players(id),
          seed BIGINT NOT NULL UNIQUE,
          issued_ms BIGINT NOT NULL, expires_ms BIGINT NOT NULL,
          run_id BIGINT REFERENCES runs(id));
        CREATE INDEX tickets_by_player ON tickets (player_id, expires_ms);)"},
    // Operators hide a run (a cheat, an offence) without losing it; runs by player for removal.
    {3,
     R"(ALTER TABLE runs ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;
        CREATE INDEX runs_by_player ON runs (player_id, level);)",
     R"(ALTER TABLE runs ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;
        CREATE INDEX runs_by_player ON runs (player_id, level);)"},
    // Standings kept as runs arrive, so that a page of a board and a player's place are index
    // lookups: each row's rank key orders its board, `totals` holds each player's overall row,
    // and `rank_counts` counts the rows of a board under each prefix of their keys (the rank
    // tree: see RankTree below). The places are rebuilt from the runs stored.
    {4,
     R"(DROP INDEX best_by_level;
        DELETE FROM best;
        ALTER TABLE best ADD COLUMN rank_key INTEGER NOT NULL DEFAULT 0;
        INSERT INTO best (player_id, level, score, run_id, rank_key)
          SELECT player_id, level, score, id, (2147483647 - MIN(MAX(score, 0), 2147483647)) * 4294967296 + id
          FROM (SELECT player_id, level, score, id,
                  ROW_NUMBER() OVER (PARTITION BY player_id, level ORDER BY score DESC, id) AS n
                FROM runs WHERE ranked = 1 AND hidden = 0 AND outcome = 'finished')
          WHERE n = 1;
        CREATE INDEX best_by_place ON best (level, rank_key, player_id, score, run_id);
        CREATE TABLE totals (
          player_id INTEGER PRIMARY KEY REFERENCES players(id),
          total INTEGER NOT NULL, levels INTEGER NOT NULL, rank_key INTEGER NOT NULL);
        INSERT INTO totals (player_id, total, levels, rank_key)
          SELECT player_id, SUM(score), COUNT(*),
                 (2147483647 - MIN(MAX(SUM(score), 0), 2147483647)) * 4294967296 + player_id
          FROM best GROUP BY player_id;
        CREATE INDEX totals_by_place ON totals (rank_key, player_id, total, levels);
        CREATE TABLE rank_counts (
          board INTEGER NOT NULL, tier INTEGER NOT NULL, bucket INTEGER NOT NULL, n INTEGER NOT NULL,
          PRIMARY KEY (board, tier, bucket)) WITHOUT ROWID;
        CREATE TABLE board_changes (n INTEGER NOT NULL);
        INSERT INTO board_changes (n) VALUES (0);
        WITH RECURSIVE tiers(tier) AS (VALUES (1) UNION ALL SELECT tier + 1 FROM tiers WHERE tier < 15)
          INSERT INTO rank_counts (board, tier, bucket, n)
          SELECT level, tier, rank_key >> (4 * tier), COUNT(*) FROM best CROSS JOIN tiers
          GROUP BY level, tier, rank_key >> (4 * tier);
        WITH RECURSIVE tiers(tier) AS (VALUES (1) UNION ALL SELECT tier + 1 FROM tiers WHERE tier < 15)
          INSERT INTO rank_counts (board, tier, bucket, n)
          SELECT -1, tier, rank_key >> (4 * tier), COUNT(*) FROM totals CROSS JOIN tiers
          GROUP BY tier, rank_key >> (4 * tier);)",
     R"(DROP INDEX best_by_level;
        DELETE FROM best;
        ALTER TABLE best ADD COLUMN rank_key BIGINT NOT NULL DEFAULT 0;
        INSERT INTO best (player_id, level, score, run_id, rank_key)
          SELECT DISTINCT ON (player_id, level) player_id, level, score, id,
                 (2147483647 - LEAST(GREATEST(score, 0), 2147483647))::BIGINT * 4294967296 + id
          FROM runs WHERE ranked = 1 AND hidden = 0 AND outcome = 'finished'
          ORDER BY player_id, level, score DESC, id;
        CREATE INDEX best_by_place ON best (level, rank_key) INCLUDE (player_id, score, run_id);
        CREATE TABLE totals (
          player_id BIGINT PRIMARY KEY REFERENCES players(id),
          total BIGINT NOT NULL, levels INTEGER NOT NULL, rank_key BIGINT NOT NULL);
        INSERT INTO totals (player_id, total, levels, rank_key)
          SELECT player_id, SUM(score), COUNT(*),
                 (2147483647 - LEAST(GREATEST(SUM(score), 0), 2147483647))::BIGINT * 4294967296 + player_id
          FROM best GROUP BY player_id;
        CREATE INDEX totals_by_place ON totals (rank_key) INCLUDE (player_id, total, levels);
        CREATE TABLE rank_counts (
          board INTEGER NOT NULL, tier INTEGER NOT NULL, bucket BIGINT NOT NULL, n BIGINT NOT NULL,
          PRIMARY KEY (board, tier, bucket));
        CREATE TABLE board_changes (n BIGINT NOT NULL);
        INSERT INTO board_changes (n) VALUES (0);
        INSERT INTO rank_counts (board, tier, bucket, n)
          SELECT level, tier, rank_key >> (4 * tier), COUNT(*) FROM best CROSS JOIN generate_series(1, 15) AS tier
          GROUP BY level, tier, rank_key >> (4 * tier);
        INSERT INTO rank_counts (board, tier, bucket, n)
          SELECT -1, tier, rank_key >> (4 * tier), COUNT(*) FROM totals CROSS JOIN generate_series(1, 15) AS tier
          GROUP BY tier, rank_key >> (4 * tier);)"},
};

// Any number 64-bit wide, as the databases print them.
std::int64_t to_int(const std::optional<std::string>& cell) {
  std::int64_t value = 0;
  // A NULL cell reads as 0. read_version depends on this, because MAX over an empty table yields
  // one row holding NULL.
  if (!cell) return 0;
  // from_chars reports an error for an empty text, for one that does not start with a number and
  // for a value beyond 64 bits; each becomes a StoreError instead of a silent 0.
  const auto r = std::from_chars(cell->data(), cell->data() + cell->size(), value);
  if (r.ec != std::errc()) throw StoreError("unexpected number in the database: " + *cell);
  return value;
}
// Like to_int, reads NULL as 0 and turns a text that does not parse into a StoreError. stod
// signals both bad text and a value out of range by exceptions, hence the catch.
double to_double(const std::optional<std::string>& cell) {
  if (!cell) return 0;
  try {
    return std::stod(*cell);
  } catch (const std::exception&) {
    throw StoreError("unexpected number in the database: " + *cell);
  }
}

// The version is the highest one recorded, as each applied step adds a row of its own. A database
// with an empty schema_version table is at version 0, so every step is still due.
int read_version(SqlConnection& c) {
  const SqlRows rows = c.query("SELECT MAX(version) FROM schema_version");
  return rows.empty() ? 0 : static_cast<int>(to_int(rows[0][0]));
}

// Brings the schema up to `up_to` at most. It opens no transaction and takes no lock itself:
// migrate() supplies both, so that a step and its version row are kept or lost together.
void apply_migrations(SqlConnection& c, int up_to) {
  c.exec_script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  const int current = read_version(c);
  // A database ahead of the last known step is refused before anything is changed, as these
  // queries were written for the schema of that step.
  if (current > k_migrations[std::size(k_migrations) - 1].version)
    throw StoreError("the database's schema (version " + std::to_string(current) +
                     ") is newer than this server knows; run a newer tapdrift serve");
  for (const Migration& m : k_migrations) {
    // With the database at version 2 and up_to 4, steps 1 and 2 are passed over and 3 and 4 run.
    // With up_to 3, step 4 is left for a later call.
    if (m.version <= current || m.version > up_to) continue;
    c.exec_script(c.dialect() == Dialect::postgresql ? m.postgresql : m.sqlite);
    // Recorded right after its step, so the next start does not run the step again; a second
    // CREATE TABLE players, for example, would fail.
    c.query("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t{m.version}});
  }
}

// A number PostgreSQL's advisory lock is keyed by: any constant the servers agree on.
constexpr std::int64_t k_migration_lock = 0x7461706472696674;  // "tapdrift"

// Writes go through with_connection, and those of several statements run inside transaction();
// nearly all reads go through with_reader. A change of standings follows one order: lock the
// player, change the rows while collecting old and new rank keys in a RankChanges, raise the
// change count, then apply the collected keys. Keeping `best`, `totals` and the rank counts in one
// transaction is what lets a place be read without counting a whole board.
class SqlStore final : public Store {
 public:
  // The pool is moved into place before migrate() uses it. If migrating throws, construction
  // fails, so no store exists over a schema that is out of date.
  explicit SqlStore(std::unique_ptr<SqlPool> pool) : pool_(std::move(pool)) { migrate(); }

  // A single INSERT needs no transaction around it. The key hash is UNIQUE, so a second player
  // with the same one fails the insert. The boards do not change here: a new player has no row in
  // `best` or `totals` until a run counts.
  Player create_player(const std::string& key_hash, const std::string& name) override {
    Player p{.name = name};
    pool_->with_connection([&](SqlConnection& c) {
      const SqlRows rows =
          c.query("INSERT INTO players (key_hash, name) VALUES ($1, $2) RETURNING id", {key_hash, name});
      // RETURNING must give exactly the new row; at() throws if it is absent instead of reading
      // past the end.
      p.id = to_int(rows.at(0).at(0));
    });
    return p;
  }

  // An unknown hash gives nullopt and is not an error. The UNIQUE constraint on key_hash means at
  // most one row can match.
  std::optional<Player> player_by_key_hash(const std::string& key_hash) override {
    std::optional<Player> p;
    pool_->with_reader([&](SqlConnection& c) {
      const SqlRows rows = c.query("SELECT id, name FROM players WHERE key_hash = $1", {key_hash});
      if (!rows.empty()) p = Player{.id = to_int(rows[0][0]), .name = rows[0][1].value_or("")};
    });
    return p;
  }

  // Board pages show names by joining players, so a new name raises the change count although no
  // place moves. Both updates share a transaction, so the count cannot move without the name or
  // the name without the count.
  void rename_player(std::int64_t player_id, const std::string& name) override {
    pool_->with_connection([&](SqlConnection& c) {
      transaction(c, [&] {
        c.query("UPDATE players SET name = $1 WHERE id = $2", {name, player_id});
        boards_changed(c);
      });
    });
  }

  std::optional<Player> player(std::int64_t player_id) override {
    std::optional<Player> p;
    pool_->with_reader([&](SqlConnection& c) {
      const SqlRows rows = c.query("SELECT id, name FROM players WHERE id = $1", {player_id});
      if (!rows.empty()) p = Player{.id = to_int(rows[0][0]), .name = rows[0][1].value_or("")};
    });
    return p;
  }

  // Returns whether the player existed. Their rank keys are collected before the rows are deleted,
  // because the counts can only be lowered by the keys that were counted.
  bool remove_player(std::int64_t player_id) override {
    bool removed = false;
    pool_->with_connection([&](SqlConnection& c) {
      transaction(c, [&] {
        lock_player(c, player_id);
        // One RankChanges gathers the keys of every level board and of the overall board, and is
        // applied once at the end.
        RankChanges changes;
        for (const SqlRow& r : c.query("SELECT level, rank_key FROM best WHERE player_id = $1", {player_id}))
          changes.remove(static_cast<std::int32_t>(to_int(r[0])), to_int(r[1]));
        for (const SqlRow& r : c.query("SELECT rank_key FROM totals WHERE player_id = $1", {player_id}))
          changes.remove(k_overall_board, to_int(r[0]));
        // Tickets and places refer to runs, runs to the player: the referring rows go first.
        c.query("DELETE FROM best WHERE player_id = $1", {player_id});
        c.query("DELETE FROM totals WHERE player_id = $1", {player_id});
        c.query("DELETE FROM tickets WHERE player_id = $1", {player_id});
        c.query("DELETE FROM runs WHERE player_id = $1", {player_id});
        // RETURNING makes the DELETE report whether a row was there; for an unknown id the result
        // is empty and `removed` stays false.
        removed = !c.query("DELETE FROM players WHERE id = $1 RETURNING id", {player_id}).empty();
        // The change count before the rank tree's, as every change of standings takes them.
        boards_changed(c);
        changes.apply(c);
      });
    });
    return removed;
  }

  // Returns whether the run exists, not whether its flag changed. Hiding the player's best run
  // lets the next best take its place: with 900 (run 5) and 700 (run 8), hiding run 5 makes run 8
  // the best, and showing run 5 again brings 900 back.
  bool set_run_hidden(std::int64_t run_id, bool hidden) override {
    bool found = false;
    pool_->with_connection([&](SqlConnection& c) {
      transaction(c, [&] {
        // The player first, as every change of standings takes it, then the run.
        const SqlRows owner = c.query("SELECT player_id, level FROM runs WHERE id = $1", {run_id});
        // Leaving the lambda early still commits; here nothing has been written yet and `found`
        // stays false.
        if (owner.empty()) return;
        const std::int64_t player = to_int(owner[0][0]);
        const auto level = static_cast<std::int32_t>(to_int(owner[0][1]));
        lock_player(c, player);
        // The run was looked up before the player's lock was held, so it may have been removed
        // while this server waited. The RETURNING result is what decides that it exists.
        if (c.query("UPDATE runs SET hidden = $1 WHERE id = $2 RETURNING id", {std::int64_t{hidden ? 1 : 0}, run_id})
                .empty())
          return;
        found = true;
        // The player's best of the level, from the runs that still count (the earlier on a tie).
        const SqlRows best = c.query(
            "SELECT score, id FROM runs WHERE player_id = $1 AND level = $2 AND ranked = 1 AND hidden = 0"
            " AND outcome = 'finished' ORDER BY score DESC, id ASC LIMIT 1",
            {player, std::int64_t{level}});
        // The flag is already updated in this transaction, so the query above saw its new value.
        // When the hidden run was not the player's best, set_best is given the run it already
        // holds and leaves the boards and the change count alone.
        RankChanges changes;
        set_best(c, changes, player, level,
                 best.empty() ? std::nullopt : std::optional<BestRun>({to_int(best[0][0]), to_int(best[0][1])}));
        changes.apply(c);
      });
    });
    return found;
  }

  // The answer is ignored: a database that cannot be reached or queried shows itself by an
  // exception.
  void ping() override {
    pool_->with_reader([](SqlConnection& c) { c.query("SELECT 1"); });
  }

  // Stores a run, or reports the stored one it duplicates, then settles whether it is ranked and
  // whether it becomes the player's best. All of it is one transaction, so a failure at the last
  // step also undoes the insert and the use of the ticket.
  InsertedRun insert_run(std::int64_t player_id, const VerifiedRun& run) override {
    InsertedRun out;
    // Without an identity of its own a run is told apart by its bytes.
    const std::string identity = run.run_identity.empty() ? "bytes:" + run.replay_hash : run.run_identity;
    pool_->with_connection([&](SqlConnection& c) {
      transaction(c, [&] {
        lock_player(c, player_id);
        // Two servers may store the same run at once: the unique hash and identity let exactly
        // one insert, and the other reads the winner's row.
        const SqlRows inserted = c.query(
            "INSERT INTO runs (player_id, replay_hash, replay, level, score, outcome, frames, game_time, sim_version,"
            " run_identity, ranked) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"
            " ON CONFLICT DO NOTHING RETURNING id",
            {player_id, run.replay_hash, Blob{run.replay}, std::int64_t{run.level}, std::int64_t{run.score},
             run.outcome, run.frames, run.game_time, std::int64_t{run.sim_version}, identity,
             std::int64_t{run.ranks_by_ticket ? 0 : 1}});
        // Nothing came back, so the hash or the identity is already taken. Two different rows may
        // match, one by each; the one with the lowest id is reported. Its owner can be another
        // player, which is why player_id is read from the row. Returning here leaves the ticket
        // unused.
        if (inserted.empty()) {
          const SqlRows existing = c.query(
              "SELECT id, player_id, ranked FROM runs WHERE replay_hash = $1 OR run_identity = $2"
              " ORDER BY id LIMIT 1",
              {run.replay_hash, identity});
          if (existing.empty()) throw StoreError("a run conflicted but no run holds its bytes or identity");
          out = {.id = to_int(existing[0][0]),
                 .player_id = to_int(existing[0][1]),
                 .already_stored = true,
                 .ranked = to_int(existing[0][2]) != 0};
          return;
        }
        // A run that needs no ticket was inserted with ranked = 1 and keeps this value. One that
        // needs a ticket was inserted with 0, and the block below decides.
        out = {.id = to_int(inserted[0][0]), .player_id = player_id, .already_stored = false, .ranked = true};
        // The run is inserted before the ticket is claimed because tickets.run_id refers to
        // runs(id), so the ticket can only point at a row that exists.
        if (run.ranks_by_ticket) {
          // The ticket is used by this run alone, and only while it holds.
          const auto game_ms = static_cast<std::int64_t>(run.game_time * 1000.0);
          // The ticket must be this player's, carry the run's seed, be unused and unexpired on
          // arrival, and be at least as old as the game is long. Issued at 1000000 with a game of
          // 60000 ms, a run arriving at 1050000 fails and one at 1060000 passes. The check and the
          // claim are one UPDATE, so a ticket cannot be claimed twice. A seed above INT64_MAX
          // matches nothing, as issue_ticket refuses such seeds.
          const SqlRows used =
              run.seed > static_cast<std::uint64_t>(INT64_MAX)
                  ? SqlRows{}
                  : c.query(
                        "UPDATE tickets SET run_id = $1 WHERE player_id = $2 AND seed = $3"
                        " AND run_id IS NULL AND expires_ms >= $4 AND issued_ms + $5 <= $4"
                        " RETURNING id",
                        {out.id, player_id, static_cast<std::int64_t>(run.seed), run.arrived_ms, game_ms});
          // No matching ticket is not an error: the run stays stored, but unranked and off the
          // boards.
          out.ranked = !used.empty();
          if (out.ranked) c.query("UPDATE runs SET ranked = 1 WHERE id = $1", {out.id});
        }
        // The same conditions as the query in set_run_hidden, ranked and finished; a new run
        // starts with hidden = 0. The two must agree, or hiding and showing a run would change the
        // standings.
        if (!out.ranked || run.outcome != "finished") return;
        // A better run replaces the player's best of the level; an equal one, later, does not.
        const SqlRows best =
            c.query("SELECT score FROM best WHERE player_id = $1 AND level = $2", {player_id, std::int64_t{run.level}});
        // Keeping the earlier run on a tie agrees with the rank key, where the smaller run id
        // sorts first.
        if (!best.empty() && to_int(best[0][0]) >= run.score) return;
        RankChanges changes;
        set_best(c, changes, player_id, run.level, BestRun{run.score, out.id});
        changes.apply(c);
      });
    });
    return out;
  }

  // Gives nullopt when the player already holds max_open tickets that are unused and unexpired at
  // issued_ms. With max_open 3, two open tickets allow a third and three allow no more. Used and
  // expired tickets do not count.
  std::optional<Ticket> issue_ticket(std::int64_t player_id, std::uint64_t seed, std::int64_t issued_ms,
                                     std::int64_t expires_ms, int max_open) override {
    // Seeds are stored in a signed 64-bit column. A larger one would turn negative in the cast
    // below, so it is refused before the database is touched.
    if (seed > static_cast<std::uint64_t>(INT64_MAX)) throw StoreError("a ticket's seed must fit 63 bits");
    std::optional<Ticket> out;
    pool_->with_connection([&](SqlConnection& c) {
      transaction(c, [&] {
        const SqlRows open =
            c.query("SELECT COUNT(*) FROM tickets WHERE player_id = $1 AND run_id IS NULL AND expires_ms >= $2",
                    {player_id, issued_ms});
        if (to_int(open.at(0).at(0)) >= max_open) return;
        // The seed is UNIQUE across all players, not per player. A repeated one fails this insert
        // and the error leaves through transaction(), which rolls back.
        const SqlRows rows =
            c.query("INSERT INTO tickets (player_id, seed, issued_ms, expires_ms) VALUES ($1, $2, $3, $4) RETURNING id",
                    {player_id, static_cast<std::int64_t>(seed), issued_ms, expires_ms});
        out = Ticket{.id = to_int(rows.at(0).at(0)), .seed = seed, .issued_ms = issued_ms, .expires_ms = expires_ms};
      });
    });
    return out;
  }

  // Finds a run whether or not it is ranked or hidden; both flags are returned for the caller to
  // act on.
  std::optional<StoredRun> run(std::int64_t run_id) override {
    std::optional<StoredRun> out;
    pool_->with_reader([&](SqlConnection& c) {
      const SqlRows rows = c.query(
          "SELECT r.id, r.player_id, p.name, r.replay_hash, r.replay, r.level, r.score, r.outcome, r.frames,"
          " r.game_time, r.sim_version, r.run_identity, r.ranked, r.hidden FROM runs r JOIN players p ON p.id = r.player_id "
          "WHERE r.id = $1",
          {run_id});
      if (rows.empty()) return;
      const SqlRow& r = rows[0];
      // Cells are read by position, so the SELECT list and these indexes must change together. The
      // identity is NULL for runs stored before step 2 and is returned as an empty string.
      out = StoredRun{.id = to_int(r[0]),
                      .player_id = to_int(r[1]),
                      .player_name = r[2].value_or(""),
                      .run = {.replay_hash = r[3].value_or(""),
                              .replay = r[4].value_or(""),
                              .level = static_cast<std::int32_t>(to_int(r[5])),
                              .score = static_cast<std::int32_t>(to_int(r[6])),
                              .outcome = r[7].value_or(""),
                              .frames = to_int(r[8]),
                              .game_time = to_double(r[9]),
                              .sim_version = static_cast<std::int32_t>(to_int(r[10])),
                              .run_identity = r[11].value_or(""),
                              .ranked = to_int(r[12]) != 0,
                              .hidden = to_int(r[13]) != 0}};
    });
    return out;
  }

  // Looks by the hash of the bytes alone. A replay with other bytes but the same identity is not
  // found here; insert_run still recognises it through its conflict.
  std::optional<InsertedRun> find_run(const std::string& replay_hash) override {
    std::optional<InsertedRun> out;
    pool_->with_reader([&](SqlConnection& c) {
      const SqlRows rows = c.query("SELECT id, player_id, ranked FROM runs WHERE replay_hash = $1", {replay_hash});
      if (!rows.empty())
        out = InsertedRun{.id = to_int(rows[0][0]),
                          .player_id = to_int(rows[0][1]),
                          .already_stored = true,
                          .ranked = to_int(rows[0][2]) != 0};
    });
    return out;
  }

  // Step 4 puts the one row in board_changes, starting at 0. The count is raised in the same
  // transaction as the change it stands for, so a reader sees both or neither.
  std::int64_t boards_version() override {
    std::int64_t version = 0;
    pool_->with_reader([&](SqlConnection& c) { version = to_int(c.query("SELECT n FROM board_changes").at(0).at(0)); });
    return version;
  }

  // Ascending rank keys already give the highest score first and the earlier run on a tie, and
  // best_by_place holds a level's rows in that order, so a page needs no sort by score.
  std::vector<BoardEntry> level_top(std::int32_t level, int limit) override {
    std::vector<BoardEntry> out;
    pool_->with_reader([&](SqlConnection& c) {
      const SqlRows rows = c.query(
          "SELECT b.player_id, p.name, b.score, b.run_id FROM best b JOIN players p ON p.id = b.player_id"
          " WHERE b.level = $1 ORDER BY b.rank_key LIMIT $2",
          {std::int64_t{level}, std::int64_t{limit}});
      // The place is the position in the result, counted from 1. Equal scores therefore get
      // successive places, not a shared one, which matches standing(), where a place is one plus
      // the rows above.
      for (const SqlRow& r : rows)
        out.push_back({.place = static_cast<std::int64_t>(out.size()) + 1,
                       .player_id = to_int(r[0]),
                       .player_name = r[1].value_or(""),
                       .score = to_int(r[2]),
                       .run_id = to_int(r[3])});
    });
    return out;
  }

  // Works as level_top does, but over `totals`, whose keys end in the player id: on equal totals
  // the lower player id comes first. No single run stands behind a total, so run_id is left unset.
  std::vector<BoardEntry> overall_top(int limit) override {
    std::vector<BoardEntry> out;
    pool_->with_reader([&](SqlConnection& c) {
      const SqlRows rows = c.query(
          "SELECT t.player_id, p.name, t.total, t.levels FROM totals t JOIN players p ON p.id = t.player_id"
          " ORDER BY t.rank_key LIMIT $1",
          {std::int64_t{limit}});
      for (const SqlRow& r : rows)
        out.push_back({.place = static_cast<std::int64_t>(out.size()) + 1,
                       .player_id = to_int(r[0]),
                       .player_name = r[1].value_or(""),
                       .score = to_int(r[2]),
                       .levels = static_cast<std::int32_t>(to_int(r[3]))});
    });
    return out;
  }

  // A player with no counted run has no row in `best` or `totals`, and gets the Standing as it was
  // default constructed.
  Standing standing(std::int64_t player_id) override {
    Standing out;
    pool_->with_reader([&](SqlConnection& c) { read_standing(c, player_id, out); });
    return out;
  }

  int schema_version() override {
    int version = 0;
    pool_->with_connection([&](SqlConnection& c) { version = read_version(c); });
    return version;
  }

 private:
  // Built by position as {score, run id}, so the queries feeding it must select the columns in
  // that order.
  struct BestRun {
    std::int64_t score = 0;
    std::int64_t run_id = 0;
  };

  // On PostgreSQL, the player's row is locked for the rest of the transaction, so that two
  // servers change one player's standings in turn (SQLite writes one at a time anyway).
  static void lock_player(SqlConnection& c, std::int64_t player_id) {
    // Call it inside a transaction, before reading the player's standings: outside one, the row
    // lock would end with the statement itself. For an unknown player no row matches and nothing
    // is locked.
    if (c.dialect() == Dialect::postgresql) c.query("SELECT id FROM players WHERE id = $1 FOR UPDATE", {player_id});
  }

  // There is no WHERE because the table holds a single row. On PostgreSQL the update keeps that
  // row locked until the transaction ends, so writers that change standings pass this point one at
  // a time.
  static void boards_changed(SqlConnection& c) { c.query("UPDATE board_changes SET n = n + 1"); }

  // Makes `best` the player's best of the level (none: the player has no run of it that counts),
  // and keeps their overall row and both boards' counts with it.
  static void set_best(SqlConnection& c, RankChanges& changes, std::int64_t player_id, std::int32_t level,
                       std::optional<BestRun> best) {
    const SqlParam player = player_id, board = std::int64_t{level};
    const SqlRows old =
        c.query("SELECT score, run_id, rank_key FROM best WHERE player_id = $1 AND level = $2", {player, board});
    const std::optional<BestRun> was =
        old.empty() ? std::nullopt : std::optional<BestRun>({to_int(old[0][0]), to_int(old[0][1])});
    // The same run means the same score, as a stored run's score is not updated by any query here.
    // Returning before boards_changed keeps the count still when no board has moved.
    if (was && best && was->run_id == best->run_id) return;
    if (!was && !best) return;
    boards_changed(c);
    // The key to take out is the one stored in the row, since that is the key the counts include.
    if (was) changes.remove(level, to_int(old[0][2]));
    if (best) {
      const std::int64_t key = rank_key(best->score, best->run_id);
      changes.add(level, key);
      // Both texts number their parameters alike, $1 the player to $5 the key, so one list serves
      // the UPDATE and the INSERT.
      c.query(was ? "UPDATE best SET score = $3, run_id = $4, rank_key = $5 WHERE player_id = $1 AND level = $2"
                  : "INSERT INTO best (player_id, level, score, run_id, rank_key) VALUES ($1, $2, $3, $4, $5)",
              {player, board, best->score, best->run_id, key});
    } else {
      c.query("DELETE FROM best WHERE player_id = $1 AND level = $2", {player, board});
    }

    const SqlRows total = c.query("SELECT total, levels, rank_key FROM totals WHERE player_id = $1", {player});
    // With no totals row yet the sum starts from 0, and the difference added below is then the
    // whole of the first best score.
    std::int64_t sum = 0, levels = 0;
    if (!total.empty()) {
      sum = to_int(total[0][0]);
      levels = to_int(total[0][1]);
      changes.remove(k_overall_board, to_int(total[0][2]));
    }
    // Only the difference is applied, without summing every level again. With a total of 1500 over
    // 2 levels, a best going from 700 to 900 gives 1700 and still 2 levels; losing that 700
    // altogether gives 800 and 1 level.
    sum += (best ? best->score : 0) - (was ? was->score : 0);
    levels += (best ? 1 : 0) - (was ? 1 : 0);
    // The number of levels decides, not the sum: a player whose only finished run scored 0 still
    // has a place. The old overall key was already handed to `changes` above, so deleting the row
    // completes the removal.
    if (levels == 0) {
      c.query("DELETE FROM totals WHERE player_id = $1", {player});
      return;
    }
    // The overall key takes the player id as its lower part, where a level's key takes the run id;
    // this matches the way step 4 built the rows of `totals`.
    const std::int64_t key = rank_key(sum, player_id);
    changes.add(k_overall_board, key);
    c.query(total.empty() ? "INSERT INTO totals (player_id, total, levels, rank_key) VALUES ($1, $2, $3, $4)"
                          : "UPDATE totals SET total = $2, levels = $3, rank_key = $4 WHERE player_id = $1",
            {player, sum, levels, key});
  }

  // Each place is one plus the rows ranked above the player's row, read from the rank tree, all
  // in one statement (and so one snapshot).
  static void read_standing(SqlConnection& c, std::int64_t player_id, Standing& out) {
    // Built once, on the first call, as the text does not depend on the player. The 0 in the
    // second SELECT stands where run_id is in the first, because both halves of a UNION need the
    // same number of columns.
    static const std::string sql =
        "SELECT b.level, b.score, b.run_id, " + rows_above_sql(false, "b.level", "b.rank_key") +
        " FROM best AS b WHERE b.player_id = $1 UNION ALL SELECT " + std::to_string(k_overall_board) +
        ", t.total, 0, " + rows_above_sql(true, std::to_string(k_overall_board), "t.rank_key") +
        " FROM totals AS t WHERE t.player_id = $1 ORDER BY 1";
    for (const SqlRow& r : c.query(sql, {player_id})) {
      const auto board = static_cast<std::int32_t>(to_int(r[0]));
      // The overall row comes in the same result as the levels and is told apart by its board
      // number. It fills the total and place; it is not added to the levels.
      if (board == k_overall_board) {
        out.total = to_int(r[1]);
        out.place = to_int(r[3]) + 1;
        continue;
      }
      // The SQL gives the number of rows ranked above, so 0 above is place 1. ORDER BY 1 sorts on
      // the board number, so levels are added in ascending order.
      out.levels.push_back({.level = board, .score = to_int(r[1]), .run_id = to_int(r[2]), .place = to_int(r[3]) + 1});
    }
  }

  template <class Work>
  static void transaction(SqlConnection& c, Work&& work) {
    // Begun outside the try: if beginning fails there is no transaction to roll back. Calls must
    // not be nested, since SQLite refuses a BEGIN inside an open transaction.
    c.begin_write();
    try {
      // A plain return from the work leads to the commit, and the early returns in insert_run and
      // set_run_hidden count on that. Only an exception undoes what was written.
      work();
      // The commit is inside the try as well, so one that fails is rolled back and the connection
      // does not go back to the pool with a transaction open.
      c.commit();
    } catch (...) {
      c.rollback();
      throw;
    }
  }

  // Servers starting together take turns: PostgreSQL's advisory lock (held by the transaction,
  // so it is let go even if this server dies), SQLite's write lock. The steps commit together
  // with their versions. On PostgreSQL the statement timeout does not apply: a step may build an
  // index over every run, and a server waits for another's steps.
  void migrate() {
    pool_->with_connection([&](SqlConnection& c) {
      const bool pg = c.dialect() == Dialect::postgresql;
      transaction(c, [&] {
          if (pg) {
            // Set before asking for the lock, as waiting for it is a statement too and could
            // otherwise time out. LOCAL ends the setting with the transaction, so later queries on
            // this connection keep their timeout.
            c.exec_script("SET LOCAL statement_timeout = 0");
            c.query("SELECT pg_advisory_xact_lock($1)", {k_migration_lock});
          }
          // The version is read only after the lock is held, so a server that waited looks at the
          // database after the other's steps and does not repeat them.
          apply_migrations(c, k_migrations[std::size(k_migrations) - 1].version);
      });
    });
  }

  // The store owns its pool, and every method borrows a connection from it for the length of one
  // callback. Results are therefore copied into locals outside the lambda before the connection
  // goes back.
  std::unique_ptr<SqlPool> pool_;
};

}  // namespace

// Works on the caller's connection and stops at the given version, so 2 leaves a database without
// the `hidden` column of step 3. Unlike migrate(), it adds no transaction or lock.
void migrate_schema(SqlConnection& c, int version) { apply_migrations(c, version); }

std::unique_ptr<Store> open_store(const std::string& db_url, const std::filesystem::path& data_dir) {
  return open_store(db_url, data_dir, PgTimeouts{});
}

// The form of db_url chooses the database: a PostgreSQL address, "sqlite:" and a path, or empty
// for a file in the data folder. Anything else throws. The store migrates as it is constructed, so
// the one returned is at the newest schema.
std::unique_ptr<Store> open_store(const std::string& db_url, const std::filesystem::path& data_dir,
                                  const PgTimeouts& timeouts) {
  // rfind with start position 0 can only match at the beginning, which makes it a test for a
  // prefix.
  if (db_url.rfind("postgresql://", 0) == 0 || db_url.rfind("postgres://", 0) == 0)
    return std::make_unique<SqlStore>(open_postgresql(db_url, 8, timeouts));
  std::filesystem::path path;
  if (db_url.empty()) {
    std::error_code ec;
    // A folder that already exists is not an error here; `ec` is set only when the folder cannot
    // be made, and its message then goes into the StoreError.
    std::filesystem::create_directories(data_dir, ec);
    if (ec) throw StoreError("cannot make the data folder " + data_dir.string() + ": " + ec.message());
    path = data_dir / "leaderboard.sqlite";
  } else if (db_url.rfind("sqlite:", 0) == 0) {
    // Drops the 7 characters of "sqlite:", so "sqlite:/tmp/a.db" opens /tmp/a.db and
    // "sqlite::memory:" gives ":memory:", which the SQLite pool serves from its writer alone. The
    // folder of a path given this way is not created.
    path = db_url.substr(7);
  } else {
    throw StoreError("--db takes postgresql://... or sqlite:PATH");
  }
  return std::make_unique<SqlStore>(open_sqlite(path.string()));
}

}  // namespace server
