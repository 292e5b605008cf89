// Handles to the physics world's bodies and colliders: a slot index and a generation, wrapped in
// distinct types so a body handle is never taken for a collider handle. A handle whose body or
// collider was destroyed is stale: the world rejects it (is_valid is false, setters ignore it).
#pragma once

#include <cstdint>

namespace platform::physics {

template <class Tag>
struct PhysicsHandle {
  static constexpr std::uint32_t k_no_index = 0xFFFFFFFFu;

  std::uint32_t index = k_no_index;
  std::uint32_t generation = 0;

  // The empty handle, as made by default construction.
  static constexpr PhysicsHandle null() { return {}; }
  constexpr bool is_null() const { return index == k_no_index; }
  constexpr explicit operator bool() const { return !is_null(); }

  friend constexpr bool operator==(PhysicsHandle a, PhysicsHandle b) {
    return a.index == b.index && a.generation == b.generation;
  }
  // Handles order by slot, then by generation: the order the world reports events in.
  friend constexpr bool operator<(PhysicsHandle a, PhysicsHandle b) {
    return a.index != b.index ? a.index < b.index : a.generation < b.generation;
  }
};

struct BodyTag;
struct ColliderTag;
using BodyId = PhysicsHandle<BodyTag>;
using ColliderId = PhysicsHandle<ColliderTag>;

}  // namespace platform::physics
