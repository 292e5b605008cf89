/*
 * Gathers request, verification, refusal and kept-run figures in memory and writes them out as
 * Prometheus text. The recording calls each take the one mutex, change a counter or a histogram
 * and return. A route, status or reason gets its series the first time it is counted, because the
 * maps create a zeroed entry on first use. Rendering reads the same state under that mutex, then
 * asks the queue callbacks for their current values once it is released.
 */
#include "server/metrics.h"

#include <cstdio>

namespace server {
namespace {

// Nine significant digits without trailing zeros, so a bound of 0.0025 reads "0.0025" and 10 reads
// "10".
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

}  // namespace

// Counts a value only in the first bucket whose bound is not below it: 0.003 s of latency lands in
// the 0.005 slot, and exactly 0.005 does too. A value past the last bound lands in no slot and
// shows only in the count and sum. The caller holds the mutex.
void Metrics::observe(Histogram& h, const std::array<double, 12>& buckets, double seconds) {
  for (std::size_t i = 0; i < buckets.size(); ++i)
    if (seconds <= buckets[i]) {
      ++h.counts[i];
      break;
    }
  ++h.count;
  h.sum += seconds;
}

void Metrics::count_request(const std::string& route, int status, double seconds) {
  std::lock_guard lock(mutex_);
  ++requests_[{route, status}];
  observe(latency_[route], k_latency_buckets, seconds);
}

void Metrics::observe_verification(double seconds) {
  std::lock_guard lock(mutex_);
  observe(verification_, k_verify_buckets, seconds);
}

void Metrics::count_refusal(const std::string& reason) {
  std::lock_guard lock(mutex_);
  ++refusals_[reason];
}

void Metrics::count_kept_run(bool ranked) {
  std::lock_guard lock(mutex_);
  ++(ranked ? kept_ranked_ : kept_unranked_);
}

void Metrics::set_queue(std::function<int()> waiting, std::function<int()> running) {
  std::lock_guard lock(mutex_);
  waiting_ = std::move(waiting);
  running_ = std::move(running);
}

void Metrics::write_histogram(std::string& out, const std::string& name, const std::string& labels,
                              const Histogram& h, const std::array<double, 12>& buckets) {
  const std::string sep = labels.empty() ? "" : ",";
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    // Prometheus buckets include all smaller ones: slots of 2, 0, 1 are written as 2, 2, 3.
    cumulative += h.counts[i];
    out += name + "_bucket{" + labels + sep + "le=\"" + number(buckets[i]) + "\"} " + std::to_string(cumulative) + '\n';
  }
  // The total rather than the running sum, which lacks the values past the last bound.
  out += name + "_bucket{" + labels + sep + "le=\"+Inf\"} " + std::to_string(h.count) + '\n';
  const std::string braces = labels.empty() ? "" : "{" + labels + "}";
  out += name + "_sum" + braces + ' ' + number(h.sum) + '\n';
  out += name + "_count" + braces + ' ' + std::to_string(h.count) + '\n';
}

std::string Metrics::render() {
  std::function<int()> waiting, running;
  std::string out;
  {
    std::lock_guard lock(mutex_);
    waiting = waiting_;
    running = running_;
    out += "# HELP tapdrift_requests_total Requests answered, by route and status.\n"
           "# TYPE tapdrift_requests_total counter\n";
    for (const auto& [key, n] : requests_)
      out += "tapdrift_requests_total{route=\"" + key.first + "\",status=\"" + std::to_string(key.second) + "\"} " +
             std::to_string(n) + '\n';
    out += "# HELP tapdrift_request_seconds Time from a request's arrival to its answer, by route.\n"
           "# TYPE tapdrift_request_seconds histogram\n";
    for (const auto& [route, h] : latency_)
      write_histogram(out, "tapdrift_request_seconds", "route=\"" + route + "\"", h, k_latency_buckets);
    out += "# HELP tapdrift_verification_seconds Time a submitted replay took to compute again.\n"
           "# TYPE tapdrift_verification_seconds histogram\n";
    write_histogram(out, "tapdrift_verification_seconds", "", verification_, k_verify_buckets);
    out += "# HELP tapdrift_refusals_total Requests refused, by reason.\n"
           "# TYPE tapdrift_refusals_total counter\n";
    for (const auto& [reason, n] : refusals_)
      out += "tapdrift_refusals_total{reason=\"" + reason + "\"} " + std::to_string(n) + '\n';
    out += "# HELP tapdrift_runs_kept_total Verified runs stored, by whether they rank.\n"
           "# TYPE tapdrift_runs_kept_total counter\n"
           "tapdrift_runs_kept_total{ranked=\"true\"} " + std::to_string(kept_ranked_) + "\n"
           "tapdrift_runs_kept_total{ranked=\"false\"} " + std::to_string(kept_unranked_) + '\n';
  }
  // The callbacks run on copies, outside the lock, so one that blocks or records a metric itself
  // cannot stall or deadlock the recording calls. Until they are set, both gauges read 0, as
  // calling an empty std::function would throw.
  out += "# HELP tapdrift_verifier_queue Submissions waiting for a free verifier.\n"
         "# TYPE tapdrift_verifier_queue gauge\n"
         "tapdrift_verifier_queue " + std::to_string(waiting ? waiting() : 0) + "\n"
         "# HELP tapdrift_verifier_running Submissions being verified.\n"
         "# TYPE tapdrift_verifier_running gauge\n"
         "tapdrift_verifier_running " + std::to_string(running ? running() : 0) + '\n';
  return out;
}

}  // namespace server
