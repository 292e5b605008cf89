// The rank tree's counts: how a key splits into buckets, and the SQL that reads and writes them.
#include "server/rank_tree.h"

#include <algorithm>

#include "server/store.h"

namespace server {
namespace {

constexpr int k_tiers = 15;
constexpr int k_digit_bits = 4;
constexpr std::int64_t k_max_score = 0x7fffffff;

std::string param(std::vector<SqlParam>& params, SqlParam value) {
  params.push_back(std::move(value));
  return "$" + std::to_string(params.size());
}

static_assert(~((std::int64_t{1} << k_digit_bits) - 1) == -16, "the SQL below masks a digit with -16");

}  // namespace

std::int64_t rank_key(std::int64_t score, std::int64_t tie_break) {
  if (tie_break < 0 || tie_break > 0xffffffffLL)
    throw StoreError("a board's tie-break id " + std::to_string(tie_break) + " does not fit 32 bits");
  return (k_max_score - std::clamp<std::int64_t>(score, 0, k_max_score)) * (std::int64_t{1} << 32) + tie_break;
}

void RankChanges::change(std::int32_t board, std::int64_t key, std::int64_t by) {
  for (int tier = 1; tier <= k_tiers; ++tier) {
    auto& n = deltas_[{board, tier, key >> (k_digit_bits * tier)}];
    n += by;
  }
}

void RankChanges::apply(SqlConnection& c) {
  // A row that moved within a bucket leaves its count as it was.
  std::erase_if(deltas_, [](const auto& d) { return d.second == 0; });
  constexpr std::size_t k_rows_per_statement = 200;
  auto it = deltas_.begin();
  while (it != deltas_.end()) {
    std::string sql = "INSERT INTO rank_counts (board, tier, bucket, n) VALUES ";
    std::vector<SqlParam> params;
    for (std::size_t rows = 0; rows < k_rows_per_statement && it != deltas_.end(); ++rows, ++it) {
      const auto& [board, tier, bucket] = it->first;
      if (rows > 0) sql += ", ";
      // The tier is our own constant; the rest are bound.
      sql += "(" + param(params, std::int64_t{board}) + ", " + std::to_string(tier) + ", " + param(params, bucket) +
             ", " + param(params, it->second) + ")";
    }
    sql += " ON CONFLICT (board, tier, bucket) DO UPDATE SET n = rank_counts.n + excluded.n";
    c.query(sql, params);
  }
  deltas_.clear();
}

std::string rows_above_sql(bool overall, const std::string& board, const std::string& key) {
  // -16 is every bit but a digit's: `x & -16` is the first key (or bucket) under x's parent.
  std::string sql = "((SELECT COUNT(*) FROM ";
  sql += overall ? std::string("totals AS a WHERE ") : "best AS a WHERE a.level = " + board + " AND ";
  sql += "a.rank_key >= (" + key + " & -16) AND a.rank_key < " + key + ")";
  for (int tier = 1; tier <= k_tiers; ++tier) {
    const std::string bucket = "(" + key + " >> " + std::to_string(k_digit_bits * tier) + ")";
    sql += " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE board = " + board +
           " AND tier = " + std::to_string(tier) + " AND bucket >= (" + bucket + " & -16) AND bucket < " + bucket + ")";
  }
  return sql + ")";
}

}  // namespace server
