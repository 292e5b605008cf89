// The leaderboard's queries, written once over the SqlConnection seam, and the versioned schema
// migrations that run when a server opens its database.
#include <charconv>
#include <cstdint>
#include <string_view>

#include "server/sql.h"
#include "server/store.h"

namespace server {
namespace {

// One step of the schema, in each dialect. Steps are only ever appended: a database records the
// last step it took in schema_version, and a server applies the ones after it at start.
struct Migration {
  int version;
  const char* sqlite;
  const char* postgresql;
};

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
};

// Any number 64-bit wide, as the databases print them.
std::int64_t to_int(const std::optional<std::string>& cell) {
  std::int64_t value = 0;
  if (!cell) return 0;
  const auto r = std::from_chars(cell->data(), cell->data() + cell->size(), value);
  if (r.ec != std::errc()) throw StoreError("unexpected number in the database: " + *cell);
  return value;
}
double to_double(const std::optional<std::string>& cell) {
  if (!cell) return 0;
  try {
    return std::stod(*cell);
  } catch (const std::exception&) {
    throw StoreError("unexpected number in the database: " + *cell);
  }
}

// A number PostgreSQL's advisory lock is keyed by: any constant the servers agree on.
constexpr std::int64_t k_migration_lock = 0x7461706472696674;  // "tapdrift"

class SqlStore final : public Store {
 public:
  explicit SqlStore(std::unique_ptr<SqlPool> pool) : pool_(std::move(pool)) { migrate(); }

  Player create_player(const std::string& key_hash, const std::string& name) override {
    Player p{.name = name};
    pool_->with_connection([&](SqlConnection& c) {
      const SqlRows rows =
          c.query("INSERT INTO players (key_hash, name) VALUES ($1, $2) RETURNING id", {key_hash, name});
      p.id = to_int(rows.at(0).at(0));
    });
    return p;
  }

  std::optional<Player> player_by_key_hash(const std::string& key_hash) override {
    std::optional<Player> p;
    pool_->with_connection([&](SqlConnection& c) {
      const SqlRows rows = c.query("SELECT id, name FROM players WHERE key_hash = $1", {key_hash});
      if (!rows.empty()) p = Player{.id = to_int(rows[0][0]), .name = rows[0][1].value_or("")};
    });
    return p;
  }

  void rename_player(std::int64_t player_id, const std::string& name) override {
    pool_->with_connection([&](SqlConnection& c) {
      c.query("UPDATE players SET name = $1 WHERE id = $2", {name, player_id});
    });
  }

  std::optional<Player> player(std::int64_t player_id) override {
    std::optional<Player> p;
    pool_->with_connection([&](SqlConnection& c) {
      const SqlRows rows = c.query("SELECT id, name FROM players WHERE id = $1", {player_id});
      if (!rows.empty()) p = Player{.id = to_int(rows[0][0]), .name = rows[0][1].value_or("")};
    });
    return p;
  }

  bool remove_player(std::int64_t player_id) override {
    bool removed = false;
    pool_->with_connection([&](SqlConnection& c) {
      transaction(c, [&] {
        // Tickets and places refer to runs, runs to the player: the referring rows go first.
        c.query("DELETE FROM best WHERE player_id = $1", {player_id});
        c.query("DELETE FROM tickets WHERE player_id = $1", {player_id});
        c.query("DELETE FROM runs WHERE player_id = $1", {player_id});
        removed = !c.query("DELETE FROM players WHERE id = $1 RETURNING id", {player_id}).empty();
      });
    });
    return removed;
  }

  bool set_run_hidden(std::int64_t run_id, bool hidden) override {
    bool found = false;
    pool_->with_connection([&](SqlConnection& c) {
      transaction(c, [&] {
        const SqlRows rows = c.query("UPDATE runs SET hidden = $1 WHERE id = $2 RETURNING player_id, level",
                                     {std::int64_t{hidden ? 1 : 0}, run_id});
        if (rows.empty()) return;
        found = true;
        // The player's best of the level, from the runs that still count (the earlier on a tie).
        const SqlParam player = to_int(rows[0][0]), level = to_int(rows[0][1]);
        c.query("DELETE FROM best WHERE player_id = $1 AND level = $2", {player, level});
        c.query(
            "INSERT INTO best (player_id, level, score, run_id) SELECT player_id, level, score, id FROM runs"
            " WHERE player_id = $1 AND level = $2 AND ranked = 1 AND hidden = 0 AND outcome = 'finished'"
            " ORDER BY score DESC, id ASC LIMIT 1",
            {player, level});
      });
    });
    return found;
  }

  void ping() override {
    pool_->with_connection([](SqlConnection& c) { c.query("SELECT 1"); });
  }

