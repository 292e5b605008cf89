// The world's resolution follows the frames drawn: down at once when they are slow, up only after
// a while of quick ones, and a rung too slow for the device is retried ever more rarely.
#include "platform/render/resolution_governor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using platform::render::ResolutionGovernor;
using platform::render::ResolutionRung;

constexpr double k_display = 1.0 / 60.0;

std::vector<ResolutionRung> ladder() { return {{2.0, 4}, {2.0, 0}, {1.5, 0}, {1.0, 0}, {0.75, 0}}; }

// Drives the governor for `windows` windows with a device whose frame takes interval(rung);
// returns the rung after each window.
std::vector<std::size_t> drive(ResolutionGovernor& g, int windows, const std::function<double(std::size_t)>& interval) {
  std::vector<std::size_t> rungs;
  for (int w = 0; w < windows; ++w) {
    for (int f = 0; f < ResolutionGovernor::k_window; ++f) g.frame(interval(g.index()));
    rungs.push_back(g.index());
  }
  return rungs;
}

TEST(ResolutionGovernor, HoldsWhileTheDisplayRateHoldsAndStepsDownFasterTheSlowerTheFrames) {
  ResolutionGovernor steady(ladder(), 1);
  for (std::size_t r : drive(steady, 40, [](std::size_t) { return k_display; })) EXPECT_LE(r, 1u);

  // Every rung is too slow: down to the last, and it stays there; a rung a window when a little
  // slow, more at once when far off.
  struct Case {
    double frames;  // display frames per drawn frame
    std::vector<std::size_t> rungs;
  };
  const Case cases[] = {
      {1.4, {1, 2, 3, 4, 4, 4}},
      {2.0, {2, 4, 4, 4, 4, 4}},
      {3.0, {3, 4, 4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    ResolutionGovernor slow(ladder(), 0);
    drive(slow, 1, [](std::size_t) { return k_display; });  // the display's rate is seen first
    EXPECT_EQ(drive(slow, 6, [&](std::size_t) { return c.frames * k_display; }), c.rungs) << c.frames;
    EXPECT_NEAR(slow.rate(), 60.0 / c.frames, 0.01);
  }
}

TEST(ResolutionGovernor, StepsUpOnlyAfterQuickWindowsAndRetriesAFailedRungEverMoreRarely) {
  // A device that holds 60 Hz at rung 2 and below, and draws 40 frames a second above.
  auto device = [](std::size_t rung) { return rung < 2 ? 1.0 / 40.0 : k_display; };
  ResolutionGovernor g(ladder(), 3);
  const std::vector<std::size_t> rungs = drive(g, 600, device);
  // Up from 3 to 2 after the quick windows, never straight away.
  ASSERT_EQ(rungs[ResolutionGovernor::k_quick_windows - 2], 3u);
  EXPECT_EQ(rungs[ResolutionGovernor::k_quick_windows - 1], 2u);
  int tries = 0;
  for (std::size_t i = 1; i < rungs.size(); ++i) tries += rungs[i] == 1 && rungs[i - 1] == 2;
  // Each failure doubles the wait: 600 windows (five minutes at 60 Hz) hold 7 tries (a wait that
  // stayed at 8 windows would make it over 40).
  EXPECT_GE(tries, 2);
  EXPECT_LE(tries, 8);
  // Once up, it never falls below the rung the device holds.
  for (std::size_t i = ResolutionGovernor::k_quick_windows - 1; i < rungs.size(); ++i)
    EXPECT_TRUE(rungs[i] == 1 || rungs[i] == 2) << i << ": " << rungs[i];
}

TEST(ResolutionGovernor, LongGapsAndEmptyOrShortLaddersMoveNothing) {
  ResolutionGovernor g(ladder(), 0);
  drive(g, 1, [](std::size_t) { return k_display; });
  // A hidden page or a stall of the browser is no measure of the drawing.
  for (double gap : {0.0, -1.0, 0.3, 5.0}) {
    for (int f = 0; f < 3 * ResolutionGovernor::k_window; ++f) EXPECT_FALSE(g.frame(gap));
  }
  EXPECT_EQ(g.index(), 0u);

  ResolutionGovernor empty({}, 7);
  EXPECT_EQ(empty.index(), 0u);
  drive(empty, 5, [](std::size_t) { return 0.1; });
  EXPECT_EQ(empty.index(), 0u);
  ResolutionGovernor past_end(ladder(), 99);
  EXPECT_EQ(past_end.index(), ladder().size() - 1);
}

}  // namespace
