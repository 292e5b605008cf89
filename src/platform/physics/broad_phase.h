// The physics world's broad phase: a sweep and prune over the colliders' boxes along one axis,
// kept sorted from step to step (insertion sort: nearly free while things move a little). Only
// pairs with at least one "active" side (a collider on a body) are looked for, so the many
// colliders with no body (the track) cost one pass each and never meet one another.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/geometry.h"

namespace platform::physics {

struct ProxyPair {
  std::uint32_t lo = 0;  // the smaller proxy index
  std::uint32_t hi = 0;

  friend bool operator==(ProxyPair a, ProxyPair b) { return a.lo == b.lo && a.hi == b.hi; }
  friend bool operator<(ProxyPair a, ProxyPair b) { return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi; }
};

class BroadPhase {
 public:
  // Places proxy `index` (the collider's slot) with its box for the coming search. A proxy stays
  // where it was put until it is set again or removed.
  void set(std::uint32_t index, const Aabb& box, bool active);
  void remove(std::uint32_t index);
  bool contains(std::uint32_t index) const { return index < proxies_.size() && proxies_[index].present; }
  const Aabb& box(std::uint32_t index) const { return proxies_[index].box; }

  // Every pair of overlapping boxes with at least one active side, sorted by (lo, hi). The cost
  // is one pass over the proxies plus the pairs that overlap along the sweep axis.
  void find_pairs(std::vector<ProxyPair>& out);

  // The axis (0 x, 1 y, 2 z) the last search swept along: the one the boxes spread most along.
  int axis() const { return axis_; }

 private:
  struct Proxy {
    Aabb box;
    bool active = false;
    bool present = false;
    bool listed = false;  // in order_
  };
  struct Entry {
    float key;
    std::uint32_t index;
  };

  void choose_axis();
  void sort_order();

  std::vector<Proxy> proxies_;
  std::vector<Entry> order_;  // present proxies by box.min[axis_], then by index
  std::uint32_t present_count_ = 0;
  int axis_ = 0;
  bool resort_ = true;
  std::uint32_t added_since_sort_ = 0;
  std::uint32_t searches_since_axis_ = 0;  // 0: choose at the next search
  std::vector<std::uint32_t> open_active_;
  std::vector<std::uint32_t> open_passive_;
};

}  // namespace platform::physics
