// The narrow seam between the leaderboard's queries and a database library: statements with
// numbered parameters ($1, $2, ...) bound as values, never spliced into the text, and rows of
// cells read back as bytes. SQLite (sqlite_connection.cpp) and PostgreSQL (pg_connection.cpp)
// implement it, so the store's queries are written once (sql_store.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server {

enum class Dialect { sqlite, postgresql };

// A bound parameter. Blob is bytes that may hold zeros (a replay).
struct Blob {
  std::string bytes;
};
using SqlParam = std::variant<std::int64_t, double, std::string, Blob>;

// A cell: empty for NULL, else the value's text (numbers in decimal) or a blob's bytes.
using SqlRow = std::vector<std::optional<std::string>>;
using SqlRows = std::vector<SqlRow>;

// One open connection, used by one thread at a time. Every failure throws StoreError.
class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  virtual Dialect dialect() const = 0;
  // Runs one statement; the rows it returns, if any.
  virtual SqlRows query(std::string_view sql, const std::vector<SqlParam>& params = {}) = 0;
  // Several statements without parameters (schema changes).
  virtual void exec_script(std::string_view sql) = 0;
  // A transaction that takes the write lock at once (SQLite's BEGIN IMMEDIATE; PostgreSQL's
  // BEGIN, whose rows lock as they are written).
  virtual void begin_write() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
};

// Hands a connection to one thread at a time.
class SqlPool {
 public:
  virtual ~SqlPool() = default;
  // Calls `work` with a connection no other thread uses meanwhile.
  virtual void with_connection(const std::function<void(SqlConnection&)>& work) = 0;
  // The same for work that only reads: it may run on a connection that cannot write, alongside
  // a writer. By default any connection of the pool.
  virtual void with_reader(const std::function<void(SqlConnection&)>& work) { with_connection(work); }
};

// A SQLite file in WAL mode: one writing connection behind a mutex (SQLite writes one at a time
// anyway), and up to `max_readers` read-only connections opened as threads need them. A reader
// reads the last commit and never waits for the writer, nor the writer for it. ":memory:" reads
// on the writer, since its database is the writer connection's own.
std::unique_ptr<SqlPool> open_sqlite(const std::string& path, int max_readers = 8);
// How long PostgreSQL may take before a request gives up on it (StoreUnavailable): to connect,
// for one statement, and waiting for a free connection of the pool.
struct PgTimeouts {
  double connect_seconds = 5;
  double statement_seconds = 5;
  double pool_wait_seconds = 5;
};

// Takes the schema's steps after the database's version up to `version`, in the caller's
// transaction: how a bench or a test builds a database as an older server left it. (A store
// takes every step when it opens.)
void migrate_schema(SqlConnection& c, int version);

// PostgreSQL: up to `max_connections` connections, opened as threads need them. A connection the
// server dropped (it restarted, say) is closed and the next request opens a new one.
std::unique_ptr<SqlPool> open_postgresql(const std::string& url, int max_connections, PgTimeouts timeouts = {});

}  // namespace server
