// Token buckets kept in PostgreSQL, shared by every server on the database.
//
// A bucket is one row: the moment, in milliseconds of the database's clock, at which it will be
// full again (`full_at`). A row whose moment has passed, and a missing row, are both a full
// bucket. With `spacing` the milliseconds one token takes to come back and `slack` what the
// burst adds, (burst - 1) * spacing, a bucket has a token left when full_at - now <= slack, and
// taking it moves full_at to max(full_at, now) + spacing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "server/rate_limiter.h"
#include "server/sql.h"
#include "server/store.h"

namespace server {
namespace {

// Servers starting together make the table once: CREATE ... IF NOT EXISTS alone may still
// collide in PostgreSQL's catalog.
constexpr std::int64_t k_table_lock = 0x7461706472617465;  // "tapdrate"

constexpr const char* k_create_table =
    "CREATE UNLOGGED TABLE IF NOT EXISTS rate_buckets (name TEXT PRIMARY KEY, full_at DOUBLE PRECISION NOT NULL)";

// One check, for `count` buckets given as (name, spacing, slack) from $1 on. It locks the rows it
// finds in the order of their names (two checks never wait on each other in a circle), reads them
// as they are after any check that committed meanwhile, and moves every one of them only when
// each has a token left. A bucket with no row yet is made full, nothing is taken, and the answer
// says so (`complete` false): the caller asks again, and the second time finds every row locked
// by the same rule. A statement never sees the rows it makes itself, so none is made and taken
// from by the same one.
std::string check_statement(std::size_t count) {
  std::string values;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(3 * i + 1), s = std::to_string(3 * i + 2), b = std::to_string(3 * i + 3);
    values += (i ? ", ($" : "($") + n + "::text, $" + s + "::float8, $" + b + "::float8)";
  }
  return "WITH wanted (name, spacing, slack) AS (VALUES " + values +
         "),"
         " clock (now) AS (SELECT (extract(epoch FROM clock_timestamp()) * 1000)::float8),"
         " held AS (SELECT b.name, b.full_at FROM rate_buckets b JOIN wanted w ON w.name = b.name"
         "          ORDER BY b.name FOR UPDATE OF b),"
         " verdict (complete, allowed) AS (SELECT"
         "   (SELECT count(*) FROM held) = (SELECT count(*) FROM wanted),"
         "   (SELECT coalesce(bool_and(h.full_at - c.now <= w.slack), true)"
         "      FROM held h JOIN wanted w ON w.name = h.name CROSS JOIN clock c)),"
         " seeded AS (INSERT INTO rate_buckets (name, full_at)"
         "   SELECT w.name, 0 FROM wanted w CROSS JOIN verdict v WHERE NOT v.complete ORDER BY w.name"
         "   ON CONFLICT (name) DO NOTHING),"
         " taken AS (UPDATE rate_buckets b SET full_at = greatest(b.full_at, c.now) + w.spacing"
         "   FROM wanted w CROSS JOIN verdict v CROSS JOIN clock c"
         "   WHERE b.name = w.name AND v.complete AND v.allowed)"
         " SELECT complete, allowed FROM verdict";
}

// Buckets full for a minute or more say nothing a missing row would not.
constexpr const char* k_forget_full =
    "DELETE FROM rate_buckets WHERE full_at < (extract(epoch FROM clock_timestamp()) * 1000)::float8 - 60000";

class PgRateLimiter final : public RateLimiter {
 public:
  explicit PgRateLimiter(std::unique_ptr<SqlPool> pool) : pool_(std::move(pool)) {
    pool_->with_connection([](SqlConnection& c) {
      c.begin_write();
      try {
        c.query("SELECT pg_advisory_xact_lock($1)", {k_table_lock});
        c.query(k_create_table);
        c.commit();
      } catch (...) {
        c.rollback();
        throw;
      }
    });
  }

  bool allow_all(RateBuckets buckets) override {
    std::vector<SqlParam> params;
    for (const auto& [limit, who] : buckets) {
      // A rate of nothing is a token that never comes back.
      const double per_minute = std::max(limit->per_minute, 1e-9);
      const double spacing = std::min(60000.0 / per_minute, 1e15);
      params.emplace_back(limit->name + '\x1f' + who);
      params.emplace_back(spacing);
      params.emplace_back(std::max(0.0, limit->burst - 1.0) * spacing);
    }
    const std::string sql = check_statement(buckets.size());
    forget_full_now_and_then();
    for (int attempt = 0; attempt < 3; ++attempt) {
      SqlRows rows;
      pool_->with_connection([&](SqlConnection& c) { rows = c.query(sql, params); });
      if (rows.size() != 1 || rows[0].size() != 2) throw StoreError("the rate limit's check answered no verdict");
      if (rows[0][0] == "t") return rows[0][1] == "t";
    }
    // Each attempt made the rows it missed; only buckets forgotten between two attempts lack one.
    throw StoreError("the rate limit's buckets vanished three times in a row");
  }

 private:
  void forget_full_now_and_then() {
    const auto now = std::chrono::steady_clock::now();
    {
      const std::lock_guard lock(mutex_);
      if (now < next_forget_) return;
      next_forget_ = now + std::chrono::minutes(1);
    }
    pool_->with_connection([](SqlConnection& c) { c.query(k_forget_full); });
  }

  std::unique_ptr<SqlPool> pool_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point next_forget_{};
};

}  // namespace

std::unique_ptr<RateLimiter> open_postgresql_rate_limiter(std::unique_ptr<SqlPool> pool) {
  return std::make_unique<PgRateLimiter>(std::move(pool));
}

}  // namespace server
