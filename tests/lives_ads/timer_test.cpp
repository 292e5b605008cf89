// The lives counter's clock text at the edges (a paused clock, no leading zero, a clock that a
// long frame takes below zero), and counters at the ends of the 32-bit range.
#include "lives_ads/timer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "lives_ads/ads_manager.h"
#include "platform/core/world.h"
#include "platform/ui/text.h"
#include "state/prefs_keys.h"
#include "state/registry.h"

namespace {

using platform::core::World;

class TimerTest : public ::testing::Test {
 protected:
  World w;
  Timer* timer = nullptr;
  platform::ui::Text* clock = nullptr;
  platform::ui::Text* life = nullptr;
  platform::core::Object* panel = nullptr;

  void SetUp() override {
    w.begin_batch();
    clock = w.create_object("timeText")->add_component<platform::ui::Text>();
    clock->set_enabled(false);
    life = w.create_object("Life")->add_component<platform::ui::Text>();
    panel = w.create_object("VideoPanel");
    timer = w.create_object("Lives")->add_component<Timer>();
    timer->timeText = state_handle(clock);
    timer->Life = state_handle(life);
    timer->VideoPanel = panel->handle();
    w.end_batch();
  }
  // The lives clock of the world (a static field of Timer).
  state::GameContext& lives() { return state::game(w); }

  template <class T>
  static platform::core::Handle<T> state_handle(T* c) {
    const auto r = c->handle();
    return platform::core::Handle<T>(r.world(), r.index(), r.generation());
  }

  void save(int lives) { w.prefs().set_int(state::k_LifeCounter, lives); }
  int saved() { return w.prefs().get_int(state::k_LifeCounter, -12345); }
};

}  // namespace

TEST_F(TimerTest, ClockTextAtZeroLives) {
  struct Case {
    float clock_before;
    float frame_seconds;
    const char* text;
    int lives_after;
  };
  const Case cases[] = {
      {60.0f, 0.0f, "1:0", 0},           // paused at a full minute
      {60.0f, 1.0f / 60.0f, "0:59", 0},  // the first frame of a countdown
      {10.01f, 1.0f / 60.0f, "0:9", 0},  // no leading zero
      {0.1f, 0.3f, "0:0", 1},            // below zero: cut toward zero, and the life comes at once
  };
  save(0);
  w.frame(0.0f);  // the load, and the launch's life
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    lives().LifeCounter = 0;
    lives().startTime = c.clock_before;
    panel->set_active(true);
    w.frame(c.frame_seconds);
    EXPECT_EQ(clock->text, c.text);
    EXPECT_EQ(lives().LifeCounter, c.lives_after);
    EXPECT_FALSE(lives().stop);
    if (c.lives_after == 1) {
      EXPECT_EQ(saved(), 1);
      EXPECT_EQ(lives().startTime, 60.0f);
      EXPECT_FALSE(clock->enabled());
      EXPECT_FALSE(panel->active_self());
    } else {
      EXPECT_TRUE(clock->enabled());
      EXPECT_TRUE(panel->active_self());
    }
  }
}

// A negative counter never runs the clock; the counter only gains the launch's life. Sums past
// the 32-bit range wrap instead of overflowing.
TEST_F(TimerTest, OddCountersPlayOn) {
  save(-3);
  w.frame(1.0f / 60.0f);
  EXPECT_EQ(lives().LifeCounter, -2);
  EXPECT_EQ(saved(), -2);
  w.frame(0.3f);
  w.frame(0.3f);
  EXPECT_EQ(lives().LifeCounter, -2);
  EXPECT_EQ(lives().startTime, 60.0f);
  EXPECT_FALSE(clock->enabled());
  EXPECT_EQ(life->text, "-2");

  lives().startTime = 0.0f;
  lives().LifeCounter = INT_MAX;
  w.frame(1.0f / 60.0f);
  EXPECT_EQ(lives().LifeCounter, INT_MIN);
  EXPECT_EQ(saved(), INT_MIN);
  w.frame(1.0f / 60.0f);
  EXPECT_EQ(life->text, "-2147483648");

  auto* ads = w.create_object("AdsManager")->add_component<AdsManager>();
  lives().LifeCounter = INT_MAX - 5;
  ads->AddLife();
  EXPECT_EQ(lives().LifeCounter, INT_MIN + 4);
  EXPECT_EQ(saved(), INT_MIN + 4);
}
