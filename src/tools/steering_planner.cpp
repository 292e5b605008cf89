// The steering plan: the scores of every lattice state, solved backward from the horizon.
#include "tools/steering_planner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tools {

namespace {

constexpr int k_toward_plus = 0;   // drift +1, as stored in the tables
constexpr int k_toward_minus = 1;  // drift -1

int drift_slot(int drift) { return drift > 0 ? k_toward_plus : k_toward_minus; }

// How finely a step is split when the step changes within the plan: the other steps round to
// within a sixteenth of the first.
constexpr int k_fine_split = 8;

}  // namespace

SteeringPlanner::SteeringPlanner(SteeringWeights weights)
    : weights_(weights),
      cell_score_(static_cast<std::size_t>(k_plan_max_frames + 1) * k_plan_max_positions),
      cell_hit_(cell_score_.size()),
      policy_(cell_score_.size()),
      value_next_(2 * k_plan_max_positions),
      value_here_(2 * k_plan_max_positions) {}

bool SteeringPlanner::plan(const SteeringProblem& p) {
  frames_ = 0;
  if (p.frames < 1 || p.frames > k_plan_max_frames || !std::isfinite(p.x)) return false;

  float reach = std::fabs(p.x);
  float longest = 0.0f;
  bool one_step = true;
  for (int f = 1; f <= p.frames; ++f) {
    if (!(p.step[f] > 0.0f) || !std::isfinite(p.step[f])) return false;
    reach = std::max(reach, std::fabs(p.limit[f]));
    longest = std::max(longest, p.step[f]);
    one_step = one_step && std::fabs(p.step[f] - p.step[1]) <= 1e-7f;
  }
  // The ball never passes a limit by more than one step, so the lattice spans the limits plus a
  // step on each side, and the ball's own position (which may lie beyond a limit). With one
  // step the lattice is exact; otherwise the first frame's step is split so that the others
  // round to it closely, as finely as the table allows.
  const auto fit = [&](int split, int& k_lo, int& k_hi) {
    const double g = static_cast<double>(p.step[1]) / split;
    k_lo = std::min(0, static_cast<int>(std::floor((-reach - longest - p.x) / g)) - 1);
    k_hi = std::max(0, static_cast<int>(std::ceil((reach + longest - p.x) / g)) + 1);
    return k_hi - k_lo + 1 <= k_plan_max_positions;
  };
  int split = 1, k_lo = 0, k_hi = 0;
  if (!one_step) {
    for (split = k_fine_split; split > 1; split /= 2)
      if (fit(split, k_lo, k_hi)) break;
  }
  if (!fit(split, k_lo, k_hi)) return false;

  x0_ = p.x;
  spacing_ = p.step[1] / static_cast<float>(split);
  k_min_ = k_lo;
  positions_ = k_hi - k_lo + 1;
  start_index_ = -k_lo;
  start_drift_ = p.drift > 0 ? 1 : -1;

  // The first index at or past a point, and the last index at or before it, by the same float
  // positions the plan is followed with.
  auto first_at_or_above = [&](float v) {
    int i = static_cast<int>(std::floor((v - x0_) / spacing_)) - k_min_;
    i = std::clamp(i, 0, positions_);
    while (i > 0 && position(i - 1) >= v) --i;
    while (i < positions_ && position(i) < v) ++i;
    return i;
  };
  auto last_at_or_below = [&](float v) {
    int i = static_cast<int>(std::ceil((v - x0_) / spacing_)) - k_min_;
    i = std::clamp(i, -1, positions_ - 1);
    while (i < positions_ - 1 && position(i + 1) <= v) ++i;
    while (i >= 0 && position(i) > v) --i;
    return i;
  };
  // Indices strictly inside (a, b), as [lo, hi] (empty when lo > hi).
  auto strictly_inside = [&](float a, float b, int& lo, int& hi) {
    lo = last_at_or_below(a) + 1;
    hi = first_at_or_above(b) - 1;
  };

  for (int f = 1; f <= p.frames; ++f) {
    moves_[f] = std::max(1, static_cast<int>(std::lround(p.step[f] / spacing_)));
    right_stop_[f] = first_at_or_above(p.limit[f]);
    left_stop_[f] = last_at_or_below(-p.limit[f]);
  }

  const std::size_t used = static_cast<std::size_t>(p.frames + 1) * positions_;
  std::fill_n(cell_score_.begin(), used, 0.0f);
  std::fill_n(cell_hit_.begin(), used, std::uint8_t{0});

  for (const SteeringHazard& h : p.hazards) {
    const int f0 = std::max(1, h.first_frame - weights_.near_frames);
    const int f1 = std::min(p.frames, h.last_frame + weights_.near_frames);
    int near_lo = 0, near_hi = -1, hit_lo = 0, hit_hi = -1;
    strictly_inside(h.x_min - weights_.near_x, h.x_max + weights_.near_x, near_lo, near_hi);
    strictly_inside(h.x_min, h.x_max, hit_lo, hit_hi);
    for (int f = f0; f <= f1; ++f) {
      const bool hit_frame = f >= h.first_frame && f <= h.last_frame;
      float* score = &cell_score_[static_cast<std::size_t>(f) * positions_];
      std::uint8_t* hit = &cell_hit_[static_cast<std::size_t>(f) * positions_];
      for (int i = near_lo; i <= near_hi; ++i) {
        if (hit_frame && i >= hit_lo && i <= hit_hi)
          hit[i] = 1;
        else
          score[i] -= weights_.near_miss;
      }
    }
  }
  for (const SteeringPickup& pk : p.pickups) {
    if (pk.frame < 1 || pk.frame > p.frames) continue;
    const int lo = first_at_or_above(pk.x_min);
    const int hi = last_at_or_below(pk.x_max);
    float* score = &cell_score_[static_cast<std::size_t>(pk.frame) * positions_];
    for (int i = lo; i <= hi; ++i) score[i] += weights_.pickup;
  }
  // A hit counts once per frame, whatever else the cell holds.
  for (std::size_t c = 0; c < used; ++c)
    if (cell_hit_[c]) cell_score_[c] = -weights_.hit;

  // Backward over the frames: the score of each state is the best of drifting on and tapping.
  std::fill_n(value_next_.begin(), 2 * positions_, 0.0f);
  for (int j = p.frames - 1; j >= 0; --j) {
    const int f = j + 1;
    const float* score = &cell_score_[static_cast<std::size_t>(f) * positions_];
    std::uint8_t* policy = &policy_[static_cast<std::size_t>(j) * positions_];
    const int move = moves_[f];
    const int r_stop = right_stop_[f];
    const int l_stop = left_stop_[f];
    for (int i = 0; i < positions_; ++i) {
      const int up = i < r_stop ? std::min(i + move, positions_ - 1) : i;
      const int down = i > l_stop ? std::max(i - move, 0) : i;
      const float v_up = score[up] + value_next_[2 * up + k_toward_plus];
      const float v_down = score[down] + value_next_[2 * down + k_toward_minus];
      // Drifting toward +x: going on keeps it, a tap turns it (and the other way round). Ties
      // go to not tapping.
      const float tap_up = v_down - weights_.tap;
      const float tap_down = v_up - weights_.tap;
      std::uint8_t bits = 0;
      if (tap_up > v_up) {
        bits |= 1;
        value_here_[2 * i + k_toward_plus] = tap_up;
      } else {
        value_here_[2 * i + k_toward_plus] = v_up;
      }
      if (tap_down > v_down) {
        bits |= 2;
        value_here_[2 * i + k_toward_minus] = tap_down;
      } else {
        value_here_[2 * i + k_toward_minus] = v_down;
      }
      policy[i] = bits;
    }
    std::swap(value_next_, value_here_);
  }
  value_ = value_next_[2 * start_index_ + drift_slot(start_drift_)];
  frames_ = p.frames;
  return true;
}

int SteeringPlanner::position_index(float x, float tolerance) const {
  if (frames_ == 0 || !std::isfinite(x)) return -1;
  const int i = static_cast<int>(std::lround((x - x0_) / spacing_)) - k_min_;
  if (i < 0 || i >= positions_) return -1;
  return std::fabs(position(i) - x) <= tolerance ? i : -1;
}

bool SteeringPlanner::tap_at(int frame, int index, int drift) const {
  if (frame < 0 || frame >= frames_ || index < 0 || index >= positions_) return false;
  const std::uint8_t bits = policy_[static_cast<std::size_t>(frame) * positions_ + index];
  return (bits & (drift > 0 ? 1 : 2)) != 0;
}

int SteeringPlanner::next_index(int frame, int index, int drift) const {
  const int f = frame + 1;
  if (f < 1 || f > frames_) return index;
  if (drift > 0) return index < right_stop_[f] ? std::min(index + moves_[f], positions_ - 1) : index;
  return index > left_stop_[f] ? std::max(index - moves_[f], 0) : index;
}

}  // namespace tools
