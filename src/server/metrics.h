// What `GET /metrics` shows, in Prometheus' text format: requests by route and status, their
// latency, the time verifications take, the verifier's queue, refusals by reason and the runs
// kept. Labels are the server's own words (a route's pattern, a status, a reason), never a
// client's: no key, name, address or path a client chose appears, and the series stay few.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace server {

class Metrics {
 public:
  // `route` is a pattern such as "/api/v1/levels/{level}/top".
  void count_request(const std::string& route, int status, double seconds);
  void observe_verification(double seconds);
  void count_refusal(const std::string& reason);
  void count_kept_run(bool ranked);
  // Read at each scrape: the submissions waiting for a verifier, and those being verified.
  void set_queue(std::function<int()> waiting, std::function<int()> running);

  std::string render();

 private:
  static constexpr std::array<double, 12> k_latency_buckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                               0.1,   0.25,   0.5,   1,    2.5,   10};
  static constexpr std::array<double, 12> k_verify_buckets = {0.01, 0.025, 0.05, 0.1, 0.25, 0.5,
                                                              1,    2,     5,    10,  20,   40};
  struct Histogram {
    std::array<std::uint64_t, 12> counts{};  // each bucket alone; summed as they are shown
    std::uint64_t count = 0;
    double sum = 0;
  };
  static void observe(Histogram& h, const std::array<double, 12>& buckets, double seconds);
  static void write_histogram(std::string& out, const std::string& name, const std::string& labels,
                              const Histogram& h, const std::array<double, 12>& buckets);

  std::mutex mutex_;
  std::map<std::pair<std::string, int>, std::uint64_t> requests_;
  std::map<std::string, Histogram> latency_;  // by route
  Histogram verification_;
  std::map<std::string, std::uint64_t> refusals_;
  std::uint64_t kept_ranked_ = 0, kept_unranked_ = 0;
  std::function<int()> waiting_, running_;
};

}  // namespace server
