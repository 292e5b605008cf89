// Places on a board without a pass over the board: every row of a board has a rank key (smaller
// ranks higher), and `rank_counts` keeps, for each tier t from 1 to 15, how many of the board's
// rows have each value of `key >> 4t`. The rows ranked above a key are the rows of its own
// 16-key bucket below it (read from the board's index) plus, at each tier, the counts of the
// buckets that share the key's parent bucket and come before it: at most 15 counts a tier, 240
// in all, whatever the size of the board. A row added or removed changes one count per tier.
//
// Keys pack a score in the high 31 bits (inverted: the higher score ranks first) and the row's
// tie-break in the low 32 (the earlier run on a level, the lower player id overall). A score is
// counted as 0 to 2^31 - 1; beyond that, scores tie on their tie-break.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "server/sql.h"

namespace server {

// The board of every level is numbered by its level; the overall board is this.
constexpr std::int32_t k_overall_board = -1;

// The key of a row of `score` broken by `tie_break` (a run id or a player id); throws StoreError
// when the tie-break needs more than 32 bits.
std::int64_t rank_key(std::int64_t score, std::int64_t tie_break);

// The changes of one transaction to the counts, applied together at its end in one order
// (board, tier, bucket), so that two transactions on PostgreSQL lock the rows they share in the
// same order.
class RankChanges {
 public:
  void add(std::int32_t board, std::int64_t key) { change(board, key, +1); }
  void remove(std::int32_t board, std::int64_t key) { change(board, key, -1); }
  // Writes the counts; inside the caller's write transaction.
  void apply(SqlConnection& c);

 private:
  void change(std::int32_t board, std::int64_t key, std::int64_t by);
  std::map<std::tuple<std::int32_t, int, std::int64_t>, std::int64_t> deltas_;
};

// A scalar SQL expression that counts the rows ranked above the row whose board and key are the
// SQL expressions `board` and `key` (columns of the statement it goes in, never a client's text):
// on the overall board when `overall`, else on the level board numbered `board`.
std::string rows_above_sql(bool overall, const std::string& board, const std::string& key);

}  // namespace server
