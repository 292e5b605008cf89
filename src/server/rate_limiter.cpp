// Token buckets by name.
#include "server/rate_limiter.h"

#include <algorithm>

namespace server {

bool RateLimiter::allow(const std::string& who, Clock::time_point now) {
  std::lock_guard lock(mutex_);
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
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

}  // namespace server
