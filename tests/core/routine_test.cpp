// Routines and delayed calls: timings at several frame times, owners removed or deactivated
// mid-wait, many runs alive at once.
#include <gtest/gtest.h>

#include "recorder.h"

using namespace platform::core;

namespace {

class Waiter : public Behaviour {
 public:
  std::vector<double> woke;  // game time at each resumption
  int finished = 0;
  int frames_seen = 0;
  Routine wait_then_note(float seconds) {
    co_await wait_seconds(seconds);
    woke.push_back(time().time);
    co_await wait_seconds(seconds);
    woke.push_back(time().time);
    ++finished;
  }
  Routine end_of_frame_twice() {
    co_await end_of_frame();
    ++frames_seen;
    co_await end_of_frame();
    ++frames_seen;
  }
  Routine per_frame(int n) {
    for (int i = 0; i < n; ++i) {
      ++frames_seen;
      co_await next_frame();
    }
  }
  void Note() { woke.push_back(time().time); }
};

}  // namespace

TAPDRIFT_CLASS(Waiter, "CoreTestWaiter", Behaviour) { c.method("Note", &Waiter::Note); }

TEST(Routines, WaitGameTimeAtSeveralFrameTimes) {
  for (float dt : {1.0f / 30, 1.0f / 60, 1.0f / 144, 0.25f}) {
    World w;
    auto* b = w.create_object("o")->add_component<Waiter>();
    b->start_routine(b->wait_then_note(0.5f));
    for (int i = 0; i < static_cast<int>(2.0f / dt) + 2; ++i) w.frame(dt);
    ASSERT_EQ(b->woke.size(), 2u) << dt;
    // It resumes in the first frame at or after the due time, never before.
    EXPECT_GE(b->woke[0], 0.5f - 1e-5f);
    EXPECT_LT(b->woke[0], 0.5f + dt + 1e-5f);
    EXPECT_GE(b->woke[1] - b->woke[0], 0.5f - 1e-5f);
    EXPECT_EQ(b->finished, 1);
    EXPECT_EQ(w.scheduler().live_routines(), 0u);
  }
}

// Late in a long session the clock still counts each frame exactly, and a wait or a delayed call
// that the clock jumped past ends in the next frame, once.
TEST(Routines, KeepTimeInALongSessionAndCatchUpAClockJumpInTheNextFrame) {
  for (double start : {0.0, 1e6, 3.6e6, 1e9}) {
    World w;
    w.advance_clock(start);
    auto* b = w.create_object("o")->add_component<Waiter>();
    b->start_routine(b->wait_then_note(0.5f));
    for (int i = 0; i < 30; ++i) w.frame(1.0f / 60);
    ASSERT_EQ(b->woke.size(), 1u) << start;
    EXPECT_NEAR(b->woke[0] - start, 0.5, 1e-6) << start;

    b->invoke("Note", 100.0f);
    w.advance_clock(1000.0);
    EXPECT_EQ(b->woke.size(), 1u);  // nothing runs between frames
    w.frame(1.0f / 60);
    ASSERT_EQ(b->woke.size(), 3u) << start;  // the routine's second wait and the call
    EXPECT_NEAR(b->woke[2] - start, 1000.5 + 1.0 / 60, 1e-6) << start;
    w.frame(1.0f / 60);
    EXPECT_EQ(b->woke.size(), 3u);
  }
}

TEST(Routines, StandStillAtTimeScaleZeroAndWaitAtLeastOneFrame) {
  World w;
  auto* b = w.create_object("o")->add_component<Waiter>();
  b->start_routine(b->wait_then_note(0.0f));
  EXPECT_TRUE(b->woke.empty());  // even a zero wait gives the frame back
  w.time().time_scale = 0.0f;
  w.frame(0.1f);
  EXPECT_EQ(b->woke.size(), 1u);  // due at once, but the second zero wait needs another frame
  b->start_routine(b->wait_then_note(1.0f));
  for (int i = 0; i < 100; ++i) w.frame(0.1f);
  EXPECT_EQ(b->woke.size(), 2u);  // the first routine's second wait; the 1 s one never comes due
  w.time().time_scale = 1.0f;
  for (int i = 0; i < 11; ++i) w.frame(0.1f);
  EXPECT_EQ(b->woke.size(), 3u);
}

