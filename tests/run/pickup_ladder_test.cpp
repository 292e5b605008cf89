// The pickup value ladder's band edges and the praise table.
#include "run/pickup_ladder.h"

#include <gtest/gtest.h>

#include <climits>

// Checks the pickup value at both edges of each level band, so a boundary moved by one level
// fails: 4 still gives 1 point and 5 gives 2. INT_MIN and INT_MAX show that the outer bands are
// open-ended.
TEST(PickupLadder, BandEdges) {
  struct Case {
    int level, points;
    const char* text;
    int threshold;
  };
  // Threshold 0 in the lowest band goes with a controller that keeps its starting
  // amount_ball_recive of 15 at level 3. The top band begins at 201, not 200, hence the two rows
  // worth 30 at 199 and 200.
  const Case cases[] = {
      {INT_MIN, 1, "+1", 0}, {-5, 1, "+1", 0},    {0, 1, "+1", 0},         {4, 1, "+1", 0},     {5, 2, "+2", 14},
      {14, 2, "+2", 14},     {15, 4, "+4", 13},   {29, 4, "+4", 13},       {30, 6, "+6", 12},   {44, 6, "+6", 12},
      {45, 8, "+8", 11},     {74, 8, "+8", 11},   {75, 10, "+10", 10},     {99, 10, "+10", 10}, {100, 15, "+15", 9},
      {129, 15, "+15", 9},   {130, 20, "+20", 8}, {159, 20, "+20", 8},     {160, 30, "+30", 7}, {199, 30, "+30", 7},
      {200, 30, "+30", 7},   {201, 45, "+45", 7}, {INT_MAX, 45, "+45", 7},
  };
  for (const Case& c : cases) {
    const run::PickupValue v = run::pickup_value_for_level(c.level);
    EXPECT_EQ(v.points, c.points) << c.level;
    EXPECT_EQ(v.text, c.text) << c.level;
    EXPECT_EQ(v.praise_threshold, c.threshold) << c.level;
  }
}

TEST(PickupLadder, PraiseTable) {
  struct Case {
    int k, picture;
    const char* word;
  };
  // Draws 4 to 6 share picture 4 and differ only in the word. Out-of-range draws still give
  // praise: 0 gets the result of 1, and 7 that of 6.
  const Case cases[] = {{1, 1, "Nice!"},  {2, 2, "WoW!"},       {3, 3, "Amazing"}, {4, 4, "Great"},
                        {5, 4, "Super!"}, {6, 4, "Fantastic!"}, {0, 1, "Nice!"},   {7, 4, "Fantastic!"}};
  for (const Case& c : cases) {
    const run::Praise p = run::praise_for_draw(c.k);
    EXPECT_EQ(p.picture, c.picture) << c.k;
    EXPECT_EQ(p.word, c.word) << c.k;
  }
}
