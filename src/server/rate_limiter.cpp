// Token buckets by name, and the networks addresses belong to.
#include "server/rate_limiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace server {

RateLimiter::Bucket& RateLimiter::refilled(const std::string& who, Clock::time_point now) {
  // Full buckets carry nothing a fresh one would not: drop them now and then, so a stream of new
  // addresses cannot grow the table without bound.
  if (buckets_.size() > 100000) {
    std::erase_if(buckets_, [&](const auto& entry) {
      const double seconds = std::chrono::duration<double>(now - entry.second.last).count();
      return entry.second.tokens + seconds * per_second_ >= burst_;
    });
  }
  auto [it, fresh] = buckets_.try_emplace(who, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    const double seconds = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, seconds) * per_second_);
    b.last = now;
  }
  return b;
}

bool RateLimiter::allow(const std::string& who, Clock::time_point now) { return allow_all({{this, who}}, now); }

bool RateLimiter::allow_all(std::initializer_list<std::pair<RateLimiter*, std::string>> buckets,
                            Clock::time_point now) {
  // Each limiter locked once, in one order (by address), so two calls never wait on each other.
  std::vector<RateLimiter*> limiters;
  for (const auto& b : buckets) limiters.push_back(b.first);
  std::sort(limiters.begin(), limiters.end());
  limiters.erase(std::unique(limiters.begin(), limiters.end()), limiters.end());
  for (RateLimiter* l : limiters) l->mutex_.lock();
  bool all = true;
  for (const auto& [limiter, who] : buckets) all = all && limiter->refilled(who, now).tokens >= 1.0;
  if (all)
    for (const auto& [limiter, who] : buckets) limiter->refilled(who, now).tokens -= 1.0;
  for (auto it = limiters.rbegin(); it != limiters.rend(); ++it) (*it)->mutex_.unlock();
  return all;
}

std::string network_of(std::string_view address) {
  const std::string text(address);
  unsigned char bytes[16];
  char out[INET6_ADDRSTRLEN + 4];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
    std::snprintf(out, sizeof out, "%u.%u.%u.0/24", bytes[0], bytes[1], bytes[2]);
    return out;
  }
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
    static constexpr unsigned char k_mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(bytes, bytes + 12, k_mapped)) {
      std::snprintf(out, sizeof out, "%u.%u.%u.0/24", bytes[12], bytes[13], bytes[14]);
      return out;
    }
    std::fill(bytes + 8, bytes + 16, 0);
    inet_ntop(AF_INET6, bytes, out, sizeof out);
    return std::string(out) + "/64";
  }
  return text;
}

}  // namespace server
