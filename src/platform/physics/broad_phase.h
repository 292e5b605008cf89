// The physics world's broad phase. Only pairs with at least one "active" side (a collider on a
// body) are looked for, and the active proxies are few (the balls, the pickups' triggers) where
// the passive ones are many (the track, which moves every step): so only the active proxies are
// sorted, along one axis, and swept against each other. The passive ones are taken in runs of
// neighbouring slots (a track piece's colliders are made one after the other, so a run mostly
// lies in one place): a run is tested as the box around its proxies, first against the box
// around all active ones, then against the sorted active ones that may overlap it along the
// axis; only the proxies of a run that meets an active box are tested one by one, and only
// against the active boxes that met the run. A passive proxy costs one box merge in most steps,
// and moving it costs nothing more than storing its box.
#pragma once

#include <cstdint>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  void set(std::uint32_t index, const Aabb& box, bool active) {
    Box& b = slot(index, active);
    b.lo[0] = box.min.x;
    b.lo[1] = box.min.y;
    b.lo[2] = box.min.z;
    b.hi[0] = box.max.x;
    b.hi[1] = box.max.y;
    b.hi[2] = box.max.z;
  }
  // The same with the box around `now` and `before`, grown by `margin` on every side: the same
  // bits as set(index, merged.expanded(margin), active) where `merged` is `now` merged with
  // `before`.
  void set_swept(std::uint32_t index, const Aabb& now, const Aabb& before, float margin, bool active) {
    Box& b = slot(index, active);
#if defined(__SSE2__)
    const __m128 m = _mm_set1_ps(margin);
    _mm_store_ps(b.lo, _mm_sub_ps(_mm_min_ps(lower(before), lower(now)), m));
    _mm_store_ps(b.hi, _mm_add_ps(_mm_max_ps(upper(before), upper(now)), m));
#else
    Aabb box = now;
    box.merge(before);
    box = box.expanded(margin);
    for (int i = 0; i < 3; ++i) {
      b.lo[i] = box.min[i];
      b.hi[i] = box.max[i];
    }
#endif
  }
  void remove(std::uint32_t index) {
    if (index < kinds_.size()) kinds_[index] = k_absent;
  }
  bool contains(std::uint32_t index) const { return index < kinds_.size() && kinds_[index] != k_absent; }
  Aabb box(std::uint32_t index) const {
    const Box& b = boxes_[index];
    return {{b.lo[0], b.lo[1], b.lo[2]}, {b.hi[0], b.hi[1], b.hi[2]}};
  }

  // Every pair of overlapping boxes with at least one active side, sorted by (lo, hi). The cost
  // is one pass over the proxies plus, for the runs of passive ones near the active ones, a look
  // at the active ones that overlap the run.
  void find_pairs(std::vector<ProxyPair>& out);

  // The axis (0 x, 1 y, 2 z) the last search swept along: the one the active boxes spread most
  // along.
  int axis() const { return axis_; }

 private:
  enum : std::uint8_t { k_absent, k_passive, k_active };
  // Passive proxies are tested in runs of this many slots.
  static constexpr std::uint32_t k_run = 8;

  // A box with each corner in four lanes (the fourth unused), so that a test or a merge takes a
  // few vector instructions.
  struct alignas(16) Box {
    float lo[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float hi[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  };

  Box& slot(std::uint32_t index, bool active) {
    if (index >= kinds_.size()) grow(index + 1);
    kinds_[index] = active ? k_active : k_passive;
    return boxes_[index];
  }
#if defined(__SSE2__)
  // An Aabb's corners as lanes, read without going past its end.
  static __m128 lower(const Aabb& a) { return _mm_loadu_ps(&a.min.x); }
  static __m128 upper(const Aabb& a) {
    const __m128 v = _mm_loadu_ps(&a.min.z);  // min.z, max.x, max.y, max.z
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 2, 1));
  }
#endif
  // Whether two boxes overlap (touching counts), as Aabb::overlaps.
  static bool overlap(const Box& a, const Box& b);
  void grow(std::size_t size);
  void choose_axis();

  std::vector<Box> boxes_;             // by proxy index
  std::vector<std::uint8_t> kinds_;    // by proxy index: absent, passive or active
  std::vector<std::uint32_t> active_;  // present active proxies, by box min[axis_] then index
  std::vector<float> active_min_;      // their box min[axis_], in the same order
  std::vector<std::uint32_t> near_;    // the active proxies that meet a run
  int axis_ = 0;
};

}  // namespace platform::physics