  InsertedRun insert_run(std::int64_t player_id, const VerifiedRun& run) override {
    InsertedRun out;
    // Without an identity of its own a run is told apart by its bytes.
    const std::string identity = run.run_identity.empty() ? "bytes:" + run.replay_hash : run.run_identity;
    pool_->with_connection([&](SqlConnection& c) {
      transaction(c, [&] {
        // Two servers may store the same run at once: the unique hash and identity let exactly
        // one insert, and the other reads the winner's row.
        const SqlRows inserted = c.query(
            "INSERT INTO runs (player_id, replay_hash, replay, level, score, outcome, frames, game_time, sim_version,"
            " run_identity, ranked) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"
            " ON CONFLICT DO NOTHING RETURNING id",
            {player_id, run.replay_hash, Blob{run.replay}, std::int64_t{run.level}, std::int64_t{run.score},
             run.outcome, run.frames, run.game_time, std::int64_t{run.sim_version}, identity,
             std::int64_t{run.ranks_by_ticket ? 0 : 1}});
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
        out = {.id = to_int(inserted[0][0]), .player_id = player_id, .already_stored = false, .ranked = true};
        if (run.ranks_by_ticket) {
          // The ticket is used by this run alone, and only while it holds.
          const auto game_ms = static_cast<std::int64_t>(run.game_time * 1000.0);
          const SqlRows used =
              run.seed > static_cast<std::uint64_t>(INT64_MAX)
                  ? SqlRows{}
                  : c.query(
                        "UPDATE tickets SET run_id = $1 WHERE player_id = $2 AND seed = $3"
                        " AND run_id IS NULL AND expires_ms >= $4 AND issued_ms + $5 <= $4"
                        " RETURNING id",
                        {out.id, player_id, static_cast<std::int64_t>(run.seed), run.arrived_ms, game_ms});
          out.ranked = !used.empty();
          if (out.ranked) c.query("UPDATE runs SET ranked = 1 WHERE id = $1", {out.id});
        }
        if (!out.ranked || run.outcome != "finished") return;
        c.query(
            "INSERT INTO best (player_id, level, score, run_id) VALUES ($1, $2, $3, $4)"
            " ON CONFLICT (player_id, level) DO UPDATE SET score = excluded.score, run_id = excluded.run_id"
            " WHERE excluded.score > best.score",
            {player_id, std::int64_t{run.level}, std::int64_t{run.score}, out.id});
      });
    });
    return out;
  }

  std::optional<Ticket> issue_ticket(std::int64_t player_id, std::uint64_t seed, std::int64_t issued_ms,
                                     std::int64_t expires_ms, int max_open) override {
    if (seed > static_cast<std::uint64_t>(INT64_MAX)) throw StoreError("a ticket's seed must fit 63 bits");
    std::optional<Ticket> out;
    pool_->with_connection([&](SqlConnection& c) {
      transaction(c, [&] {
        const SqlRows open =
            c.query("SELECT COUNT(*) FROM tickets WHERE player_id = $1 AND run_id IS NULL AND expires_ms >= $2",
                    {player_id, issued_ms});
        if (to_int(open.at(0).at(0)) >= max_open) return;
        const SqlRows rows =
            c.query("INSERT INTO tickets (player_id, seed, issued_ms, expires_ms) VALUES ($1, $2, $3, $4) RETURNING id",
                    {player_id, static_cast<std::int64_t>(seed), issued_ms, expires_ms});
        out = Ticket{.id = to_int(rows.at(0).at(0)), .seed = seed, .issued_ms = issued_ms, .expires_ms = expires_ms};
      });
    });
    return out;
  }

