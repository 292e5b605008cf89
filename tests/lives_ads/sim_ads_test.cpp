// The simulator's `ads` words: what a bad line is (found before anything runs), and closing or
// tapping an ad when none is up. What they do to a running game is told by tests/game/ads_*.sim.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/sim/sim_script.h"

namespace {

using namespace platform::app;

struct SimRun {
  int status;
  std::string err;
};

SimRun run(const std::string& script) {
  host::HostOptions options;
  options.scene_file = std::string(TAPDRIFT_TESTS_DIR) + "/fixtures/sample.json";
  std::ostringstream out, err;
  const int status = platform::sim::run_script(options, script, out, err);
  return {status, err.str()};
}

}  // namespace

TEST(SimAds, BadLinesStopTheScriptBeforeItRuns) {
  const char* bad[] = {
      "ads",           "ads fill 1.5 delay 1", "ads fill -0.1 delay 1",   "ads fill 0.5 delay -1",
      "ads fill 0.5",  "ads fill x delay 1",   "ads delay 1 fill 0.5",    "ads on",
      "ads close now", "print ads:shown",      "expect ads:nothing == 1",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    // The launch before it must not run: a bad line anywhere stops the whole script.
    const SimRun r = run(std::string("launch\n") + line + "\n");
    EXPECT_EQ(r.status, platform::sim::k_sim_bad);
    EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  }
  EXPECT_EQ(run("ads fill 0 delay 0\nads fill 1 delay 2.5\nads off\nlaunch\n").status, platform::sim::k_sim_ok);
}

TEST(SimAds, CloseAndClickNeedAnAdOnScreen) {
  for (const char* word : {"close", "click"}) {
    SCOPED_TRACE(word);
    SimRun r = run(std::string("ads ") + word + "\n");
    EXPECT_EQ(r.status, platform::sim::k_sim_bad);
    EXPECT_NE(r.err.find("launch"), std::string::npos) << r.err;
    r = run(std::string("launch\nframes 2\nads ") + word + "\n");
    EXPECT_EQ(r.status, platform::sim::k_sim_bad);
    EXPECT_NE(r.err.find("no ad is on screen"), std::string::npos) << r.err;
  }
  const SimRun r =
      run("launch\nexpect ads:showing == null\nexpect ads:rewardedShown == 0\n"
          "expect ads:interstitialLoaded == false\n");
  EXPECT_EQ(r.status, platform::sim::k_sim_ok) << r.err;
}
