// The pickup value ladder and the praise table.
#include "run/pickup_ladder.h"

#include <array>

namespace run {

namespace {

// Finds a pickup's value by scanning level bands upward until one's upper bound reaches the level,
// with a separate value past the last band; praise is a direct table lookup by a clamped draw.
struct Band {
  int last_level;  // highest level of the band
  PickupValue value;
};

// Rows must stay in ascending order because the scan stops at the first match: level 15 fails 14
// and takes the 29 row, "+4".
constexpr std::array<Band, 9> k_bands = {{
    {4, {1, "+1", 0}},
    {14, {2, "+2", 14}},
    {29, {4, "+4", 13}},
    {44, {6, "+6", 12}},
    {74, {8, "+8", 11}},
    {99, {10, "+10", 10}},
    {129, {15, "+15", 9}},
    {159, {20, "+20", 8}},
    {200, {30, "+30", 7}},
}};

constexpr PickupValue k_top{45, "+45", 7};

constexpr std::array<Praise, 6> k_praise = {{
    {1, "Nice!"},
    {2, "WoW!"},
    {3, "Amazing"},
    {4, "Great"},
    {4, "Super!"},
    {4, "Fantastic!"},
}};

}  // namespace

PickupValue pickup_value_for_level(int level) {
  for (const Band& b : k_bands)
    if (level <= b.last_level) return b.value;
  return k_top;
}

Praise praise_for_draw(int k) {
  if (k < 1) k = 1;
  if (k > 6) k = 6;
  return k_praise[static_cast<std::size_t>(k - 1)];
}

}  // namespace run
