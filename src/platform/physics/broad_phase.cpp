// Sweep and prune along the axis of widest spread, with separate open lists for active and
// passive proxies so passive boxes are never tested against each other.
#include "platform/physics/broad_phase.h"

#include <algorithm>

namespace platform::physics {

namespace {

// Above this many new proxies a full sort beats inserting them one by one.
constexpr std::uint32_t k_full_sort_after = 32;
// Searches between two choices of the sweep axis.
constexpr std::uint32_t k_axis_interval = 16;

bool entry_less(float ka, std::uint32_t ia, float kb, std::uint32_t ib) { return ka != kb ? ka < kb : ia < ib; }

}  // namespace

void BroadPhase::set(std::uint32_t index, const Aabb& box, bool active) {
  if (index >= proxies_.size()) proxies_.resize(index + 1);
  Proxy& p = proxies_[index];
  p.box = box;
  p.active = active;
  if (!p.present) {
    p.present = true;
    ++present_count_;
  }
  if (!p.listed) {
    p.listed = true;
    order_.push_back({box.min[axis_], index});
    ++added_since_sort_;
  }
}

void BroadPhase::remove(std::uint32_t index) {
  if (!contains(index)) return;
  proxies_[index].present = false;
  --present_count_;
}

void BroadPhase::choose_axis() {
  if (present_count_ < 2) return;
  // The spread changes slowly and the axis only decides the speed of the search, never its
  // pairs: look again every k_axis_interval searches, or at once when many proxies came.
  if (added_since_sort_ <= k_full_sort_after && searches_since_axis_ != 0) {
    if (++searches_since_axis_ == k_axis_interval) searches_since_axis_ = 0;
    return;
  }
  searches_since_axis_ = 1;
  glm::dvec3 sum(0.0);
  glm::dvec3 sum2(0.0);
  for (const Entry& e : order_) {
    const Proxy& p = proxies_[e.index];
    if (!p.present) continue;
    const glm::dvec3 c = glm::dvec3(p.box.min + p.box.max) * 0.5;
    sum += c;
    sum2 += c * c;
  }
  const double n = static_cast<double>(present_count_);
  const glm::dvec3 var = sum2 / n - (sum / n) * (sum / n);
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (var[i] > var[best]) best = i;
  // Switch only for a clear gain, so a scene near the balance point does not re-sort each step.
  if (best != axis_ && var[best] > 1.5 * var[axis_]) {
    axis_ = best;
    resort_ = true;
  }
}

void BroadPhase::sort_order() {
  // Drop removed proxies and refresh the keys.
  std::size_t w = 0;
  for (std::size_t r = 0; r < order_.size(); ++r) {
    Proxy& p = proxies_[order_[r].index];
    if (!p.present) {
      p.listed = false;
      continue;
    }
    order_[w] = {p.box.min[axis_], order_[r].index};
    ++w;
  }
  order_.resize(w);
  if (resort_ || added_since_sort_ > k_full_sort_after) {
    std::sort(order_.begin(), order_.end(),
              [](const Entry& a, const Entry& b) { return entry_less(a.key, a.index, b.key, b.index); });
  } else {
    for (std::size_t i = 1; i < order_.size(); ++i) {
      const Entry e = order_[i];
      std::size_t j = i;
      while (j > 0 && entry_less(e.key, e.index, order_[j - 1].key, order_[j - 1].index)) {
        order_[j] = order_[j - 1];
        --j;
      }
      order_[j] = e;
    }
  }
  resort_ = false;
  added_since_sort_ = 0;
}

void BroadPhase::find_pairs(std::vector<ProxyPair>& out) {
  out.clear();
  choose_axis();
  sort_order();
  open_active_.clear();
  open_passive_.clear();
  const int ax = axis_;
  auto scan = [&](std::vector<std::uint32_t>& open, std::uint32_t index, const Aabb& box) {
    for (std::size_t k = 0; k < open.size();) {
      const std::uint32_t o = open[k];
      const Aabb& ob = proxies_[o].box;
      if (ob.max[ax] < box.min[ax]) {
        open[k] = open.back();
        open.pop_back();
        continue;
      }
      if (box.overlaps(ob)) out.push_back(o < index ? ProxyPair{o, index} : ProxyPair{index, o});
      ++k;
    }
  };
  for (const Entry& e : order_) {
    const Proxy& p = proxies_[e.index];
    scan(open_active_, e.index, p.box);
    if (p.active) {
      scan(open_passive_, e.index, p.box);
      open_active_.push_back(e.index);
    } else {
      open_passive_.push_back(e.index);
    }
  }
  std::sort(out.begin(), out.end());
}

}  // namespace platform::physics
