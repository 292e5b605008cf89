// SQLite behind the SqlConnection seam: prepared statements with bound parameters; numbered
// parameters are written ?N here, so the shared $N text is rewritten before it is prepared.
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "server/sql.h"
#include "server/store.h"

namespace server {
namespace {

class SqliteConnection final : public SqlConnection {
 public:
  enum class Role { writer, reader };
  SqliteConnection(const std::string& path, Role role) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open the SQLite database " + path + ": " + message);
    }
    // Another server process on the same file waits for the lock instead of failing at once. A
    // run answered 201 must survive a power cut too, so every commit reaches the disk (FULL).
    sqlite3_busy_timeout(db_, 5000);
    if (role == Role::writer) {
      exec_script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;");
    } else {
      // The writer made the file WAL before any reader opens; a reader refuses to write.
      exec_script("PRAGMA query_only=ON;");
    }
  }
  ~SqliteConnection() override {
    forget_statements();
    sqlite3_close(db_);
  }

  Dialect dialect() const override { return Dialect::sqlite; }

  SqlRows query(std::string_view sql, const std::vector<SqlParam>& params) override {
    sqlite3_stmt* stmt = prepared(sql);
    // Reset at once after use: a statement left stepping would hold its read snapshot open.
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{stmt};
    for (std::size_t i = 0; i < params.size(); ++i) bind(stmt, static_cast<int>(i + 1), params[i]);
    SqlRows rows;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail("step");
      SqlRow row;
      const int n = sqlite3_column_count(stmt);
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row.emplace_back();
          continue;
        }
        const void* data = sqlite3_column_blob(stmt, c);
        const int size = sqlite3_column_bytes(stmt, c);
        row.emplace_back(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void exec_script(std::string_view sql) override {
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail("exec");
  }
  // Takes the write lock up front, so the wait for another writer happens here and not midway,
  // when a read would have to turn into a write.
  void begin_write() override { exec_script("BEGIN IMMEDIATE"); }
  void commit() override { exec_script("COMMIT"); }
  void rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

 private:
  // Statements are kept prepared by their text: preparing costs more than running most of them.
  // The store's texts are few; should they grow past the cap, the kept ones are let go.
  sqlite3_stmt* prepared(std::string_view sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    constexpr std::size_t k_max_statements = 64;
    if (statements_.size() >= k_max_statements) forget_statements();
    std::string text(sql);
    for (char& c : text)
      if (c == '$') c = '?';
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
      fail("prepare");
    statements_.emplace(std::string(sql), stmt);
    return stmt;
  }
  void forget_statements() {
    for (auto& [text, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
  }

  // At most one branch matches; with none, the parameter stays unbound, which SQLite reads as
  // NULL. SQLITE_TRANSIENT makes SQLite copy the bytes.
  void bind(sqlite3_stmt* stmt, int index, const SqlParam& p) {
    int rc = SQLITE_OK;
    if (auto* i = std::get_if<std::int64_t>(&p)) rc = sqlite3_bind_int64(stmt, index, *i);
    if (auto* d = std::get_if<double>(&p)) rc = sqlite3_bind_double(stmt, index, *d);
    if (auto* s = std::get_if<std::string>(&p))
      rc = sqlite3_bind_text64(stmt, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (auto* b = std::get_if<Blob>(&p))
      rc = sqlite3_bind_blob64(stmt, index, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail("bind");
  }
  [[noreturn]] void fail(const char* what) {
    throw StoreError(std::string("SQLite ") + what + ": " + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

class SqlitePool final : public SqlPool {
 public:
  SqlitePool(std::string path, int max_readers)
      : path_(std::move(path)),
        // A database in memory is the writer's own: another connection would open another one.
        max_readers_(path_ == ":memory:" ? 0 : std::max(1, max_readers)),
        writer_(path_, SqliteConnection::Role::writer) {}

  void with_connection(const std::function<void(SqlConnection&)>& work) override {
    std::lock_guard lock(writer_mutex_);
    work(writer_);
  }

  void with_reader(const std::function<void(SqlConnection&)>& work) override {
    if (max_readers_ == 0) return with_connection(work);
    std::unique_ptr<SqliteConnection> reader = take_reader();
    try {
      work(*reader);
    } catch (...) {
      give_back(std::move(reader));
      throw;
    }
    give_back(std::move(reader));
  }

 private:
  std::unique_ptr<SqliteConnection> take_reader() {
    std::unique_lock lock(readers_mutex_);
    reader_free_.wait(lock, [&] { return !idle_.empty() || open_readers_ < max_readers_; });
    if (!idle_.empty()) {
      auto reader = std::move(idle_.back());
      idle_.pop_back();
      return reader;
    }
    ++open_readers_;
    lock.unlock();
    try {
      return std::make_unique<SqliteConnection>(path_, SqliteConnection::Role::reader);
    } catch (...) {
      lock.lock();
      --open_readers_;
      reader_free_.notify_one();
      throw;
    }
  }
  void give_back(std::unique_ptr<SqliteConnection> reader) {
    std::lock_guard lock(readers_mutex_);
    idle_.push_back(std::move(reader));
    reader_free_.notify_one();
  }

  std::string path_;
  int max_readers_;
  std::mutex writer_mutex_;
  SqliteConnection writer_;
  std::mutex readers_mutex_;
  std::condition_variable reader_free_;
  std::vector<std::unique_ptr<SqliteConnection>> idle_;
  int open_readers_ = 0;
};

}  // namespace

std::unique_ptr<SqlPool> open_sqlite(const std::string& path, int max_readers) {
  return std::make_unique<SqlitePool>(path, max_readers);
}

}  // namespace server
