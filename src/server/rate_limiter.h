// Requests allowed per key, per address and per network: a token bucket for each name, holding
// `burst` tokens and refilled at `per_minute` a minute. Kept in this server process's memory:
// behind a load balancer each server limits what reaches it.
#pragma once

#include <chrono>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimiter(double per_minute, double burst) : per_second_(per_minute / 60.0), burst_(burst) {}

  // Takes a token for `who` if one is left. `now` is for tests.
  bool allow(const std::string& who, Clock::time_point now = Clock::now());

  // Takes one token from each named bucket when every one of them has a token left, and none
  // otherwise: a request refused by one limit spends nothing of the others. Safe against
  // concurrent calls naming the same limiters.
  static bool allow_all(std::initializer_list<std::pair<RateLimiter*, std::string>> buckets,
                        Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  // The bucket of `who` refilled to `now`; the caller holds mutex_.
  Bucket& refilled(const std::string& who, Clock::time_point now);

  double per_second_, burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// The network an address belongs to, for limits that a client with many addresses cannot
// multiply: "a.b.c.0/24" for IPv4 (an IPv4-mapped IPv6 address counts as IPv4), the first 64
// bits and "/64" for IPv6. Anything else is its own network.
std::string network_of(std::string_view address);

}  // namespace server
