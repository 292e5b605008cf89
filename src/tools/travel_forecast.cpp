// The travel forecast: the take-offs and landings ahead, then the travel frame by frame.
#include "tools/travel_forecast.h"

#include <algorithm>

namespace tools {

namespace {

struct Change {
  float at = 0.0f;  // the travel at which it comes
  bool takeoff = false;
};

}  // namespace

void TravelForecast::forecast(const TravelSituation& s, const TravelAssumptions& a) {
  frames_ = std::clamp(s.frames, 0, k_forecast_max_frames);
  const int count = s.segments ? std::clamp(s.segment_count, 0, k_forecast_max_segments) : 0;

  // The changes of speed ahead, in the order they come.
  std::array<Change, 2 * k_forecast_max_segments + 1> changes{};
  int n = 0;
  int next = 0;
  if (!s.airborne) {
    // The segment under the ball: the first whose take-off point is still ahead.
    while (next < count && s.segments[next].far_z - s.ball_z + a.takeoff_past <= 0.0f) ++next;
    if (next < count) changes[n++] = {s.segments[next].far_z - s.ball_z + a.takeoff_past, true};
    ++next;
  } else {
    // The segment it lands on: the first whose far end is still ahead.
    while (next < count && s.segments[next].far_z <= s.ball_z) ++next;
  }
  for (; next < count; ++next) {
    changes[n++] = {s.segments[next].near_z - s.ball_z + a.landing_past, false};
    changes[n++] = {s.segments[next].far_z - s.ball_z + a.takeoff_past, true};
  }

  float travel = 0.0f;
  float speed = s.speed_now;
  bool air = s.airborne;
  float ground = s.ground_speed;
  int c = 0;
  distance_[0] = 0.0f;
  for (int f = 1; f <= frames_; ++f) {
    // The contact that changes the speed is seen in the physics step, before the frame's move.
    while (c < n && travel >= changes[c].at) {
      if (changes[c].takeoff) {
        air = true;
        speed = s.jump_speed;
      } else {
        air = false;
        ground += a.landing_gain;
        speed = ground;
      }
      ++c;
    }
    speed_[f] = speed;
    airborne_[f] = air;
    travel += speed * s.dt;
    distance_[f] = travel;
  }
}

int TravelForecast::first_frame_beyond(float d) const {
  // Travel never decreases, so the frames beyond `d` are a tail of the forecast.
  const auto* begin = distance_.begin() + 1;
  const auto* end = distance_.begin() + 1 + frames_;
  return static_cast<int>(std::upper_bound(begin, end, d) - distance_.begin());
}

int TravelForecast::last_frame_below(float d) const {
  const auto* begin = distance_.begin() + 1;
  const auto* end = distance_.begin() + 1 + frames_;
  return static_cast<int>(std::lower_bound(begin, end, d) - distance_.begin()) - 1;
}

}  // namespace tools
