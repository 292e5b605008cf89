// PostgreSQL behind the SqlConnection seam (libpq, loaded at the first connection): every
// statement is prepared once on each connection and then executed with its parameters, numbers
// and text as text parameters, blobs as binary ones; bytea cells come back unescaped.
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/pq_library.h"
#include "server/sql.h"
#include "server/store.h"

namespace server {
namespace {

// Runs SQL on PostgreSQL through libpq's function table and shares a bounded set of connections
// among threads. PgPool opens one connection at construction and more on demand, lends each to one
// caller at a time, and takes it back whether the caller's work returns or throws. PgConnection
// turns parameters into text or binary buffers, executes, and copies the cells into strings of its
// own before the result is cleared. The pool's mutex guards the idle list and the open count; it
// is not held while a lent connection runs a query.
constexpr Oid k_bytea_oid = 17;

class PgConnection final : public SqlConnection {
 public:
  PgConnection(const std::string& url, const PgTimeouts& timeouts)
      : pq_(pq()), conn_(pq_.connectdb(with_connect_timeout(url, timeouts.connect_seconds).c_str())) {
    if (!conn_ || pq_.status(conn_) != CONNECTION_OK) {
      // libpq's message names the host and the reason, never the password.
      const std::string message = conn_ ? pq_.error_message(conn_) : "out of memory";
      pq_.finish(conn_);
      throw StoreUnavailable("cannot connect to PostgreSQL: " + message);
    }
    exec_script("SET client_min_messages = warning");
    exec_script("SET statement_timeout = " +
                std::to_string(static_cast<long long>(std::llround(timeouts.statement_seconds * 1000.0))));
  }
  ~PgConnection() override { pq_.finish(conn_); }

  Dialect dialect() const override { return Dialect::postgresql; }
  bool healthy() const { return pq_.status(conn_) == CONNECTION_OK; }

