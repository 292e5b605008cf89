// The frame time a window or a page hands the game: the measured time in whole steps of 1/240 s,
// with what rounding left over carried into the next frame. The game's clock keeps up with the
// wall clock, and at a steady frame rate the frame times repeat exactly, so a recorded run's frame
// times pack into a few runs of the same value.
#pragma once

#include <cmath>

namespace platform::app {

class FrameQuantizer {
 public:
  static constexpr double k_step_seconds = 1.0 / 240.0;

  // The frame time for a frame measured as `measured` seconds (never below one step).
  float next(double measured) {
    const double wanted = measured + carry_;
    double steps = std::round(wanted / k_step_seconds);
    if (steps < 1.0) steps = 1.0;
    const double dt = steps * k_step_seconds;
    carry_ = wanted - dt;
    // A long stall (a dragged window, a hidden tab) is not caught up later: the world clamps it.
    if (carry_ > 0.25 || carry_ < -0.25) carry_ = 0.0;
    return static_cast<float>(dt);
  }

 private:
  double carry_ = 0.0;
};

}  // namespace platform::app
