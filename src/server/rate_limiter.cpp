// Token buckets in this process, and the networks addresses belong to.
#include "server/rate_limiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace server {

LocalRateLimiter::Bucket& LocalRateLimiter::refilled(const RateLimit& limit, const std::string& who,
                                                     Clock::time_point now) {
  auto rest = [&](const Bucket& b) {
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - b.last).count());
    return std::min(b.limit->burst, b.tokens + seconds * b.limit->per_minute / 60.0);
  };
  // Full buckets carry nothing a fresh one would not: drop them now and then, so a stream of new
  // addresses cannot grow the table without bound.
  if (buckets_.size() > 100000)
    std::erase_if(buckets_, [&](const auto& entry) { return rest(entry.second) >= entry.second.limit->burst; });
  // A name of one limit never meets the same name of another.
  std::string key = limit.name;
  key.push_back('\0');
  key += who;
  auto [it, fresh] = buckets_.try_emplace(std::move(key), Bucket{&limit, limit.burst, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = rest(b);
    b.last = now;
  }
  return b;
}

bool LocalRateLimiter::allow_all(RateBuckets buckets) {
  const std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  bool all = true;
  for (const auto& [limit, who] : buckets) all = all && refilled(*limit, who, now).tokens >= 1.0;
  if (all)
    for (const auto& [limit, who] : buckets) refilled(*limit, who, now).tokens -= 1.0;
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