  SqlRows query(std::string_view sql, const std::vector<SqlParam>& params) override {
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      const SqlParam& p = params[i];
      if (auto* n = std::get_if<std::int64_t>(&p)) texts[i] = std::to_string(*n);
      if (auto* d = std::get_if<double>(&p)) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, *d);
        texts[i].assign(buf, r.ptr);
      }
      if (auto* s = std::get_if<std::string>(&p)) texts[i] = *s;
      if (auto* b = std::get_if<Blob>(&p)) {
        texts[i] = b->bytes;
        formats[i] = 1;
      }
      values[i] = texts[i].data();
      lengths[i] = static_cast<int>(texts[i].size());
    }
    const std::string& name = prepared(sql, static_cast<int>(params.size()));
    PGresult* res = pq_.exec_prepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                      lengths.data(), formats.data(), 0);
    struct Clear {
      const PqLibrary& pq;
      PGresult* r;
      ~Clear() { pq.clear(r); }
    } clear{pq_, res};
    const ExecStatusType status = pq_.result_status(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail(res);
    SqlRows rows;
    const int n_rows = pq_.ntuples(res), n_cols = pq_.nfields(res);
    for (int r = 0; r < n_rows; ++r) {
      SqlRow row;
      for (int c = 0; c < n_cols; ++c) {
        if (pq_.getisnull(res, r, c)) {
          row.emplace_back();
          continue;
        }
        const char* cell = pq_.getvalue(res, r, c);
        if (pq_.ftype(res, c) == k_bytea_oid) {
          std::size_t size = 0;
          unsigned char* raw = pq_.unescape_bytea(reinterpret_cast<const unsigned char*>(cell), &size);
          if (!raw) throw StoreError("PostgreSQL: out of memory reading a bytea cell");
          row.emplace_back(std::string(reinterpret_cast<char*>(raw), size));
          pq_.freemem(raw);
        } else {
          row.emplace_back(std::string(cell, static_cast<std::size_t>(pq_.getlength(res, r, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void exec_script(std::string_view sql) override {
    const std::string text(sql);
    // PQexec, unlike PQexecParams, accepts several statements in one string; it stops at the first
    // that fails.
    PGresult* res = pq_.exec(conn_, text.c_str());
    struct Clear {
      const PqLibrary& pq;
      PGresult* r;
      ~Clear() { pq.clear(r); }
    } clear{pq_, res};
    const ExecStatusType status = pq_.result_status(res);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail(res);
  }
  void begin_write() override { exec_script("BEGIN"); }
  void commit() override { exec_script("COMMIT"); }
  void rollback() noexcept override { pq_.clear(pq_.exec(conn_, "ROLLBACK")); }

 private:
  // Statements are kept prepared on the connection by their text, so the server plans each once
  // (a place's statement has some thirty subqueries). The store's texts are few; should they
  // grow past the cap, the kept ones are let go.
  const std::string& prepared(std::string_view sql, int n_params) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    constexpr std::size_t k_max_statements = 64;
    if (statements_.size() >= k_max_statements) {
      exec_script("DEALLOCATE ALL");
      statements_.clear();
    }
    std::string name = "tapdrift_" + std::to_string(next_statement_++);
    const std::string text(sql);
    PGresult* res = pq_.prepare(conn_, name.c_str(), text.c_str(), n_params, nullptr);
    struct Clear {
      const PqLibrary& pq;
      PGresult* r;
      ~Clear() { pq.clear(r); }
    } clear{pq_, res};
    if (pq_.result_status(res) != PGRES_COMMAND_OK) fail(res);
    return statements_.emplace(text, std::move(name)).first->second;
  }

  // libpq takes the URL's own parameters; connect_timeout counts whole seconds, at least 2.
  static std::string with_connect_timeout(const std::string& url, double seconds) {
    const long whole = std::max(2L, static_cast<long>(std::ceil(seconds)));
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=" + std::to_string(whole);
  }

  [[noreturn]] void fail(PGresult* res) {
    const char* message = res ? pq_.result_error_message(res) : pq_.error_message(conn_);
    const std::string text = std::string("PostgreSQL: ") + (message && *message ? message : "unknown error");
    // The database rather than the request: the connection is lost, a statement ran past its
    // timeout (57014), or the server is shutting down or starting up (57P01-57P03, class 08).
    const char* code = res ? pq_.result_error_field(res, PG_DIAG_SQLSTATE) : nullptr;
    const std::string state = code ? code : "";
    if (pq_.status(conn_) != CONNECTION_OK || state == "57014" || state.starts_with("57P") ||
        state.starts_with("08"))
      throw StoreUnavailable(text);
    throw StoreError(text);
  }

  const PqLibrary& pq_;
  PGconn* conn_;
  std::map<std::string, std::string, std::less<>> statements_;  // text -> prepared name
  long next_statement_ = 0;
};

class PgPool final : public SqlPool {
 public:
  PgPool(std::string url, int max_connections, PgTimeouts timeouts)
      : url_(std::move(url)), max_(max_connections), timeouts_(timeouts) {
    // Connect once now, so a wrong address fails at start rather than at the first request.
    idle_.push_back(std::make_unique<PgConnection>(url_, timeouts_));
    open_ = 1;
  }

  void with_connection(const std::function<void(SqlConnection&)>& work) override {
    std::unique_ptr<PgConnection> conn = take();
    try {
      work(*conn);
    } catch (...) {
      give_back(std::move(conn));
      throw;
    }
    give_back(std::move(conn));
  }

 private:
  std::unique_ptr<PgConnection> take() {
    std::unique_lock lock(mutex_);
    const auto wait = std::chrono::duration<double>(timeouts_.pool_wait_seconds);
    if (!ready_.wait_for(lock, wait, [&] { return !idle_.empty() || open_ < max_; }))
      throw StoreUnavailable("every PostgreSQL connection stayed busy for " +
                             std::to_string(timeouts_.pool_wait_seconds) + " s");
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return conn;
    }
    ++open_;
    lock.unlock();
    try {
      return std::make_unique<PgConnection>(url_, timeouts_);
    } catch (...) {
      lock.lock();
      --open_;
      ready_.notify_one();
      throw;
    }
  }
  void give_back(std::unique_ptr<PgConnection> conn) {
    std::lock_guard lock(mutex_);
    // A connection the server dropped is closed; the next request opens a new one.
    if (conn->healthy())
      idle_.push_back(std::move(conn));
    else
      --open_;
    ready_.notify_one();
  }

  std::string url_;
  int max_;
  PgTimeouts timeouts_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  // Counts idle, lent and still connecting ones alike.
  int open_ = 0;
};

}  // namespace

std::unique_ptr<SqlPool> open_postgresql(const std::string& url, int max_connections, PgTimeouts timeouts) {
  return std::make_unique<PgPool>(url, max_connections, timeouts);
}

}  // namespace server