TEST(Routines, DroppedWithTheirOwnerAndStoppedByDeactivation) {
  World w;
  Object* o = w.create_object("o");
  auto* b = o->add_component<Waiter>();
  for (int i = 0; i < 5; ++i) b->start_routine(b->wait_then_note(0.2f));  // many runs at once
  EXPECT_EQ(w.scheduler().live_routines(), 5u);
  w.frame(0.1f);
  o->set_active(false);  // mid-wait
  EXPECT_EQ(w.scheduler().live_routines(), 0u);
  o->set_active(true);
  for (int i = 0; i < 10; ++i) w.frame(0.1f);
  EXPECT_TRUE(b->woke.empty());  // stopped routines do not come back on reactivation

  b->start_routine(b->wait_then_note(0.2f));
  b->start_routine(b->end_of_frame_twice());
  w.destroy(o);
  w.frame(0.1f);  // removed at the end of this frame, before the end-of-frame wait resumes
  EXPECT_EQ(w.scheduler().live_routines(), 0u);
  EXPECT_EQ(w.object_count(), 0u);
  for (int i = 0; i < 10; ++i) w.frame(0.1f);  // nothing left to resume, nothing touched
}

TEST(Routines, EndOfFrameAndNextFrame) {
  World w;
  auto* b = w.create_object("o")->add_component<Waiter>();
  b->start_routine(b->end_of_frame_twice());
  EXPECT_EQ(b->frames_seen, 0);
  w.frame(0.016f);
  EXPECT_EQ(b->frames_seen, 1);
  w.frame(0.016f);
  EXPECT_EQ(b->frames_seen, 2);

  b->frames_seen = 0;
  b->start_routine(b->per_frame(3));
  EXPECT_EQ(b->frames_seen, 1);  // runs at once to its first wait
  w.frame(0.016f);
  EXPECT_EQ(b->frames_seen, 2);
  w.frame(0.016f);
  w.frame(0.016f);
  EXPECT_EQ(b->frames_seen, 3);
  EXPECT_EQ(w.scheduler().live_routines(), 0u);
}

TEST(Routines, DeactivatingItsOwnObjectFromInsideARoutine) {
  struct SelfStopper : Behaviour {
    int after = 0;
    Routine run() {
      co_await wait_seconds(0.1f);
      object().set_active(false);  // drops this very routine: it must not resume again
      ++after;
      co_await wait_seconds(0.1f);
      ++after;
    }
  };
  World w;
  auto* s = static_cast<SelfStopper*>(w.create_object("o")->add_component(std::make_unique<SelfStopper>()));
  s->start_routine(s->run());
  for (int i = 0; i < 10; ++i) w.frame(0.05f);
  EXPECT_EQ(s->after, 1);
  EXPECT_EQ(w.scheduler().live_routines(), 0u);
}

TEST(DelayedCalls, ByNameInDueOrderAndCancelled) {
  World w;
  auto* b = w.create_object("o")->add_component<Waiter>();
  b->invoke("Note", 0.3f);
  b->invoke("Note", 0.1f);
  EXPECT_TRUE(b->is_invoking());
  for (int i = 0; i < 5; ++i) w.frame(0.1f);
  ASSERT_EQ(b->woke.size(), 2u);
  EXPECT_NEAR(b->woke[0], 0.1f, 1e-5f);
  EXPECT_NEAR(b->woke[1], 0.3f, 1e-5f);
  EXPECT_FALSE(b->is_invoking());

  b->invoke("Note", 0.2f);
  b->cancel_invokes();
  EXPECT_FALSE(b->is_invoking());
  for (int i = 0; i < 5; ++i) w.frame(0.1f);
  EXPECT_EQ(b->woke.size(), 2u);

  // An unknown operation is reported in the log, not called and not fatal.
  std::string logged;
  w.set_log_sink([&](const std::string& l) { logged = l; });
  b->invoke("Nope", 0.1f);
  EXPECT_NE(logged.find("Nope"), std::string::npos);

  // The owner removed: its delayed calls are dropped.
  b->invoke("Note", 0.1f);
  w.destroy(&b->object());
  for (int i = 0; i < 5; ++i) w.frame(0.1f);
  EXPECT_EQ(w.scheduler().pending_timed(), 0u);
}
