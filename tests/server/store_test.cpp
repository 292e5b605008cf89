// The leaderboard's storage on SQLite and on a real PostgreSQL: boards built from verified runs,
// places, bytes stored once, names kept verbatim (parameters, never spliced), the schema's
// migrations at open, and two stores on one PostgreSQL database agreeing.
#include "server/store.h"

#include <gtest/gtest.h>

#include <thread>

#include "server/sql.h"
#include "each_database.h"
#include "test_processes.h"

using namespace server;
using server_test::PgCluster;
using server_test::TempDir;

namespace {

VerifiedRun make_run(const std::string& tag, int level, int score, const std::string& outcome = "finished") {
  return {.replay_hash = "hash-" + tag,
          .replay = std::string("TDRP\0bytes ", 11) + tag,
          .level = level,
          .score = score,
          .outcome = outcome,
          .frames = 600,
          .game_time = 10.5,
          .sim_version = 1};
}

// Each case runs on a fresh SQLite file and on a fresh PostgreSQL cluster.
class StoreTest : public server_test::OnEachDatabase {
 protected:
  StoreTest() : OnEachDatabase("store") {}
};

TEST_P(StoreTest, BoardsCountEachPlayersBestFinishedRun) {
  Store& s = *store_;
  const Player ann = s.create_player("key-ann", "Ann");
  const Player bob = s.create_player("key-bob", "Bob");
  const Player cy = s.create_player("key-cy", "Cy");
  ASSERT_EQ(s.player_by_key_hash("key-bob")->id, bob.id);
  EXPECT_FALSE(s.player_by_key_hash("key-nobody"));

  const InsertedRun ann1 = s.insert_run(ann.id, make_run("a1", 1, 30));
  s.insert_run(ann.id, make_run("a2", 1, 20));                           // worse: Ann's best stays 30
  s.insert_run(ann.id, make_run("a3", 2, 45));                           //
  s.insert_run(bob.id, make_run("b1", 1, 90, "lost"));                   // lost runs are stored but never ranked
  const InsertedRun bob2 = s.insert_run(bob.id, make_run("b2", 1, 30));  // ties Ann, later
  const InsertedRun cy1 = s.insert_run(cy.id, make_run("c1", 1, 50));
  s.insert_run(cy.id, make_run("c2", 1, 60));  // better: replaces Cy's best

  const auto level1 = s.level_top(1, 10);
  ASSERT_EQ(level1.size(), 3u);
  EXPECT_EQ(level1[0].player_name, "Cy");
  EXPECT_EQ(level1[0].score, 60);
  EXPECT_NE(level1[0].run_id, cy1.id);
  EXPECT_EQ(level1[1].player_name, "Ann");
  EXPECT_EQ(level1[1].run_id, ann1.id);
  EXPECT_EQ(level1[2].player_name, "Bob");
  EXPECT_EQ(level1[2].run_id, bob2.id);
  EXPECT_EQ(level1[2].place, 3);
  EXPECT_EQ(s.level_top(1, 1).size(), 1u);
  EXPECT_TRUE(s.level_top(7, 10).empty());

  const auto overall = s.overall_top(10);
  ASSERT_EQ(overall.size(), 3u);
  EXPECT_EQ(overall[0].player_name, "Ann");  // 30 + 45
  EXPECT_EQ(overall[0].score, 75);
  EXPECT_EQ(overall[0].levels, 2);
  EXPECT_EQ(overall[1].player_name, "Cy");
  EXPECT_EQ(overall[2].player_name, "Bob");

  const Standing ann_standing = s.standing(ann.id);
  EXPECT_EQ(ann_standing.total, 75);
  EXPECT_EQ(ann_standing.place, 1);
  ASSERT_EQ(ann_standing.levels.size(), 2u);
  EXPECT_EQ(ann_standing.levels[0].level, 1);
  EXPECT_EQ(ann_standing.levels[0].place, 2);
  EXPECT_EQ(ann_standing.levels[1].level, 2);
  EXPECT_EQ(ann_standing.levels[1].place, 1);
  const Standing newcomer = s.standing(s.create_player("key-new", "New").id);
  EXPECT_EQ(newcomer.place, 0);
  EXPECT_TRUE(newcomer.levels.empty());
}

TEST_P(StoreTest, BytesAreStoredOnceAndComeBackWhole) {
  Store& s = *store_;
  const Player ann = s.create_player("key-ann", "Ann");
  const Player bob = s.create_player("key-bob", "Bob");
  const InsertedRun first = s.insert_run(ann.id, make_run("same", 3, 12));
  EXPECT_FALSE(first.already_stored);
  // The same bytes from anyone: the run that holds them, nothing new, the board unchanged.
  const InsertedRun again = s.insert_run(bob.id, make_run("same", 3, 99));
  EXPECT_TRUE(again.already_stored);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.player_id, ann.id);
  EXPECT_EQ(s.find_run("hash-same")->id, first.id);
  EXPECT_FALSE(s.find_run("hash-other"));
  ASSERT_EQ(s.level_top(3, 10).size(), 1u);
  EXPECT_EQ(s.level_top(3, 10)[0].score, 12);

