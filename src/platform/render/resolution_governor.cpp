#include "platform/render/resolution_governor.h"

#include <algorithm>
#include <utility>

namespace platform::render {
namespace {

// Longer gaps are the page hidden, a tab switch or a stall of the browser, not the drawing's cost.
constexpr double k_longest_frame = 0.25;
// A window is slow past this many display frames, quick within this many.
constexpr double k_slow = 1.15;
constexpr double k_quick = 1.1;
// A window this many display frames slow is far off: it steps down two rungs, and past the second
// bound three, so that a device far from the rate reaches its rung in a few windows, not a dozen.
constexpr double k_far = 1.6;
constexpr double k_farther = 2.4;

}  // namespace

ResolutionGovernor::ResolutionGovernor(std::vector<ResolutionRung> rungs, std::size_t start)
    : rungs_(std::move(rungs)), wait_(rungs_.size(), 0), next_wait_(rungs_.size(), k_first_wait) {
  if (rungs_.empty()) {
    rungs_.push_back({});
    wait_.assign(1, 0);
    next_wait_.assign(1, k_first_wait);
  }
  at_ = std::min(start, rungs_.size() - 1);
  window_.reserve(k_window);
}

void ResolutionGovernor::move_to(std::size_t rung) {
  at_ = rung;
  window_.clear();
  quick_windows_ = 0;
}

bool ResolutionGovernor::frame(double seconds) {
  if (!(seconds > 0.0) || seconds > k_longest_frame) return false;
  window_.push_back(seconds);
  if (window_.size() < static_cast<std::size_t>(k_window)) return false;
  std::nth_element(window_.begin(), window_.begin() + k_window / 2, window_.end());
  const double median = window_[k_window / 2];
  window_.clear();
  last_median_ = median;
  display_interval_ = std::min(display_interval_, median);
  for (int& w : wait_) w = std::max(0, w - 1);

  if (median > display_interval_ * k_slow) {
    quick_windows_ = 0;
    if (at_ + 1 >= rungs_.size()) return false;
    // This rung cannot hold the rate: it waits before it is tried again, longer each time. The
    // rungs skipped on the way down were never measured and wait for nothing.
    wait_[at_] = next_wait_[at_];
    next_wait_[at_] *= 2;
    const std::size_t steps = median > display_interval_ * k_farther ? 3 : median > display_interval_ * k_far ? 2 : 1;
    move_to(std::min(at_ + steps, rungs_.size() - 1));
    return true;
  }
  if (median <= display_interval_ * k_quick) {
    if (++quick_windows_ < k_quick_windows || at_ == 0 || wait_[at_ - 1] > 0) return false;
    move_to(at_ - 1);
    return true;
  }
  quick_windows_ = 0;
  return false;
}

}  // namespace platform::render
