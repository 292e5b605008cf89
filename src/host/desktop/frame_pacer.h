// The desktop window's frame-rate cap. With vsync the display paces the frames and the cap only
// guards against displays that do not honour it (a virtual display); without it the cap alone
// paces them. Either way the frames must come at even intervals: a cap that is not the display's
// own rate (60 on a 144 Hz screen) makes vsync round each frame up to two or three refreshes,
// 13.9 and 20.8 ms in turn, so by default the cap is the refresh rate of the window's monitor.
//
// The pacer wakes a little before each frame is due (`slack`), so that a swap that waits for the
// display's refresh never misses the one it aims at, and it anchors each frame on when the swap
// really returned, never more than half the slack ahead of the schedule, so that a display a
// little faster than its nominal rate cannot drift out of step with it.
#pragma once

#include <chrono>

namespace platform::app::desktop {

// A frame-rate cap setting (the window's, the play command's) that means: the refresh rate of the
// monitor the window is on.
inline constexpr int k_display_refresh_rate = -1;

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // `fps` frames a second at most (0: no cap). With `vsync` the pacer wakes early by the slack.
  void set_rate(double fps, bool vsync);
  double rate() const { return fps_; }

  // When to wake before the next swap (the time point itself when there is no cap, or for the
  // first frame).
  Clock::time_point wake_time(Clock::time_point now) const;
  // The swap of a frame returned at `now`.
  void presented(Clock::time_point now);

 private:
  double fps_ = 0.0;
  Clock::duration budget_{0}, slack_{0};
  Clock::time_point last_{};
  bool started_ = false;
};

// The frame-rate cap the window uses by default for a display of `refresh_hz` (0 when the display
// does not say): its own rate, or 60.
double cap_for_refresh_rate(int refresh_hz);

}  // namespace platform::app::desktop
