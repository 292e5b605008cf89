// The autopilot's forecast of the world's travel: how far the track will have moved toward the
// ball after each of the next frames. The track moves at the ground speed while the ball rolls
// on a segment, rushes at the jump speed from the moment a segment's far end has passed under
// the ball until the ball lands on the next segment, and then goes on a little faster than
// before. What the pilot cannot see exactly (where the ball leaves and meets the segments, how
// much faster it goes after landing) are assumptions, so a pilot forecasts the earliest and the
// latest travel and keeps clear of obstacles over both.
#pragma once

#include <array>

namespace tools {

// One segment of the track, by the world z of its near and far ends.
struct TrackStretch {
  float near_z = 0.0f;
  float far_z = 0.0f;
};

inline constexpr int k_forecast_max_frames = 240;
inline constexpr int k_forecast_max_segments = 32;

struct TravelSituation {
  float ball_z = 0.0f;
  float speed_now = 0.0f;     // the world's speed in the last frame
  bool airborne = false;      // the ball is in a jump now
  float ground_speed = 0.0f;  // the speed of the last roll (when airborne: the roll before the jump)
  float jump_speed = 22.0f;
  float dt = 1.0f / 60.0f;  // seconds of each coming frame
  int frames = 0;           // 1 to k_forecast_max_frames
  // The active segments, in track order (nearest first); at most k_forecast_max_segments used.
  const TrackStretch* segments = nullptr;
  int segment_count = 0;
};

struct TravelAssumptions {
  float takeoff_past = 0.0f;  // a take-off comes when a far end is this far past the ball
  float landing_past = 0.0f;  // a landing comes when a near end is this far past the ball
  float landing_gain = 0.0f;  // the ground speed grows by this at each landing
};

class TravelForecast {
 public:
  // Forecasts the next `s.frames` frames. Allocates nothing.
  void forecast(const TravelSituation& s, const TravelAssumptions& a);

  int frames() const { return frames_; }
  // How far the track has moved toward the ball after frame `frame` (0: now, 0).
  float distance(int frame) const { return distance_[frame]; }
  // The speed and whether the ball is in a jump during frame `frame` (1..frames).
  float speed(int frame) const { return speed_[frame]; }
  bool airborne(int frame) const { return airborne_[frame]; }
  // The first frame after which the travel exceeds `d`, or frames() + 1 when it never does.
  int first_frame_beyond(float d) const;
  // The last frame after which the travel is still below `d`, or 0 when none of frames 1.. is.
  int last_frame_below(float d) const;

 private:
  int frames_ = 0;
  std::array<float, k_forecast_max_frames + 1> distance_{};
  std::array<float, k_forecast_max_frames + 1> speed_{};
  std::array<bool, k_forecast_max_frames + 1> airborne_{};
};

}  // namespace tools
