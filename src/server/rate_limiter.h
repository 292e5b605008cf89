// Requests allowed per key, per address and per network: a token bucket for each limit and name,
// holding `burst` tokens and refilled at `per_minute` a minute. Two keepers share one interface:
// this process's memory (one server on SQLite), and PostgreSQL (pg_rate_limiter.cpp), where every
// server on the database draws from the same buckets and a restart refills none of them.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace server {

class SqlPool;

// One limit: its buckets are filed under `name`, so servers that share a keeper share them.
struct RateLimit {
  std::string name;
  double per_minute = 1;
  double burst = 1;
};

// Buckets named by their limit and by whom they count ("key:12", an address, a network).
using RateBuckets = std::initializer_list<std::pair<const RateLimit*, std::string>>;

class RateLimiter {
 public:
  virtual ~RateLimiter() = default;
  // Takes one token from each named bucket when every one of them has a token left, and none
  // otherwise: a request refused by one limit spends nothing of the others. From any thread,
  // many at once; the limits outlive the call. Throws StoreError when the keeper is a database
  // that fails (StoreUnavailable when it does not answer).
  virtual bool allow_all(RateBuckets buckets) = 0;
};

// Buckets in this process's memory: behind a load balancer each server limits what reaches it,
// and a restart starts them full.
class LocalRateLimiter final : public RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // `now` is for tests.
  explicit LocalRateLimiter(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}
  bool allow_all(RateBuckets buckets) override;

 private:
  struct Bucket {
    const RateLimit* limit;
    double tokens;
    Clock::time_point last;
  };
  // The bucket refilled to `now`; the caller holds mutex_.
  Bucket& refilled(const RateLimit& limit, const std::string& who, Clock::time_point now);

  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// Buckets in PostgreSQL, in a table of their own that the first server to start makes (they are
// not data: nothing is lost if the database forgets them in a crash). Each check is one
// statement on a connection of `pool`; the database's clock refills them, so servers whose
// clocks disagree still agree on every bucket.
std::unique_ptr<RateLimiter> open_postgresql_rate_limiter(std::unique_ptr<SqlPool> pool);

// The network an address belongs to, for limits that a client with many addresses cannot
// multiply: "a.b.c.0/24" for IPv4 (an IPv4-mapped IPv6 address counts as IPv4), the first 64
// bits and "/64" for IPv6. Anything else is its own network.
std::string network_of(std::string_view address);

}  // namespace server
