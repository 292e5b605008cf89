// The physics world's broad phase. Only pairs with at least one "active" side (a collider on a
// body) are looked for, and the active proxies are few (the balls, the pickups' triggers) where
// the passive ones are many (the track, which moves every step): so only the active proxies are
// sorted, along one axis, and swept against each other; each passive proxy is first tested
// against the box around all active ones, then, found by a binary search, against the sorted
// active ones that may overlap it along the axis. A passive proxy costs one box test in most
// steps, and moving it costs nothing more than storing its box.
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
  // is one pass over the proxies plus, for the passive ones near the active ones, a look at the
  // active ones that overlap them along the sweep axis.
  void find_pairs(std::vector<ProxyPair>& out);

  // The axis (0 x, 1 y, 2 z) the last search swept along: the one the active boxes spread most
  // along.
  int axis() const { return axis_; }

 private:
  struct Proxy {
    Aabb box;
    bool active = false;
    bool present = false;
  };

  void choose_axis();

  std::vector<Proxy> proxies_;
  std::vector<std::uint32_t> active_;  // present active proxies, by box.min[axis_] then index
  std::vector<float> active_min_;      // their box.min[axis_], in the same order
  int axis_ = 0;
};

}  // namespace platform::physics
