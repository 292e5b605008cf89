// The broad phase: the few active proxies sorted along the axis they spread most along, the many
// passive ones tested against them (see the header).
#include "platform/physics/broad_phase.h"

#include <algorithm>
#include <cmath>

namespace platform::physics {

void BroadPhase::set(std::uint32_t index, const Aabb& box, bool active) {
  if (index >= proxies_.size()) proxies_.resize(index + 1);
  Proxy& p = proxies_[index];
  p.box = box;
  p.active = active;
  p.present = true;
}

void BroadPhase::remove(std::uint32_t index) {
  if (contains(index)) proxies_[index].present = false;
}

void BroadPhase::choose_axis() {
  // The axis only decides how soon the searches stop, never which pairs they find.
  if (active_.size() < 2) return;
  glm::dvec3 sum(0.0);
  glm::dvec3 sum2(0.0);
  for (std::uint32_t i : active_) {
    const Proxy& p = proxies_[i];
    const glm::dvec3 c = glm::dvec3(p.box.min + p.box.max) * 0.5;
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
  for (std::uint32_t i = 0; i < proxies_.size(); ++i)
    if (proxies_[i].present && proxies_[i].active) active_.push_back(i);
  if (active_.empty()) return;
  choose_axis();
  const int ax = axis_;
  std::sort(active_.begin(), active_.end(), [this, ax](std::uint32_t a, std::uint32_t b) {
    const float ka = proxies_[a].box.min[ax], kb = proxies_[b].box.min[ax];
    return ka != kb ? ka < kb : a < b;
  });
  auto add = [&out](std::uint32_t a, std::uint32_t b) { out.push_back(a < b ? ProxyPair{a, b} : ProxyPair{b, a}); };

  // Active against active: a sweep along the axis.
  Aabb around = proxies_[active_[0]].box;
  float longest = 0.0f;  // the longest active box along the axis
  active_min_.clear();
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const Aabb& a = proxies_[active_[i]].box;
    around.merge(a);
    longest = std::max(longest, a.max[ax] - a.min[ax]);
    active_min_.push_back(a.min[ax]);
    for (std::size_t j = i + 1; j < active_.size(); ++j) {
      const Aabb& b = proxies_[active_[j]].box;
      if (b.min[ax] > a.max[ax]) break;
      if (a.overlaps(b)) add(active_[i], active_[j]);
    }
  }

  // Passive against active: only the passive boxes that reach the box around the active ones,
  // each against the active boxes that start between its start less the longest active length
  // (with a margin for rounding: a few more to test never change the pairs) and its end.
  for (std::uint32_t i = 0; i < proxies_.size(); ++i) {
    const Proxy& p = proxies_[i];
    if (!p.present || p.active || !p.box.overlaps(around)) continue;
    const float start = p.box.min[ax];
    const float from = start - longest - (std::abs(start) + longest) * 1e-5f - 1e-5f;
    for (auto k = static_cast<std::size_t>(std::lower_bound(active_min_.begin(), active_min_.end(), from) -
                                           active_min_.begin());
         k < active_.size() && active_min_[k] <= p.box.max[ax]; ++k)
      if (p.box.overlaps(proxies_[active_[k]].box)) add(active_[k], i);
  }
  std::sort(out.begin(), out.end());
}

}  // namespace platform::physics
