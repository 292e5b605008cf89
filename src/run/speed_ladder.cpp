// The speed ladder's table.
#include "run/speed_ladder.h"

#include <array>

namespace run {

namespace {

struct Rung {
  int last_level;  // highest level of the band
  LevelSpeed speed;
};

// Bands from level 1 upward; each ends at `last_level`. Levels 36 to 45 scroll faster than the
// band before them but their air effect plays slower (5, not 5.5): that dip is intended.
constexpr std::array<Rung, 13> k_rungs = {{
    {3, {7.0f, 4.0f}},
    {10, {8.0f, 4.0f}},
    {15, {9.0f, 4.0f}},
    {20, {10.0f, 4.5f}},
    {25, {11.0f, 5.0f}},
    {35, {12.0f, 5.5f}},
    {45, {12.5f, 5.0f}},
    {55, {13.0f, 6.0f}},
    {100, {15.0f, 7.0f}},
    {145, {16.0f, 8.0f}},
    {200, {17.0f, 9.0f}},
    {250, {18.0f, 10.0f}},
    {375, {18.5f, 11.0f}},
}};

constexpr LevelSpeed k_never_saved{5.0f, 3.0f};
constexpr LevelSpeed k_top{19.0f, 12.0f};

}  // namespace

LevelSpeed speed_for_level(int level) {
  if (level == 0) return k_never_saved;
  // A negative level is never written by the game; it falls into the first band.
  for (const Rung& r : k_rungs)
    if (level <= r.last_level) return r.speed;
  return k_top;
}

}  // namespace run
