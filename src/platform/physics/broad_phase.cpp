// The broad phase: the few active proxies sorted along the axis they spread most along, the many
// passive ones tested against them in runs (see the header).
#include "platform/physics/broad_phase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::physics {

bool BroadPhase::overlap(const Box& a, const Box& b) {
#if defined(__SSE2__)
  const __m128 in = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(a.lo), _mm_load_ps(b.hi)),
                               _mm_cmple_ps(_mm_load_ps(b.lo), _mm_load_ps(a.hi)));
  return (_mm_movemask_ps(in) & 7) == 7;
#else
  return a.lo[0] <= b.hi[0] && b.lo[0] <= a.hi[0] && a.lo[1] <= b.hi[1] && b.lo[1] <= a.hi[1] && a.lo[2] <= b.hi[2] &&
         b.lo[2] <= a.hi[2];
#endif
}

void BroadPhase::grow(std::size_t size) {
  boxes_.resize(size);
  kinds_.resize(size, k_absent);
}

void BroadPhase::choose_axis() {
  // The axis only decides how soon the searches stop, never which pairs they find.
  if (active_.size() < 2) return;
  glm::dvec3 sum(0.0);
  glm::dvec3 sum2(0.0);
  for (std::uint32_t i : active_) {
    const Aabb b = box(i);
    const glm::dvec3 c = glm::dvec3(b.min + b.max) * 0.5;
    sum += c;
    sum2 += c * c;
  }
  const double n = static_cast<double>(active_.size());
  const glm::dvec3 var = sum2 / n - (sum / n) * (sum / n);
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (var[i] > var[best]) best = i;
  axis_ = best;
}

void BroadPhase::find_pairs(std::vector<ProxyPair>& out) {
  out.clear();
  active_.clear();
  const auto count = static_cast<std::uint32_t>(kinds_.size());
  for (std::uint32_t i = 0; i < count; ++i)
    if (kinds_[i] == k_active) active_.push_back(i);
  if (active_.empty()) return;
  choose_axis();
  const int ax = axis_;
  std::sort(active_.begin(), active_.end(), [this, ax](std::uint32_t a, std::uint32_t b) {
    const float ka = boxes_[a].lo[ax], kb = boxes_[b].lo[ax];
    return ka != kb ? ka < kb : a < b;
  });
  auto add = [&out](std::uint32_t a, std::uint32_t b) { out.push_back(a < b ? ProxyPair{a, b} : ProxyPair{b, a}); };

  // Active against active: a sweep along the axis.
  Aabb around = box(active_[0]);
  float longest = 0.0f;  // the longest active box along the axis
  active_min_.clear();
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const Box& a = boxes_[active_[i]];
    around.merge(box(active_[i]));
    longest = std::max(longest, a.hi[ax] - a.lo[ax]);
    active_min_.push_back(a.lo[ax]);
    for (std::size_t j = i + 1; j < active_.size(); ++j) {
      const Box& b = boxes_[active_[j]];
      if (b.lo[ax] > a.hi[ax]) break;
      if (overlap(a, b)) add(active_[i], active_[j]);
    }
  }
  Box all;
  for (int i = 0; i < 3; ++i) {
    all.lo[i] = around.min[i];
    all.hi[i] = around.max[i];
  }

  // Passive against active, run by run. An active box that overlaps a passive one overlaps the
  // box around its run, and starts between the run's start less the longest active length (with
  // a margin for rounding: a few more to test never change the pairs) and the run's end. The box
  // around a run leaves out coordinates that are not numbers: such a box overlaps nothing, and
  // must not keep its neighbours from being found.
  constexpr float k_inf = std::numeric_limits<float>::infinity();
  for (std::uint32_t first = 0; first < count; first += k_run) {
    const std::uint32_t last = std::min(first + k_run, count);
    Box run;
#if defined(__SSE2__)
    __m128 lo = _mm_set1_ps(k_inf);
    __m128 hi = _mm_set1_ps(-k_inf);
    for (std::uint32_t i = first; i < last; ++i) {
      if (kinds_[i] != k_passive) continue;
      // The second operand is kept where the first is not a number.
      lo = _mm_min_ps(_mm_load_ps(boxes_[i].lo), lo);
      hi = _mm_max_ps(_mm_load_ps(boxes_[i].hi), hi);
    }
    _mm_store_ps(run.lo, lo);
    _mm_store_ps(run.hi, hi);
#else
    for (int k = 0; k < 3; ++k) {
      run.lo[k] = k_inf;
      run.hi[k] = -k_inf;
    }
    for (std::uint32_t i = first; i < last; ++i) {
      if (kinds_[i] != k_passive) continue;
      for (int k = 0; k < 3; ++k) {
        if (boxes_[i].lo[k] < run.lo[k]) run.lo[k] = boxes_[i].lo[k];
        if (boxes_[i].hi[k] > run.hi[k]) run.hi[k] = boxes_[i].hi[k];
      }
    }
#endif
    if (!overlap(run, all)) continue;
    const float start = run.lo[ax];
    const float from = start - longest - (std::abs(start) + longest) * 1e-5f - 1e-5f;
    near_.clear();
    for (auto k = static_cast<std::size_t>(std::lower_bound(active_min_.begin(), active_min_.end(), from) -
                                           active_min_.begin());
         k < active_.size() && active_min_[k] <= run.hi[ax]; ++k)
      if (overlap(run, boxes_[active_[k]])) near_.push_back(active_[k]);
    if (near_.empty()) continue;
    for (std::uint32_t i = first; i < last; ++i) {
      if (kinds_[i] != k_passive) continue;
      const Box& p = boxes_[i];
      for (std::uint32_t a : near_)
        if (overlap(p, boxes_[a])) add(a, i);
    }
  }
  std::sort(out.begin(), out.end());
}

}  // namespace platform::physics
