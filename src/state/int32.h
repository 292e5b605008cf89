// Arithmetic on saved values. The store holds 32-bit signed integers and the game adds to them
// (scores, levels, lives); a sum past the range wraps around as 32-bit integers do, instead of
// being undefined, so an odd saved value never crashes the game.
#pragma once

#include <cstdint>

namespace state {

inline int add_wrapping(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace state
