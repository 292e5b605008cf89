// The engine's random generator: one per world, seedable, so a seed and a list of inputs
// reproduce a run exactly. Integer ranges include both ends; float ranges include both ends;
// value() lies in 0..1 inclusive.
#pragma once

#include <cstdint>

namespace platform::core {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { seed_with(seed); }

  void seed_with(std::uint64_t seed);
  std::uint64_t next_u64();

  // Uniform integer in [a, b], both ends included; a > b swaps them.
  int range(int a, int b);
  // Uniform float in [a, b], both ends reachable.
  float range(float a, float b);
  // Uniform float in [0, 1], both ends reachable.
  float value();

 private:
  std::uint64_t s_[4] = {};
};

}  // namespace platform::core
