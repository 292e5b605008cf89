// The steering plan: the scores of every lattice state, solved backward from the horizon.
#include "tools/steering_planner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tools {

namespace {

// When the step changes within the plan, the first frame's step is split into at most this many
// lattice spacings, so that the others round to whole spacings with an error (per frame, as a
// share of the first step) of at most k_rounding_enough if any split allows it. A jump's step of
// 2.3 against 2 splits into 7 (error 0.7%).
constexpr int k_finest_split = 8;
constexpr float k_rounding_enough = 0.01f;

// The backward pass works on four positions at a time where the processor has four-wide
// float instructions (each lane does exactly what the one-value code does, so the scores are
// the same to the bit), one at a time elsewhere. A pass may run up to three positions past the
// end it is given: every buffer has that much room after its last position, and the passes of
// one frame run in an order where a later one writes over what an earlier one ran past.
constexpr int k_lanes = 4;

// static_cast<int>(std::floor(v)) and of std::ceil(v), for a v whose floor and ceiling fit an
// int, without the library calls (the lattice lookups run for every frame of every plan).
int floor_to_int(float v) {
  const int i = static_cast<int>(v);  // toward zero
  return static_cast<float>(i) > v ? i - 1 : i;
}
int ceil_to_int(float v) {
  const int i = static_cast<int>(v);
  return static_cast<float>(i) < v ? i + 1 : i;
}

int round_up(int n) { return (n + k_lanes - 1) / k_lanes * k_lanes; }

// out[i] = a[i] + b[i] for i < n (and up to the next multiple of four).
void add_lanes(const float* a, const float* b, float* out, int n) {
#if defined(__SSE2__)
  for (int i = 0; i < n; i += k_lanes) _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
#else
  for (int i = 0; i < n; ++i) out[i] = a[i] + b[i];
#endif
}

#if defined(__SSE2__)
// Byte k of spread_bits[m] is bit k of m: four comparison results as four policy bytes.
constexpr std::uint32_t spread_bits(int m) {
  std::uint32_t v = 0;
  for (int k = 0; k < k_lanes; ++k)
    if (m & (1 << k)) v |= 1u << (8 * k);
  return v;
}
constexpr std::uint32_t k_spread[16] = {spread_bits(0),  spread_bits(1),  spread_bits(2),  spread_bits(3),
                                        spread_bits(4),  spread_bits(5),  spread_bits(6),  spread_bits(7),
                                        spread_bits(8),  spread_bits(9),  spread_bits(10), spread_bits(11),
                                        spread_bits(12), spread_bits(13), spread_bits(14), spread_bits(15)};
#endif

// The best of going on and tapping from each position: drifting toward +x the ball slides up
// unless a tap turns it down, and the other way round. Ties go to not tapping.
void choose_lanes(const float* up, const float* down, float tap, float* plus, float* minus, std::uint8_t* policy,
                  int n) {
#if defined(__SSE2__)
  const __m128 taps = _mm_set1_ps(tap);
  for (int i = 0; i < n; i += k_lanes) {
    const __m128 u = _mm_loadu_ps(up + i), d = _mm_loadu_ps(down + i);
    const __m128 turn_down = _mm_sub_ps(d, taps), turn_up = _mm_sub_ps(u, taps);
    const __m128 tap_plus = _mm_cmpgt_ps(turn_down, u), tap_minus = _mm_cmpgt_ps(turn_up, d);
    _mm_storeu_ps(plus + i, _mm_or_ps(_mm_and_ps(tap_plus, turn_down), _mm_andnot_ps(tap_plus, u)));
    _mm_storeu_ps(minus + i, _mm_or_ps(_mm_and_ps(tap_minus, turn_up), _mm_andnot_ps(tap_minus, d)));
    const std::uint32_t bits = k_spread[_mm_movemask_ps(tap_plus)] | (k_spread[_mm_movemask_ps(tap_minus)] << 1);
    std::memcpy(policy + i, &bits, sizeof bits);
  }
#else
  for (int i = 0; i < n; ++i) {
    const float turn_down = down[i] - tap;
    const float turn_up = up[i] - tap;
    const bool tap_plus = turn_down > up[i];
    const bool tap_minus = turn_up > down[i];
    plus[i] = tap_plus ? turn_down : up[i];
    minus[i] = tap_minus ? turn_up : down[i];
    policy[i] = static_cast<std::uint8_t>((tap_plus ? 1 : 0) | (tap_minus ? 2 : 0));
  }
#endif
}

}  // namespace

