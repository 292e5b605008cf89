// The kept standings against a plain recomputation from the runs, on SQLite and on a real
// PostgreSQL: every board in full and every player's places, after runs with many ties, runs
// that do not rank, better runs replacing worse ones, hidden and restored runs, removed players,
// and after the migration that builds the standings in a database of the second schema version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/sql.h"
#include "server/store.h"
#include "each_database.h"
#include "test_processes.h"

using namespace server;
using server_test::PgCluster;
using server_test::TempDir;

namespace {

// What the store was told, and the boards recomputed from it the simplest way.
struct Model {
  struct Run {
    std::int64_t id, player;
    int level, score;
    bool counts;  // finished and ranked
    bool hidden = false;
  };
  std::map<std::int64_t, std::string> players;
  std::vector<Run> runs;

  // Each player's best of the level: the higher score, the earlier run on a tie.
  std::map<std::int64_t, const Run*> best_of(int level) const {
    std::map<std::int64_t, const Run*> best;
    for (const Run& r : runs) {
      if (r.level != level || !r.counts || r.hidden || !players.contains(r.player)) continue;
      const Run*& b = best[r.player];
      if (!b || r.score > b->score) b = &r;
    }
    return best;
  }
  std::vector<BoardEntry> level_board(int level) const {
    std::vector<BoardEntry> rows;
    for (const auto& [player, r] : best_of(level))
      rows.push_back({.player_id = player, .player_name = players.at(player), .score = r->score, .run_id = r->id});
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.score != b.score ? a.score > b.score : a.run_id < b.run_id;
    });
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].place = static_cast<std::int64_t>(i) + 1;
    return rows;
  }
  std::vector<BoardEntry> overall_board(int levels) const {
    std::map<std::int64_t, BoardEntry> totals;
    for (int level = 1; level <= levels; ++level)
      for (const auto& [player, r] : best_of(level)) {
        BoardEntry& e = totals[player];
        e.player_id = player;
        e.player_name = players.at(player);
        e.score += r->score;
        ++e.levels;
      }
    std::vector<BoardEntry> rows;
    for (const auto& [player, e] : totals) rows.push_back(e);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.score != b.score ? a.score > b.score : a.player_id < b.player_id;
    });
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].place = static_cast<std::int64_t>(i) + 1;
    return rows;
  }
};

constexpr int k_levels = 3;

// A small generator of its own, so the fixture is the same on every host.
struct Lcg {
  std::uint64_t state;
  int next(int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
  }
};

void expect_boards_match(Store& s, const Model& m, const std::string& when) {
  SCOPED_TRACE(when);
  auto same = [](const std::vector<BoardEntry>& got, const std::vector<BoardEntry>& want, bool level) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i));
      EXPECT_EQ(got[i].place, want[i].place);
      EXPECT_EQ(got[i].player_id, want[i].player_id);
      EXPECT_EQ(got[i].player_name, want[i].player_name);
      EXPECT_EQ(got[i].score, want[i].score);
      EXPECT_EQ(level ? got[i].run_id : got[i].levels, level ? want[i].run_id : want[i].levels);
    }
  };
  for (int level = 1; level <= k_levels; ++level) same(s.level_top(level, 1000), m.level_board(level), true);
  const auto overall = m.overall_board(k_levels);
  same(s.overall_top(1000), overall, false);
  same(s.overall_top(3), {overall.begin(), overall.begin() + std::min<std::size_t>(3, overall.size())}, false);

  for (const auto& [player, name] : m.players) {
    SCOPED_TRACE("player " + name);
    const Standing st = s.standing(player);
    std::vector<LevelStanding> want;
    for (int level = 1; level <= k_levels; ++level)
      for (const BoardEntry& e : m.level_board(level))
        if (e.player_id == player)
          want.push_back({.level = level, .score = e.score, .run_id = e.run_id, .place = e.place});
    ASSERT_EQ(st.levels.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(st.levels[i].level, want[i].level);
      EXPECT_EQ(st.levels[i].score, want[i].score);
      EXPECT_EQ(st.levels[i].run_id, want[i].run_id);
      EXPECT_EQ(st.levels[i].place, want[i].place);
    }
    const auto row = std::find_if(overall.begin(), overall.end(), [&](const auto& e) { return e.player_id == player; });
    EXPECT_EQ(st.place, row == overall.end() ? 0 : row->place);
    EXPECT_EQ(st.total, row == overall.end() ? 0 : row->score);
  }
}

