// The speed ladder at every band edge, and at saved levels the game never writes.
#include "run/speed_ladder.h"

#include <gtest/gtest.h>

#include <climits>

// Checks both speeds of each listed level against literal values; a failure prints the level.
TEST(SpeedLadder, BandEdges) {
  struct Case {
    int level;
    float shift, air;
  };
  // Bands include both ends: 10 still gives shift 8, 11 gives 9. Level 0 has its own slowest row,
  // while negative levels share that of 1 to 3. Air may fall as shift rises, as at 36.
  const Case cases[] = {
      {0, 5, 3},     {INT_MIN, 7, 4},   {-3, 7, 4},        {-1, 7, 4},     {1, 7, 4},        {3, 7, 4},
      {4, 8, 4},     {10, 8, 4},        {11, 9, 4},        {15, 9, 4},     {16, 10, 4.5f},   {20, 10, 4.5f},
      {21, 11, 5},   {25, 11, 5},       {26, 12, 5.5f},    {35, 12, 5.5f}, {36, 12.5f, 5},   {45, 12.5f, 5},
      {46, 13, 6},   {55, 13, 6},       {56, 15, 7},       {100, 15, 7},   {101, 16, 8},     {145, 16, 8},
      {146, 17, 9},  {200, 17, 9},      {201, 18, 10},     {250, 18, 10},  {251, 18.5f, 11}, {375, 18.5f, 11},
      {376, 19, 12}, {1000000, 19, 12}, {INT_MAX, 19, 12},
  };
  for (const auto& c : cases) {
    const run::LevelSpeed s = run::speed_for_level(c.level);
    // Exact comparison holds because the expected values are whole or half numbers, which floats
    // represent exactly.
    EXPECT_EQ(s.shift_speed, c.shift) << c.level;
    EXPECT_EQ(s.air_simulation, c.air) << c.level;
  }
}
