// Small helpers of the cosmetic animators: the back-and-forth ramp and the clamped colour blend.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/core/color.h"

namespace cosmetic {

// Rises from 0 to `length` and falls back, with period 2 x `length`; `length` above 0. `t` is the
// game clock, a double: the period is taken off in double so the ramp stays smooth in long sessions.
inline float pingpong(double t, float length) {
  const double period = 2.0 * static_cast<double>(length);
  const auto r = static_cast<float>(t - period * std::floor(t / period));
  return length - std::abs(r - length);
}

// a + (b - a) x f, with f clamped to 0..1 first.
inline platform::core::Color blend(platform::core::Color a, platform::core::Color b, float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

}  // namespace cosmetic
