// Submissions allowed per key and per address: a token bucket for each, holding `burst` tokens
// and refilled at `per_minute` a minute. Kept in this server process's memory: behind a load
// balancer each server limits what reaches it.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimiter(double per_minute, double burst) : per_second_(per_minute / 60.0), burst_(burst) {}

  // Takes a token for `who` if one is left. `now` is for tests.
  bool allow(const std::string& who, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  double per_second_, burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace server
