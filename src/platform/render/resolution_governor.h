// Holds the display's frame rate by the resolution the world is drawn at: it watches the time
// between drawn frames and moves along a ladder of rungs (pixels per CSS pixel for the world, and
// samples per pixel), from the sharpest to the cheapest. Text and controls are no part of it: they
// are drawn at the canvas's own resolution whatever the rung.
//
// Frames are judged by windows of k_window frames (their median interval, so that one hitch moves
// nothing). A window of frames 15% longer than the display's (below 52 a second on a 60 Hz
// display) steps down a rung at once, two rungs past 1.6 display frames and three past 2.4, so
// that a device far off finds its rung in a few windows. Only a run of quick windows steps up, and
// a rung that was found too slow is not tried again for a while, twice as long each time it
// fails: the picture does not visibly pump between two rungs.
#pragma once

#include <cstddef>
#include <vector>

namespace platform::render {

struct ResolutionRung {
  double world_ratio = 1.0;  // world pixels per CSS pixel
  int samples = 0;           // multisampling: 0 or 1 for none
};

class ResolutionGovernor {
 public:
  static constexpr int k_window = 30;
  // Quick windows in a row before a step up.
  static constexpr int k_quick_windows = 4;
  // A rung that failed waits this many windows (doubled at each further failure) before a retry.
  static constexpr int k_first_wait = 8;

  // The ladder, sharpest first, and the rung to start at (the device's preset).
  ResolutionGovernor(std::vector<ResolutionRung> rungs, std::size_t start);

  // One frame drawn `seconds` after the one before. Returns true when the rung changed.
  bool frame(double seconds);

  const ResolutionRung& rung() const { return rungs_[at_]; }
  std::size_t index() const { return at_; }
  // The last full window's frames per second (0 before the first).
  double rate() const { return last_median_ > 0.0 ? 1.0 / last_median_ : 0.0; }

 private:
  void move_to(std::size_t rung);

  std::vector<ResolutionRung> rungs_;
  std::size_t at_ = 0;
  std::vector<double> window_;
  double display_interval_ = 1.0 / 60.0;  // the quickest median seen, at most a 60 Hz frame
  double last_median_ = 0.0;
  int quick_windows_ = 0;
  std::vector<int> wait_;         // per rung: windows left before it may be tried again
  std::vector<int> next_wait_;    // per rung: the wait its next failure earns
};

}  // namespace platform::render
