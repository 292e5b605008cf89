// The replay viewer's time controls in the window: Space pauses and resumes, F switches double
// speed, R asks for a start from the launch; an ended replay runs no more frames; other keys are
// not the controls'.
#include <gtest/gtest.h>

#include "host/desktop/play_host.h"
#include "host/desktop/replay_window.h"

namespace {

using platform::app::ReplayViewer;
using platform::app::desktop::ReplayControls;

class CountingViewer final : public ReplayViewer {
 public:
  explicit CountingViewer(std::uint64_t total) : total_(total) {}
  std::string launch() override { return run_ = 0, ""; }
  bool done() const override { return run_ >= total_; }
  void step() override { ++run_; }
  std::uint64_t frames_run() const override { return run_; }
  std::uint64_t total_frames() const override { return total_; }
  int take_taps(Tap*, int) override { return 0; }
  std::string caption() const override { return "level 1"; }
  std::string computed_end() const override { return ""; }

 private:
  std::uint64_t run_ = 0, total_;
};

TEST(ReplayControls, SpacePausesFDoublesRRestartsAndAnEndedReplayStops) {
  ReplayControls c(std::make_unique<CountingViewer>(3));
  EXPECT_EQ(c.frames_to_run(), 1);
  struct Step {
    int key;
    bool control;
    int frames;
  };
  for (const Step& s :
       {Step{' ', true, 0}, Step{'F', true, 0}, Step{' ', true, 2}, Step{'F', true, 1}, Step{'Q', false, 1}}) {
    EXPECT_EQ(c.key(s.key), s.control) << s.key;
    EXPECT_EQ(c.frames_to_run(), s.frames) << s.key;
  }
  EXPECT_FALSE(c.take_restart());
  EXPECT_TRUE(c.key('R'));
  EXPECT_TRUE(c.take_restart());
  EXPECT_FALSE(c.take_restart());
  for (int i = 0; i < 3; ++i) c.viewer().step();
  EXPECT_EQ(c.frames_to_run(), 0);
}

}  // namespace
