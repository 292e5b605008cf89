// The rate limits' token buckets, kept in this process and in a real PostgreSQL: a refusal by one
// bucket spends none of the others, a minute refills its share, many threads at once take exactly
// what the buckets hold, and the networks addresses count in.
#include "server/rate_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/sql.h"
#include "test_processes.h"

using namespace server;
using server_test::PgCluster;

namespace {

// Each case runs on buckets in this process (whose clock the test moves) and in PostgreSQL (whose
// clock it waits for).
class RateLimiterTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "postgresql") {
      if (!PgCluster::available()) GTEST_SKIP() << "Debian's postgresql is not installed (scripts/deps.sh)";
      pg_ = std::make_unique<PgCluster>();
      limiter_ = open_postgresql_rate_limiter(open_postgresql(pg_->url(), 8));
    } else {
      limiter_ = std::make_unique<LocalRateLimiter>([this] { return now_; });
    }
  }
  void wait(double seconds) {
    if (pg_)
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    else
      now_ += std::chrono::duration_cast<LocalRateLimiter::Clock::duration>(std::chrono::duration<double>(seconds));
  }

  std::unique_ptr<PgCluster> pg_;
  LocalRateLimiter::Clock::time_point now_ = LocalRateLimiter::Clock::now();
  std::unique_ptr<RateLimiter> limiter_;
};

TEST_P(RateLimiterTest, ARefusalByOneBucketSpendsNoneOfTheOthers) {
  // A token every two seconds: the checks before the wait take far less.
  const RateLimit keys{"keys", 30, 2}, addresses{"addresses", 30, 1};
  RateLimiter& l = *limiter_;
  EXPECT_TRUE(l.allow_all({{&keys, "k"}, {&addresses, "a"}}));
  EXPECT_FALSE(l.allow_all({{&keys, "k"}, {&addresses, "a"}}));
  // "k" kept its second token through the refusal.
  EXPECT_TRUE(l.allow_all({{&keys, "k"}, {&addresses, "b"}}));
  EXPECT_FALSE(l.allow_all({{&keys, "k"}}));
  // One name in two limits is two buckets.
  EXPECT_TRUE(l.allow_all({{&addresses, "k"}}));
  // Two seconds bring a token back to each bucket, and no more than the burst.
  wait(2.5);
  EXPECT_TRUE(l.allow_all({{&keys, "k"}, {&addresses, "a"}}));
  EXPECT_FALSE(l.allow_all({{&keys, "k"}, {&addresses, "b"}}));
  wait(4.5);
  EXPECT_TRUE(l.allow_all({{&addresses, "a"}}));
  EXPECT_FALSE(l.allow_all({{&addresses, "a"}}));
}

TEST_P(RateLimiterTest, ManyThreadsAtOnceTakeExactlyWhatTheBucketsHold) {
  // Fresh buckets that every thread makes and takes from at once; next to no refill.
  const RateLimit keys{"keys", 0.001, 20}, addresses{"addresses", 0.001, 50};
  std::atomic<int> allowed{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) try {
          allowed += limiter_->allow_all({{&addresses, "a"}, {&keys, "k"}}) ? 1 : 0;
        } catch (const std::exception&) {
          ++failed;
        }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(allowed, 20);
  // The sixty refusals took nothing from the addresses' bucket: thirty of its fifty are left.
  int left = 0;
  while (left < 60 && limiter_->allow_all({{&addresses, "a"}})) ++left;
  EXPECT_EQ(left, 30);
}

INSTANTIATE_TEST_SUITE_P(Keepers, RateLimiterTest, ::testing::Values("process", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST(RateLimiter, NetworksOfAddresses) {
  struct Case {
    const char* address;
    const char* network;
  };
  const Case cases[] = {
      {"203.0.113.7", "203.0.113.0/24"},         {"203.0.113.250", "203.0.113.0/24"},
      {"::ffff:203.0.113.7", "203.0.113.0/24"},  {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::ff", "2001:db8:1:2::/64"}, {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const Case& c : cases) EXPECT_EQ(server::network_of(c.address), c.network) << c.address;
}

}  // namespace
