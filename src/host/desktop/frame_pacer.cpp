// The frame-rate cap's schedule.
#include "host/desktop/frame_pacer.h"

#include <algorithm>

namespace platform::app::desktop {

namespace {

// A display that does not say how fast it refreshes is taken for the common 60 Hz.
constexpr int k_fallback_refresh_hz = 60;
// How early the pacer wakes under vsync: an eighth of a frame, at most a millisecond.
constexpr double k_slack_share = 1.0 / 8.0;
constexpr std::chrono::microseconds k_max_slack{1000};

}  // namespace

void FramePacer::set_rate(double fps, bool vsync) {
  fps_ = std::max(fps, 0.0);
  if (fps_ <= 0.0) {
    budget_ = slack_ = Clock::duration{0};
    return;
  }
  budget_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps_));
  slack_ = vsync ? std::min(std::chrono::duration_cast<Clock::duration>(budget_ * k_slack_share),
                            std::chrono::duration_cast<Clock::duration>(k_max_slack))
                 : Clock::duration{0};
}

FramePacer::Clock::time_point FramePacer::wake_time(Clock::time_point now) const {
  if (fps_ <= 0.0 || !started_) return now;
  return std::max(now, last_ + budget_ - slack_);
}

void FramePacer::presented(Clock::time_point now) {
  if (!started_ || fps_ <= 0.0) {
    last_ = now;
    started_ = true;
    return;
  }
  const Clock::time_point due = last_ + budget_;
  if (now < due - slack_ + slack_ / 4) {
    // The swap came back as soon as the pacer woke: the display did not wait for a refresh, so
    // the schedule alone paces the frames.
    last_ = due;
  } else {
    // The display's refresh (or a late frame) sets the pace: follow it, but never anchor more
    // than half the slack ahead of it, so that a display a little faster than its nominal rate
    // keeps the wake-up before its refresh. A late frame starts the next budget from now rather
    // than rushing to catch up.
    last_ = std::max(now, due - slack_ / 2);
  }
}

double cap_for_refresh_rate(int refresh_hz) { return refresh_hz > 0 ? refresh_hz : k_fallback_refresh_hz; }

}  // namespace platform::app::desktop