  std::optional<StoredRun> run(std::int64_t run_id) override {
    std::optional<StoredRun> out;
    pool_->with_connection([&](SqlConnection& c) {
      const SqlRows rows = c.query(
          "SELECT r.id, r.player_id, p.name, r.replay_hash, r.replay, r.level, r.score, r.outcome, r.frames,"
          " r.game_time, r.sim_version, r.run_identity, r.ranked, r.hidden FROM runs r JOIN players p ON p.id = r.player_id "
          "WHERE r.id = $1",
          {run_id});
      if (rows.empty()) return;
      const SqlRow& r = rows[0];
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

  std::optional<InsertedRun> find_run(const std::string& replay_hash) override {
    std::optional<InsertedRun> out;
    pool_->with_connection([&](SqlConnection& c) {
      const SqlRows rows = c.query("SELECT id, player_id, ranked FROM runs WHERE replay_hash = $1", {replay_hash});
      if (!rows.empty())
        out = InsertedRun{.id = to_int(rows[0][0]),
                          .player_id = to_int(rows[0][1]),
                          .already_stored = true,
                          .ranked = to_int(rows[0][2]) != 0};
    });
    return out;
  }

  std::vector<BoardEntry> level_top(std::int32_t level, int limit) override {
    std::vector<BoardEntry> out;
    pool_->with_connection([&](SqlConnection& c) {
      const SqlRows rows = c.query(
          "SELECT b.player_id, p.name, b.score, b.run_id FROM best b JOIN players p ON p.id = b.player_id"
          " WHERE b.level = $1 ORDER BY b.score DESC, b.run_id ASC LIMIT $2",
          {std::int64_t{level}, std::int64_t{limit}});
      for (const SqlRow& r : rows)
        out.push_back({.place = static_cast<std::int64_t>(out.size()) + 1,
                       .player_id = to_int(r[0]),
                       .player_name = r[1].value_or(""),
                       .score = to_int(r[2]),
                       .run_id = to_int(r[3])});
    });
    return out;
  }

  std::vector<BoardEntry> overall_top(int limit) override {
    std::vector<BoardEntry> out;
    pool_->with_connection([&](SqlConnection& c) {
      const SqlRows rows = c.query(
          "SELECT b.player_id, p.name, SUM(b.score) AS total, COUNT(*) FROM best b"
          " JOIN players p ON p.id = b.player_id GROUP BY b.player_id, p.name"
          " ORDER BY total DESC, b.player_id ASC LIMIT $1",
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

  Standing standing(std::int64_t player_id) override {
    Standing out;
    pool_->with_connection([&](SqlConnection& c) {
      // Places follow the boards' order: score, then the earlier run (the lower player id overall).
      const SqlRows levels = c.query(
          "SELECT level, score, run_id, place FROM (SELECT player_id, level, score, run_id,"
          " ROW_NUMBER() OVER (PARTITION BY level ORDER BY score DESC, run_id ASC) AS place FROM best"
          " WHERE level IN (SELECT level FROM best WHERE player_id = $1)) ranked"
          " WHERE player_id = $1 ORDER BY level",
          {player_id});
      for (const SqlRow& r : levels)
        out.levels.push_back({.level = static_cast<std::int32_t>(to_int(r[0])),
                              .score = to_int(r[1]),
                              .run_id = to_int(r[2]),
                              .place = to_int(r[3])});
      const SqlRows total = c.query(
          "SELECT total, place FROM (SELECT player_id, SUM(score) AS total,"
          " ROW_NUMBER() OVER (ORDER BY SUM(score) DESC, player_id ASC) AS place FROM best GROUP BY player_id)"
          " ranked WHERE player_id = $1",
          {player_id});
      if (!total.empty()) {
        out.total = to_int(total[0][0]);
        out.place = to_int(total[0][1]);
      }
    });
    return out;
  }

  int schema_version() override {
    int version = 0;
    pool_->with_connection([&](SqlConnection& c) { version = read_version(c); });
    return version;
  }

 private:
  template <class Work>
  static void transaction(SqlConnection& c, Work&& work) {
    c.begin_write();
    try {
      work();
      c.commit();
    } catch (...) {
      c.rollback();
      throw;
    }
  }

  static int read_version(SqlConnection& c) {
    const SqlRows rows = c.query("SELECT MAX(version) FROM schema_version");
    return rows.empty() ? 0 : static_cast<int>(to_int(rows[0][0]));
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
            c.exec_script("SET LOCAL statement_timeout = 0");
            c.query("SELECT pg_advisory_xact_lock($1)", {k_migration_lock});
          }
          c.exec_script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
          const int current = read_version(c);
          if (current > k_migrations[std::size(k_migrations) - 1].version)
            throw StoreError("the database's schema (version " + std::to_string(current) +
                             ") is newer than this server knows; run a newer tapdrift serve");
          for (const Migration& m : k_migrations) {
            if (m.version <= current) continue;
            c.exec_script(pg ? m.postgresql : m.sqlite);
            c.query("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t{m.version}});
          }
      });
    });
  }

  std::unique_ptr<SqlPool> pool_;
};

}  // namespace

std::unique_ptr<Store> open_store(const std::string& db_url, const std::filesystem::path& data_dir) {
  return open_store(db_url, data_dir, PgTimeouts{});
}

std::unique_ptr<Store> open_store(const std::string& db_url, const std::filesystem::path& data_dir,
                                  const PgTimeouts& timeouts) {
  if (db_url.rfind("postgresql://", 0) == 0 || db_url.rfind("postgres://", 0) == 0)
    return std::make_unique<SqlStore>(open_postgresql(db_url, 8, timeouts));
  std::filesystem::path path;
  if (db_url.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec) throw StoreError("cannot make the data folder " + data_dir.string() + ": " + ec.message());
    path = data_dir / "leaderboard.sqlite";
  } else if (db_url.rfind("sqlite:", 0) == 0) {
    path = db_url.substr(7);
  } else {
    throw StoreError("--db takes postgresql://... or sqlite:PATH");
  }
  return std::make_unique<SqlStore>(open_sqlite(path.string()));
}

}  // namespace server
