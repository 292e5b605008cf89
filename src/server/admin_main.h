// `tapdrift admin`: an operator's changes to the leaderboard, on the database `tapdrift serve`
// uses (the same --db URL, or the SQLite file of the same --data-dir).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace server {

struct AdminOptions {
  std::string data_dir;  // empty: the user's data folder
  std::string db;        // empty: SQLite in the data folder; sqlite:PATH or postgresql://...
  // hide-run and restore-run take a run's id; rename-player and remove-player a player's.
  std::string action;
  std::int64_t id = 0;
  std::string name;  // rename-player's new name
};

// Says what it did on `out`, or why it could not on `err`. Returns the process's exit status:
// 0 done, 1 no such run or player or the database failed, 2 a name the rules refuse.
int admin_main(const AdminOptions& options, std::ostream& out, std::ostream& err);

}  // namespace server
