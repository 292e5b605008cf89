// The run watch stands between the world and the real store: whatever the store does besides
// reading and writing (saving a frame's writes together, telling the player about their saved
// progress) must still reach it while a run is recorded.
#include "replay/run_watch.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/world.h"

namespace {

class CountingPreferences final : public platform::core::Preferences {
 public:
  int get_int(const std::string& key, int fallback) override { return fallback; }
  void set_int(const std::string& key, int value) override { ++writes; }
  bool has(const std::string& key) override { return false; }
  void end_frame() override { ++frame_ends; }
  std::string take_notice() override { return "restored"; }
  int writes = 0;
  int frame_ends = 0;
};

TEST(RunWatch, PassesTheFrameEndAndTheNoticeOnToTheStore) {
  platform::core::World world;
  CountingPreferences store;
  replay::RunWatch watch(store, world);
  watch.set_int("frsply", 1);
  watch.end_frame();
  EXPECT_EQ(store.writes, 1);
  EXPECT_EQ(store.frame_ends, 1);
  EXPECT_EQ(watch.take_notice(), "restored");
}

}  // namespace