  const auto stored = s.run(first.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->run.replay, make_run("same", 3, 12).replay);  // a zero byte inside survives
  EXPECT_EQ(stored->player_name, "Ann");
  EXPECT_EQ(stored->run.outcome, "finished");
  EXPECT_EQ(stored->run.game_time, 10.5);
  EXPECT_FALSE(s.run(first.id + 1000));
}

TEST_P(StoreTest, NamesAreDataNeverStatements) {
  Store& s = *store_;
  const std::string hostile = "x'); DROP TABLE players; --";
  const Player p = s.create_player("key-'\"", hostile);
  s.rename_player(p.id, "Robert'); DELETE FROM runs; --");
  s.insert_run(p.id, make_run("r", 1, 5));
  EXPECT_EQ(s.player_by_key_hash("key-'\"")->name, "Robert'); DELETE FROM runs; --");
  EXPECT_EQ(s.level_top(1, 10).size(), 1u);
}

TEST_P(StoreTest, MigrationsRunOnceAndAReopenedStoreKeepsItsRows) {
  const Player p = store_->create_player("key-ann", "Ann");
  store_->insert_run(p.id, make_run("a", 1, 5));
  EXPECT_EQ(store_->schema_version(), 4);
  store_.reset();
  auto reopened = open_store(url_, dir_.path);
  EXPECT_EQ(reopened->schema_version(), 4);
  EXPECT_EQ(reopened->level_top(1, 10).size(), 1u);
}

// A run told apart by what it computes from: the same identity in other bytes is the stored run,
// whoever sends it.
TEST_P(StoreTest, ARunsIdentityIsStoredOnce) {
  const Player ann = store_->create_player("key-ann", "Ann"), bob = store_->create_player("key-bob", "Bob");
  VerifiedRun run = make_run("a", 1, 30);
  run.run_identity = "identity-1";
  const InsertedRun first = store_->insert_run(ann.id, run);
  run.replay_hash = "hash-other-bytes";
  const InsertedRun copy = store_->insert_run(bob.id, run);
  EXPECT_TRUE(copy.already_stored);
  EXPECT_EQ(copy.id, first.id);
  EXPECT_EQ(copy.player_id, ann.id);
  EXPECT_FALSE(store_->find_run("hash-other-bytes"));
  EXPECT_EQ(store_->run(first.id)->run.run_identity, "identity-1");
}

