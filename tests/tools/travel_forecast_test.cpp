// The travel forecast: ground speed until a far end passes, the jump speed until the next near
// end, then the ground speed grown by the landing gain; from a roll and from the middle of a
// jump; and the frame searches over it.
#include "tools/travel_forecast.h"

#include <gtest/gtest.h>

#include <array>

using tools::TrackStretch;
using tools::TravelAssumptions;
using tools::TravelForecast;
using tools::TravelSituation;

namespace {

// Two segments with a gap: the ball at z 0 rolls on the first, whose far end is 10 ahead.
const std::array<TrackStretch, 2> k_track{{{-40.0f, 10.0f}, {45.0f, 95.0f}}};

TravelSituation rolling(int frames) {
  TravelSituation s;
  s.ball_z = 0.0f;
  s.speed_now = 10.0f;
  s.ground_speed = 10.0f;
  s.jump_speed = 22.0f;
  s.dt = 0.1f;
  s.frames = frames;
  s.segments = k_track.data();
  s.segment_count = static_cast<int>(k_track.size());
  return s;
}

TEST(TravelForecast, RollsJumpsAndLandsFaster) {
  TravelForecast f;
  f.forecast(rolling(40), TravelAssumptions{0.0f, 0.0f, 0.5f});
  // Ten frames of 1 bring the far end to the ball; the next frame already rushes.
  EXPECT_FLOAT_EQ(f.distance(10), 10.0f);
  EXPECT_FALSE(f.airborne(10));
  EXPECT_FLOAT_EQ(f.speed(10), 10.0f);
  EXPECT_TRUE(f.airborne(11));
  EXPECT_FLOAT_EQ(f.speed(11), 22.0f);
  // 2.2 a frame from 10: past the near end (45) after 16 frames of the jump, at frame 26.
  EXPECT_TRUE(f.airborne(26));
  EXPECT_NEAR(f.distance(26), 45.2f, 1e-3f);
  EXPECT_FALSE(f.airborne(27));
  EXPECT_FLOAT_EQ(f.speed(27), 10.5f);
  EXPECT_NEAR(f.distance(27), 46.25f, 1e-3f);
}

TEST(TravelForecast, AssumptionsMoveTheChangesOfSpeed) {
  TravelForecast early, late;
  early.forecast(rolling(40), TravelAssumptions{0.0f, 3.0f, 0.5f});
  late.forecast(rolling(40), TravelAssumptions{1.0f, -0.5f, 0.0f});
  // A take-off 1 further on comes one frame later; an early landing and no gain make the
  // forecast slower from there on, so the two bound what happens.
  EXPECT_TRUE(early.airborne(11));
  EXPECT_FALSE(late.airborne(11));
  EXPECT_TRUE(late.airborne(12));
  EXPECT_TRUE(early.airborne(27));
  EXPECT_FLOAT_EQ(late.speed(27), 22.0f);
  EXPECT_FLOAT_EQ(late.speed(28), 10.0f);
  for (int frame = 1; frame <= 40; ++frame) EXPECT_GE(early.distance(frame), late.distance(frame)) << frame;
}

TEST(TravelForecast, FromTheMiddleOfAJump) {
  TravelSituation s = rolling(10);
  s.airborne = true;
  s.speed_now = 22.0f;
  s.ball_z = 30.0f;  // over the gap: the first segment is behind, it lands on the second
  TravelForecast f;
  f.forecast(s, TravelAssumptions{0.0f, 0.0f, 0.0f});
  // 15 to the near end at 2.2 a frame: seven frames of jump, then the roll at 10.
  EXPECT_TRUE(f.airborne(7));
  EXPECT_FALSE(f.airborne(8));
  EXPECT_FLOAT_EQ(f.speed(8), 10.0f);

  // With no segments at all the world keeps the speed it has.
  s.segment_count = 0;
  f.forecast(s, TravelAssumptions{});
  EXPECT_NEAR(f.distance(10), 22.0f, 1e-3f);
}

TEST(TravelForecast, FindsTheFramesAroundADistance) {
  TravelForecast f;
  f.forecast(rolling(10), TravelAssumptions{});
  // After frame k the travel is k.
  EXPECT_EQ(f.first_frame_beyond(3.5f), 4);
  EXPECT_EQ(f.first_frame_beyond(3.0f), 4);  // beyond, not at
  EXPECT_EQ(f.last_frame_below(3.5f), 3);
  EXPECT_EQ(f.last_frame_below(3.0f), 2);  // below, not at
  EXPECT_EQ(f.first_frame_beyond(-1.0f), 1);
  EXPECT_EQ(f.last_frame_below(0.5f), 0);
  EXPECT_EQ(f.first_frame_beyond(50.0f), 11);
  EXPECT_EQ(f.last_frame_below(50.0f), 10);
}

}  // namespace
