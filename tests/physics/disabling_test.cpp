// How contacts end without separating: disabling, destroying, switching to a trigger, losing the
// last body, layers that stop meeting. All of these end the pair silently (no end or exit event);
// a pair that qualifies again while still touching begins anew.
#include <gtest/gtest.h>

#include <functional>

#include "test_scene.h"

namespace platform::physics {
namespace {

using testing::Ball;
using testing::TestScene;
using Log = std::vector<std::string>;

struct Resting {
  TestScene s;
  ColliderId floor;
  Ball ball;
  Resting() {
    floor = s.box("floor", {0, -0.5f, 0}, {4, 1, 4});
    ball = s.ball("ball", {0, 0.5f, 0}, 0.5f);
    s.step(3);
  }
};

TEST(PhysicsDisabling, EachWayOfEndingAContactWithoutSeparation) {
  struct Case {
    const char* name;
    std::function<void(Resting&)> act;
    Log after;  // the events from the act on, over the next 20 steps
  };
  const Case cases[] = {
      {"ball collider disabled", [](Resting& r) { r.s.world.set_enabled(r.ball.collider, false); }, {}},
      {"floor collider disabled", [](Resting& r) { r.s.world.set_enabled(r.floor, false); }, {}},
      {"ball collider destroyed", [](Resting& r) { r.s.world.destroy_collider(r.ball.collider); }, {}},
      {"floor collider destroyed", [](Resting& r) { r.s.world.destroy_collider(r.floor); }, {}},
      // The ball's collider stays, with no body: neither side has one any more.
      {"ball body destroyed", [](Resting& r) { r.s.world.destroy_body(r.ball.body); }, {}},
      {"layers stop meeting",
       [](Resting& r) {
         r.s.world.set_layer(r.ball.collider, 5);
         r.s.world.set_layer_collision(0, 5, false);
       },
       {}},
      // The same pair goes on as a trigger overlap: it enters at once, and leaves as the ball
      // falls through.
      {"floor becomes a trigger",
       [](Resting& r) { r.s.world.set_trigger(r.floor, true); },
       {"enter floor ball", "exit floor ball"}},
      // Disabled and enabled again before the next step: the old contact is over, a new begins.
      {"disabled and enabled again",
       [](Resting& r) {
         r.s.world.set_enabled(r.floor, false);
         r.s.world.set_enabled(r.floor, true);
       },
       {"begin floor ball"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resting r;
    ASSERT_EQ(r.s.kinds(), (Log{"begin floor ball"}));
    c.act(r);
    r.s.log.clear();
    r.s.step(60);
    EXPECT_EQ(r.s.kinds(), c.after);
  }
}

TEST(PhysicsDisabling, ReEnabledWhileStillTouchingBeginsAgain) {
  Resting r;
  r.s.world.set_enabled(r.ball.collider, false);
  r.s.world.set_kinematic(r.ball.body, true);  // keep it in place meanwhile
  r.s.step(5);
  r.s.world.set_enabled(r.ball.collider, true);
  r.s.step(5);
  EXPECT_EQ(r.s.log, (Log{"1 begin floor ball", "9 begin floor ball"}));
}

TEST(PhysicsDisabling, LosingOneOfTwoBodiesKeepsTheContact) {
  // A ball resting on a box with a kinematic body: removing the box's body leaves the ball's, so
  // the pair still qualifies and the contact simply goes on.
  TestScene s;
  BodyDesc kd;
  kd.kinematic = true;
  kd.position = {0, -0.5f, 0};
  const BodyId holder = s.world.create_body(kd);
  const ColliderId floor = s.box("floor", {0, -0.5f, 0}, {4, 1, 4});
  s.world.set_body(floor, holder);
  s.ball("ball", {0, 0.5f, 0}, 0.5f);
  s.step(3);
  s.world.destroy_body(holder);
  s.step(10);
  EXPECT_EQ(s.kinds(), (Log{"begin floor ball"}));
}

TEST(PhysicsDisabling, DisabledCollidersAreOutOfQueriesAndContacts) {
  Resting r;
  std::vector<ColliderId> found;
  r.s.world.overlap_sphere({0, -0.3f, 0}, 0.1f, k_all_layers, found);
  EXPECT_EQ(found, (std::vector<ColliderId>{r.floor}));
  r.s.world.set_enabled(r.floor, false);
  r.s.world.overlap_sphere({0, -0.3f, 0}, 0.1f, k_all_layers, found);
  EXPECT_TRUE(found.empty());
  r.s.step(30);
  EXPECT_LT(r.s.world.position(r.ball.body).y, 0.0f);  // nothing holds the ball up
}

}  // namespace
}  // namespace platform::physics