// A run ranks only on an unused, unexpired ticket of its own player, issued at least its game time
// (10.5 s) before it arrived; a run that does not rank is kept all the same.
TEST_P(StoreTest, ARunRanksOnlyOnATicketOfItsOwnThatHolds) {
  const Player ann = store_->create_player("key-ann", "Ann"), bob = store_->create_player("key-bob", "Bob");
  const std::int64_t t0 = 1'800'000'000'000;
  ASSERT_TRUE(store_->issue_ticket(ann.id, 5'000'000'001, t0, t0 + 60'000, 8));
  ASSERT_TRUE(store_->issue_ticket(bob.id, 5'000'000'002, t0, t0 + 60'000, 8));
  struct Case {
    const char* what;
    std::uint64_t seed;
    std::int64_t arrived_ms;
    bool ranked;
  };
  const Case cases[] = {
      {"no ticket has the seed", 77, t0 + 20'000, false},
      {"another player's ticket", 5'000'000'002, t0 + 20'000, false},
      {"sooner than its game time", 5'000'000'001, t0 + 10'000, false},
      {"after the ticket expired", 5'000'000'001, t0 + 60'001, false},
      {"on time", 5'000'000'001, t0 + 10'500, true},
      {"the ticket used already", 5'000'000'001, t0 + 30'000, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    VerifiedRun run = make_run("t" + std::to_string(n), 1, 10 * n);
    run.ranks_by_ticket = true;
    run.seed = c.seed;
    run.arrived_ms = c.arrived_ms;
    const InsertedRun stored = store_->insert_run(ann.id, run);
    EXPECT_FALSE(stored.already_stored) << c.what;
    EXPECT_EQ(stored.ranked, c.ranked) << c.what;
    EXPECT_EQ(store_->run(stored.id)->run.ranked, c.ranked) << c.what;
  }
  const auto board = store_->level_top(1, 10);
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].score, 50);

  // At most `max_open` unused, unexpired tickets at once; an expired one no longer counts.
  EXPECT_TRUE(store_->issue_ticket(bob.id, 5'000'000'003, t0, t0 + 60'000, 2));
  EXPECT_FALSE(store_->issue_ticket(bob.id, 5'000'000'004, t0, t0 + 60'000, 2));
  EXPECT_TRUE(store_->issue_ticket(bob.id, 5'000'000'004, t0 + 60'001, t0 + 120'000, 2));
}

TEST_P(StoreTest, AHiddenRunRanksNowhereAndARemovedPlayerTakesTheirRuns) {
  Store& s = *store_;
  const Player ann = s.create_player("key-ann", "Ann");
  const Player bob = s.create_player("key-bob", "Bob");
  const InsertedRun best = s.insert_run(ann.id, make_run("a1", 1, 50));
  const InsertedRun second = s.insert_run(ann.id, make_run("a2", 1, 30));
  s.insert_run(ann.id, make_run("a3", 1, 30));  // a tie: the earlier run stands
  s.insert_run(bob.id, make_run("b1", 1, 40));

  // Hidden, Ann's best gives way to her best run still shown, and she falls below Bob.
  ASSERT_TRUE(s.set_run_hidden(best.id, true));
  EXPECT_TRUE(s.run(best.id)->run.hidden);
  auto board = s.level_top(1, 10);
  ASSERT_EQ(board.size(), 2u);
  EXPECT_EQ(board[0].player_id, bob.id);
  EXPECT_EQ(board[1].run_id, second.id);
  EXPECT_EQ(s.standing(ann.id).total, 30);
  // Every run of hers hidden: she is on no board.
  for (const InsertedRun& r : {second, *s.find_run("hash-a3")}) s.set_run_hidden(r.id, true);
  EXPECT_EQ(s.level_top(1, 10).size(), 1u);
  EXPECT_EQ(s.overall_top(10).size(), 1u);
  EXPECT_EQ(s.standing(ann.id).place, 0);
  ASSERT_TRUE(s.set_run_hidden(best.id, false));
  EXPECT_EQ(s.level_top(1, 10)[0].run_id, best.id);
  EXPECT_FALSE(s.set_run_hidden(999999, true));

  // Removed with her runs (a ticket of hers too); Bob and his run stay.
  s.issue_ticket(ann.id, 7, 0, 1000, 3);
  ASSERT_TRUE(s.remove_player(ann.id));
  EXPECT_FALSE(s.player_by_key_hash("key-ann"));
  EXPECT_FALSE(s.run(best.id));
  EXPECT_FALSE(s.find_run("hash-a2"));
  ASSERT_EQ(s.level_top(1, 10).size(), 1u);
  EXPECT_EQ(s.level_top(1, 10)[0].player_id, bob.id);
  EXPECT_FALSE(s.remove_player(ann.id));
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

// Two servers starting at once on one PostgreSQL database: the advisory lock lets one migrate
// while the other waits, and runs stored through either are on both boards at once.
TEST(StoreOnSharedPostgresql, TwoStoresStartTogetherAndAgree) {
  if (!PgCluster::available()) GTEST_SKIP() << "Debian's postgresql is not installed (scripts/deps.sh)";
  PgCluster pg;
  TempDir dir("shared");
  std::unique_ptr<Store> a, b;
  std::thread ta([&] { a = open_store(pg.url(), dir.path); });
  std::thread tb([&] { b = open_store(pg.url(), dir.path); });
  ta.join();
  tb.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->schema_version(), 4);

  const Player ann = a->create_player("key-ann", "Ann");
  const Player bob = b->create_player("key-bob", "Bob");
  // The same bytes raced through both: exactly one row.
  std::vector<std::thread> racers;
  std::vector<InsertedRun> results(8);
  for (int i = 0; i < 8; ++i)
    racers.emplace_back(
        [&, i] { results[i] = (i % 2 ? *a : *b).insert_run(i % 2 ? ann.id : bob.id, make_run("race", 1, 40)); });
  for (auto& t : racers) t.join();
  int fresh = 0;
  for (const auto& r : results) {
    fresh += !r.already_stored;
    EXPECT_EQ(r.id, results[0].id);
  }
  EXPECT_EQ(fresh, 1);
  a->insert_run(ann.id, make_run("a2", 1, 70));
  const auto via_a = a->level_top(1, 10), via_b = b->level_top(1, 10);
  ASSERT_EQ(via_a.size(), via_b.size());
  for (std::size_t i = 0; i < via_a.size(); ++i) {
    EXPECT_EQ(via_a[i].run_id, via_b[i].run_id);
    EXPECT_EQ(via_a[i].score, via_b[i].score);
  }
}

// A database made by the first version of the server keeps its players, runs and boards when a
// newer server opens it, and takes runs told apart by identity from then on.
TEST(StoreMigration, AFirstVersionDatabaseKeepsItsRows) {
  TempDir dir("migrate");
  const std::string path = (dir.path / "old.sqlite").string();
  open_sqlite(path)->with_connection([](SqlConnection& c) {
    c.exec_script(R"(CREATE TABLE schema_version (version INTEGER NOT NULL);
        INSERT INTO schema_version (version) VALUES (1);
        CREATE TABLE players (id INTEGER PRIMARY KEY AUTOINCREMENT, key_hash TEXT NOT NULL UNIQUE, name TEXT NOT NULL);
        CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, player_id INTEGER NOT NULL REFERENCES players(id),
          replay_hash TEXT NOT NULL UNIQUE, replay BLOB NOT NULL, level INTEGER NOT NULL, score INTEGER NOT NULL,
          outcome TEXT NOT NULL, frames INTEGER NOT NULL, game_time REAL NOT NULL, sim_version INTEGER NOT NULL,
          created_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')));
        CREATE TABLE best (player_id INTEGER NOT NULL REFERENCES players(id), level INTEGER NOT NULL,
          score INTEGER NOT NULL, run_id INTEGER NOT NULL REFERENCES runs(id), PRIMARY KEY (player_id, level));
        CREATE INDEX best_by_level ON best (level, score DESC, run_id);
        INSERT INTO players (key_hash, name) VALUES ('key-old', 'Old');
        INSERT INTO runs (player_id, replay_hash, replay, level, score, outcome, frames, game_time, sim_version)
          VALUES (1, 'hash-old', 'bytes', 1, 40, 'finished', 600, 10.5, 2);
        INSERT INTO best (player_id, level, score, run_id) VALUES (1, 1, 40, 1);)");
  });
  auto store = open_store("sqlite:" + path, dir.path);
  EXPECT_EQ(store->schema_version(), 4);
  ASSERT_EQ(store->level_top(1, 10).size(), 1u);
  EXPECT_EQ(store->level_top(1, 10)[0].player_name, "Old");
  EXPECT_TRUE(store->run(1)->run.ranked);
  const Player p = *store->player_by_key_hash("key-old");
  EXPECT_TRUE(store->insert_run(p.id, make_run("old", 1, 40)).already_stored);  // the same bytes
  VerifiedRun a = make_run("n1", 1, 50), b = make_run("n2", 1, 50);
  a.run_identity = b.run_identity = "same";
  EXPECT_FALSE(store->insert_run(p.id, a).already_stored);
  EXPECT_TRUE(store->insert_run(p.id, b).already_stored);
}

}  // namespace