SteeringPlanner::SteeringPlanner(SteeringWeights weights)
    : weights_(weights),
      cell_score_(static_cast<std::size_t>(k_plan_max_frames + 1) * k_plan_max_positions + k_lanes),
      policy_(static_cast<std::size_t>(k_plan_max_frames + 1) * round_up(k_plan_max_positions)),
      plus_a_(k_plan_max_positions + k_lanes),
      plus_b_(k_plan_max_positions + k_lanes),
      minus_a_(k_plan_max_positions + k_lanes),
      minus_b_(k_plan_max_positions + k_lanes),
      slide_up_(k_plan_max_positions + k_lanes),
      slide_down_(k_plan_max_positions + k_lanes),
      zero_row_(k_plan_max_positions + k_lanes) {}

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
    // The coarsest split that the other steps round to closely enough, else the closest one.
    float best_error = 2.0f;
    for (int n = 1; n <= k_finest_split; ++n) {
      float error = 0.0f;
      for (int f = 2; f <= p.frames; ++f) {
        const float units = static_cast<float>(n) * p.step[f] / p.step[1];
        error = std::max(error, std::fabs(units - std::round(units)) / static_cast<float>(n));
      }
      if (error < best_error - 1e-6f && fit(n, k_lo, k_hi)) {
        best_error = error;
        split = n;
      }
      if (best_error <= k_rounding_enough) break;
    }
  }
  if (!fit(split, k_lo, k_hi)) return false;

  x0_ = p.x;
  spacing_ = p.step[1] / static_cast<float>(split);
  k_min_ = k_lo;
  positions_ = k_hi - k_lo + 1;
  policy_row_ = round_up(positions_);
  start_index_ = -k_lo;
  start_drift_ = p.drift > 0 ? 1 : -1;

  // The first index at or past a point, and the last index at or before it, by the same float
  // positions the plan is followed with.
  auto first_at_or_above = [&](float v) {
    int i = floor_to_int((v - x0_) / spacing_) - k_min_;
    i = std::clamp(i, 0, positions_);
    while (i > 0 && position(i - 1) >= v) --i;
    while (i < positions_ && position(i) < v) ++i;
    return i;
  };
  auto last_at_or_below = [&](float v) {
    int i = ceil_to_int((v - x0_) / spacing_) - k_min_;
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

  // Rows 1..frames are scored (row 0, the state now, scores nothing). Most frames hold no
  // hazard or pickup: a row is cleared when the first one lands on it, and the others read as
  // the row of zeros.
  std::fill_n(row_scored_.begin(), p.frames + 1, false);
  const auto row = [&](int f) {
    float* score = &cell_score_[static_cast<std::size_t>(f) * positions_];
    if (!row_scored_[f]) {
      std::fill_n(score, positions_, 0.0f);
      row_scored_[f] = true;
    }
    return score;
  };

  // A hit counts once per frame, whatever else the cell holds (near misses and pickups that
  // land on it after change it by a trifle).
  const float hit_score = -weights_.hit;
  for (const SteeringHazard& h : p.hazards) {
    const int f0 = std::max(1, h.first_frame - weights_.near_frames);
    const int f1 = std::min(p.frames, h.last_frame + weights_.near_frames);
    int near_lo = 0, near_hi = -1, hit_lo = 0, hit_hi = -1;
    strictly_inside(h.x_min - weights_.near_x, h.x_max + weights_.near_x, near_lo, near_hi);
    strictly_inside(h.x_min, h.x_max, hit_lo, hit_hi);
    if (near_lo > near_hi) continue;  // off the lattice: it scores nothing
    for (int f = f0; f <= f1; ++f) {
      const bool hit_frame = f >= h.first_frame && f <= h.last_frame;
      float* score = row(f);
      // Near misses beside the hit, the hit itself in its frames (the whole stretch otherwise).
      const int lo = hit_frame ? std::max(hit_lo, near_lo) : near_hi + 1;
      const int hi = hit_frame ? std::min(hit_hi, near_hi) : near_hi;
      const auto near_miss = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
          if (score[i] > 0.5f * hit_score) score[i] -= weights_.near_miss;
      };
      if (lo <= hi) {
        near_miss(near_lo, lo - 1);
        std::fill(score + lo, score + hi + 1, hit_score);
        near_miss(hi + 1, near_hi);
      } else {
        near_miss(near_lo, near_hi);
      }
    }
  }
  for (const SteeringPickup& pk : p.pickups) {
    if (pk.frame < 1 || pk.frame > p.frames) continue;
    const int lo = first_at_or_above(pk.x_min);
    const int hi = last_at_or_below(pk.x_max);
    if (lo > hi) continue;
    float* score = row(pk.frame);
    for (int i = lo; i <= hi; ++i) score[i] += weights_.pickup;
  }

  // Backward over the frames: the score of each state is the best of drifting on and tapping.
  // Each frame is a few straight passes over the lattice, four positions at a time.
  const int n = positions_;
  float* plus_next = plus_a_.data();
  float* minus_next = minus_a_.data();
  float* plus_here = plus_b_.data();
  float* minus_here = minus_b_.data();
  float* up = slide_up_.data();
  float* down = slide_down_.data();
  std::fill_n(plus_next, n, 0.0f);
  std::fill_n(minus_next, n, 0.0f);
  for (int j = p.frames - 1; j >= 0; --j) {
    const int f = j + 1;
    const float* score = row_scored_[f] ? &cell_score_[static_cast<std::size_t>(f) * n] : zero_row_.data();
    std::uint8_t* policy = &policy_[static_cast<std::size_t>(j) * policy_row_];
    const int move = moves_[f];
    // Sliding toward +x: from below right_stop_ it moves up (no further than the top).
    const int r = std::clamp(right_stop_[f], 0, n);
    const int r_free = std::clamp(n - move, 0, r);
    if (r_free > 0) add_lanes(score + move, plus_next + move, up, r_free);
    if (r_free < r) std::fill(up + r_free, up + r, score[n - 1] + plus_next[n - 1]);
    add_lanes(score + r, plus_next + r, up + r, n - r);
    // Sliding toward -x: from above left_stop_ it moves down (no further than the bottom).
    const int l = std::clamp(left_stop_[f] + 1, 0, n);
    const int l_free = std::clamp(move, l, n);
    add_lanes(score, minus_next, down, l);
    if (l < l_free) std::fill(down + l, down + l_free, score[0] + minus_next[0]);
    if (l_free < n) add_lanes(score + l_free - move, minus_next + l_free - move, down + l_free, n - l_free);
    // Drifting toward +x: going on keeps it, a tap turns it (and the other way round). Ties go
    // to not tapping.
    choose_lanes(up, down, weights_.tap, plus_here, minus_here, policy, n);
    std::swap(plus_next, plus_here);
    std::swap(minus_next, minus_here);
  }
  value_ = start_drift_ > 0 ? plus_next[start_index_] : minus_next[start_index_];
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
  const std::uint8_t bits = policy_[static_cast<std::size_t>(frame) * policy_row_ + index];
  return (bits & (drift > 0 ? 1 : 2)) != 0;
}

int SteeringPlanner::next_index(int frame, int index, int drift) const {
  const int f = frame + 1;
  if (f < 1 || f > frames_) return index;
  if (drift > 0) return index < right_stop_[f] ? std::min(index + moves_[f], positions_ - 1) : index;
  return index > left_stop_[f] ? std::max(index - moves_[f], 0) : index;
}

}  // namespace tools
