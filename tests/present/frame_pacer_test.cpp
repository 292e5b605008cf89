// The window's frame-rate cap against displays simulated on a clock: frames come at even
// intervals whether the display honours vsync or not, at its own rate or at a cap below it, and a
// display a little off its nominal rate never makes a frame miss its refresh. And which keys tap.
#include "host/desktop/frame_pacer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "host/desktop/desktop_window.h"

namespace {

using platform::app::desktop::FramePacer;
using Clock = FramePacer::Clock;
using std::chrono::duration;

struct Display {
  double refresh_hz = 60.0;  // the display's true rate
  bool waits = true;         // the swap waits for the next refresh (vsync honoured)
};

// Frame intervals in milliseconds: each frame works `work_ms`, waits as the pacer says and swaps.
std::vector<double> run(FramePacer& pacer, const Display& d, int frames, double work_ms = 2.0) {
  const auto ms = [](double v) { return std::chrono::duration_cast<Clock::duration>(duration<double, std::milli>(v)); };
  const double period_ms = 1000.0 / d.refresh_hz;
  Clock::time_point t{std::chrono::seconds(100)};
  const Clock::time_point origin = t;
  std::vector<double> intervals;
  Clock::time_point last{};
  for (int i = 0; i < frames; ++i) {
    t += ms(work_ms);
    t = std::max(t, pacer.wake_time(t));
    if (d.waits) {
      const double since = duration<double, std::milli>(t - origin).count();
      t = origin + ms(std::ceil(since / period_ms + 1e-9) * period_ms);
    }
    pacer.presented(t);
    if (i > 0) intervals.push_back(duration<double, std::milli>(t - last).count());
    last = t;
  }
  return intervals;
}

}  // namespace

TEST(FramePacer, FramesComeAtEvenIntervalsOnEveryKindOfDisplay) {
  const struct {
    const char* what;
    Display display;
    double cap;
    bool vsync;
    double expect_ms;  // every interval, within 2 %
  } cases[] = {
      {"144 Hz display at its own rate", {144.0, true}, 144.0, true, 1000.0 / 144.0},
      {"60 Hz display at its own rate", {60.0, true}, 60.0, true, 1000.0 / 60.0},
      {"a cap of 30 on a 60 Hz display", {60.0, true}, 30.0, true, 1000.0 / 30.0},
      {"a cap of 72 on a 144 Hz display", {144.0, true}, 72.0, true, 1000.0 / 72.0},
      {"a display a little faster than it says", {60.06, true}, 60.0, true, 1000.0 / 60.06},
      {"a display a little slower than it says", {59.94, true}, 60.0, true, 1000.0 / 59.94},
      {"a virtual display that does not wait", {60.0, false}, 60.0, true, 1000.0 / 60.0},
      {"no vsync", {60.0, false}, 60.0, false, 1000.0 / 60.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FramePacer pacer;
    pacer.set_rate(c.cap, c.vsync);
    const std::vector<double> intervals = run(pacer, c.display, 5000);
    // The first frames find the pace (the first may come a slack early).
    const auto [lo, hi] = std::minmax_element(intervals.begin() + 2, intervals.end());
    EXPECT_NEAR(*lo, c.expect_ms, c.expect_ms * 0.02);
    EXPECT_NEAR(*hi, c.expect_ms, c.expect_ms * 0.02);
  }
}

TEST(FramePacer, NoCapNeverWaitsAndAnUnknownRefreshRateMeans60) {
  FramePacer pacer;
  pacer.set_rate(0.0, true);
  const Clock::time_point now = Clock::now();
  pacer.presented(now);
  EXPECT_EQ(pacer.wake_time(now), now);
  EXPECT_EQ(platform::app::desktop::cap_for_refresh_rate(0), 60.0);
  EXPECT_EQ(platform::app::desktop::cap_for_refresh_rate(165), 165.0);
}

TEST(WindowKeys, SpaceReturnUpAndWTapEscapeIsBackAndAHeldKeyTapsOnce) {
  using platform::app::desktop::key_meaning;
  using platform::app::desktop::KeyMeaning;
  const struct {
    int key, action;
    KeyMeaning meaning;
  } cases[] = {
      {GLFW_KEY_SPACE, GLFW_PRESS, KeyMeaning::confirm}, {GLFW_KEY_ENTER, GLFW_PRESS, KeyMeaning::confirm},
      {GLFW_KEY_KP_ENTER, GLFW_PRESS, KeyMeaning::confirm}, {GLFW_KEY_UP, GLFW_PRESS, KeyMeaning::tap},
      {GLFW_KEY_W, GLFW_PRESS, KeyMeaning::tap},        {GLFW_KEY_ESCAPE, GLFW_PRESS, KeyMeaning::back},
      {GLFW_KEY_SPACE, GLFW_REPEAT, KeyMeaning::none},  {GLFW_KEY_SPACE, GLFW_RELEASE, KeyMeaning::none},
      {GLFW_KEY_ESCAPE, GLFW_REPEAT, KeyMeaning::none}, {GLFW_KEY_DOWN, GLFW_PRESS, KeyMeaning::none},
      {GLFW_KEY_A, GLFW_PRESS, KeyMeaning::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(key_meaning(c.key, c.action), c.meaning);
  }
}
