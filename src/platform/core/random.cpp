// xoshiro256** seeded through splitmix64: fast, small and identical on every platform.
#include "platform/core/random.h"

#include <utility>

namespace platform::core {

namespace {
// Expands one 64-bit seed into four state words and steps that state for each draw. Both range
// overloads and value() reduce to next_u64(), so they share one sequence and the order of calls
// decides what each one gets.
std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::seed_with(std::uint64_t seed) {
  std::uint64_t x = seed;
  for (auto& s : s_) s = splitmix64(x);
}

std::uint64_t Random::next_u64() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int Random::range(int a, int b) {
  if (a > b) std::swap(a, b);
  // Widening to 64 bits before subtracting avoids int overflow; even the full int range gives a
  // span of 2^32, never zero.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a) + 1;
  // Rejection keeps the draw exactly uniform.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t r;
  // For a span of 6 the limit is 2^64 - 4, a multiple of 6, so just the top four values are
  // redrawn.
  do {
    r = next_u64();
  } while (r >= limit);
  return static_cast<int>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(r % span));
}

float Random::value() {
  // 24 random bits over 2^24 - 1 reach both 0 and 1 exactly.
  const auto bits = static_cast<std::uint32_t>(next_u64() >> 40);
  return static_cast<float>(bits) / 16777215.0f;
}

float Random::range(float a, float b) { return a + (b - a) * value(); }

}  // namespace platform::core