// Runs from a few scores, so that most places are shared with someone; some lost, some played
// on no ticket (stored, never ranked).
void add_runs(Store& s, Model& m, Lcg& rng, int count, const std::string& tag) {
  std::vector<std::int64_t> ids;
  for (const auto& [id, name] : m.players) ids.push_back(id);
  static constexpr int k_scores[] = {10, 20, 20, 30, 30, 30, 45};
  for (int i = 0; i < count; ++i) {
    const std::int64_t player = ids[static_cast<std::size_t>(rng.next(static_cast<int>(ids.size())))];
    const int level = 1 + rng.next(k_levels), score = k_scores[rng.next(7)];
    const bool lost = rng.next(6) == 0, no_ticket = rng.next(10) == 0;
    const std::string name = tag + std::to_string(i);
    VerifiedRun run{.replay_hash = "hash-" + name,
                    .replay = "bytes " + name,
                    .level = level,
                    .score = score,
                    .outcome = lost ? "lost" : "finished",
                    .frames = 600,
                    .game_time = 10,
                    .sim_version = 1,
                    .ranks_by_ticket = no_ticket,
                    .seed = 12345};
    const InsertedRun stored = s.insert_run(player, run);
    ASSERT_FALSE(stored.already_stored);
    m.runs.push_back({stored.id, player, level, score, !lost && !no_ticket});
  }
}

class StandingsTest : public server_test::OnEachDatabase {
 protected:
  StandingsTest() : OnEachDatabase("standings") {}
  void add_players(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "P" + std::to_string(made_++);
      model_.players[store_->create_player("key-" + name, name).id] = name;
    }
  }
  std::unique_ptr<SqlPool> raw_pool() const { return pg_ ? open_postgresql(url_, 1) : open_sqlite(url_.substr(7)); }

  Model model_;
  Lcg rng_{42};
  int made_ = 0;
};

TEST_P(StandingsTest, PlacesAndPagesAgreeWithARecomputation) {
  Store& s = *store_;
  add_players(14);
  add_runs(s, model_, rng_, 150, "a");
  expect_boards_match(s, model_, "after the first runs");

  // Hide a player's best of each level, and one ordinary run; then show one best again.
  std::vector<std::int64_t> hidden;
  for (int level = 1; level <= k_levels; ++level) hidden.push_back(model_.level_board(level).front().run_id);
  hidden.push_back(model_.runs[5].id);
  for (const std::int64_t id : hidden) {
    ASSERT_TRUE(s.set_run_hidden(id, true));
    for (auto& r : model_.runs) r.hidden = r.hidden || r.id == id;
  }
  expect_boards_match(s, model_, "after hiding bests");
  ASSERT_TRUE(s.set_run_hidden(hidden[1], false));
  for (auto& r : model_.runs) r.hidden = r.hidden && r.id != hidden[1];
  expect_boards_match(s, model_, "after showing one again");

  // Remove the leader overall and two more; then more runs, with better ones among them.
  const std::int64_t removed[] = {model_.overall_board(k_levels).front().player_id, model_.players.begin()->first,
                                  std::prev(model_.players.end())->first};
  for (const std::int64_t id : removed) {
    if (!model_.players.contains(id)) continue;
    ASSERT_TRUE(s.remove_player(id));
    model_.players.erase(id);
  }
  expect_boards_match(s, model_, "after removing players");

  // Every change a board shows moves the boards' version (a cached board is then made again).
  std::int64_t version = s.boards_version();
  const auto moved = [&] {
    const std::int64_t now = s.boards_version();
    const bool changed = now != version;
    version = now;
    return changed;
  };
  const std::int64_t renamed = model_.level_board(1).front().player_id;
  s.rename_player(renamed, "Renamed");
  model_.players[renamed] = "Renamed";
  EXPECT_TRUE(moved());
  const std::int64_t leader = model_.level_board(2).front().run_id;
  s.set_run_hidden(leader, true);
  for (auto& r : model_.runs) r.hidden = r.hidden || r.id == leader;
  EXPECT_TRUE(moved());
  s.issue_ticket(renamed, 99, 0, 1000, 3);
  EXPECT_FALSE(moved());
  expect_boards_match(s, model_, "after a rename and another hidden best");
  add_players(2);
  add_runs(s, model_, rng_, 60, "b");
  expect_boards_match(s, model_, "after more runs");
}

// A database of the second schema version (before hidden runs and kept standings) takes the
// migrations: its boards and places are rebuilt from its runs, and new runs rank among them.
TEST_P(StandingsTest, AVersionTwoDatabaseGetsItsStandingsFromItsRuns) {
  add_players(10);
  add_runs(*store_, model_, rng_, 80, "a");
  store_.reset();
  raw_pool()->with_connection([](SqlConnection& c) {
    // Back to the second version as it was: its best rows, none of what came after.
    c.exec_script(R"(DROP TABLE rank_counts;
        DROP TABLE board_changes;
        DROP TABLE totals;
        DROP INDEX best_by_place;
        ALTER TABLE best DROP COLUMN rank_key;
        CREATE INDEX best_by_level ON best (level, score DESC, run_id);
        DROP INDEX runs_by_player;
        ALTER TABLE runs DROP COLUMN hidden;
        DELETE FROM schema_version WHERE version > 2;)");
  });
  store_ = open_store(url_, dir_.path);
  EXPECT_EQ(store_->schema_version(), 4);
  expect_boards_match(*store_, model_, "after the migration");
  add_players(2);
  add_runs(*store_, model_, rng_, 40, "b");
  expect_boards_match(*store_, model_, "after new runs");
}

INSTANTIATE_TEST_SUITE_P(Backends, StandingsTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
