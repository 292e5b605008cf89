// Triggers: entry and exit, several entries in one step, crossing within a step, and the rule
// that a pair needs a body on at least one side.
#include <gtest/gtest.h>

#include "test_scene.h"

namespace platform::physics {
namespace {

using testing::Ball;
using testing::TestScene;
using testing::trs;
using Log = std::vector<std::string>;

TEST(PhysicsTriggers, SmallBallFallsThroughTriggerOntoFloor) {
  TestScene s;
  s.box("floor", {0, -0.5f, 0}, {2, 1, 2});
  s.box("zone", {0, 1.0f, 0}, {1, 0.5f, 1}, /*trigger=*/true);
  s.ball("pickup", {0.2f, 2.0f, 0}, 0.075f);
  s.step(60);
  // Enters the zone, leaves it below, lands; the trigger never held it up.
  EXPECT_EQ(s.kinds(), (Log{"enter zone pickup", "exit zone pickup", "begin floor pickup"}));
}

TEST(PhysicsTriggers, SeveralBoxesEnteringOneTriggerInTheSameStepAllArrive) {
  // A trigger box with a kinematic body (like a segment's balancer) and three obstacle boxes of
  // no body that are moved into it by their poses in one step.
  TestScene s;
  BodyDesc kd;
  kd.kinematic = true;
  const BodyId holder = s.world.create_body(kd);
  std::vector<ColliderId> obstacles;
  for (int i = 0; i < 3; ++i)
    obstacles.push_back(s.box("obstacle" + std::to_string(i), {0, 0, 10.0f + i}, {0.35f, 0.24f, 0.2f}));
  const ColliderId trigger = s.box("balancer", {0, 0, 0}, {1, 1, 4}, /*trigger=*/true);
  s.world.set_body(trigger, holder);
  s.step(3);
  ASSERT_TRUE(s.log.empty());
  for (int i = 0; i < 3; ++i) s.world.set_pose(obstacles[i], trs({0, 0, -1.0f + i}));
  s.step();
  EXPECT_EQ(s.log, (Log{"4 enter obstacle0 balancer", "4 enter obstacle1 balancer", "4 enter obstacle2 balancer"}));
  s.step(5);
  EXPECT_EQ(s.log.size(), 3u);  // staying inside raises nothing more
}

TEST(PhysicsTriggers, CrossingWithinOneStepGivesEntryAndExit) {
  // A pickup ball of radius 0.075 scrolled past the ball at 22 units per second (0.44 per step)
  // would jump over a small ball between two steps; it still counts.
  WorldSettings ws;
  ws.gravity = glm::vec3(0.0f);
  TestScene s(ws);
  s.ball("head", {0, 0, 0}, 0.1f);
  const glm::vec3 at(0, 0, 0.25f);
  const ColliderId pickup = s.sphere("pickup", at, 0.075f, /*trigger=*/true);
  s.step();
  ASSERT_TRUE(s.log.empty());
  s.world.set_pose(pickup, trs(at - glm::vec3(0, 0, 0.44f)));  // from z 0.25 to -0.19, apart again
  s.step();
  EXPECT_EQ(s.log, (Log{"2 enter head pickup", "2 exit head pickup"}));
  s.step();
  EXPECT_EQ(s.log.size(), 2u);
}

TEST(PhysicsTriggers, PairsWithoutAnyBodyRaiseNothing) {
  TestScene s;
  s.box("zone", {0, 0, 0}, {2, 2, 2}, true);
  s.box("wall", {0.5f, 0, 0}, {1, 1, 1});
  s.sphere("ball", {0, 0.5f, 0}, 0.5f);
  s.step(3);
  EXPECT_TRUE(s.log.empty());
}

TEST(PhysicsTriggers, TriggerOverlapsEveryShapePair) {
  // Sphere-sphere, sphere-box and box-box triggers, each with a kinematic body on one side.
  struct Case {
    const char* name;
    ShapeType trigger_shape;
    ShapeType other_shape;
    float gap_x;  // centre distance along x; shapes are of half size 0.5
    bool overlaps;
  };
  const Case cases[] = {
      {"sphere in sphere", ShapeType::sphere, ShapeType::sphere, 0.99f, true},
      {"sphere off sphere", ShapeType::sphere, ShapeType::sphere, 1.01f, false},
      {"box in box", ShapeType::box, ShapeType::box, 0.99f, true},
      {"box off box", ShapeType::box, ShapeType::box, 1.01f, false},
      {"sphere in box", ShapeType::box, ShapeType::sphere, 0.99f, true},
      {"sphere off box", ShapeType::box, ShapeType::sphere, 1.01f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld w;
    BodyDesc kd;
    kd.kinematic = true;
    ColliderDesc a;
    a.type = c.trigger_shape;
    a.trigger = true;
    a.body = w.create_body(kd);
    w.create_collider(a);
    ColliderDesc b;
    b.type = c.other_shape;
    b.pose = trs({c.gap_x, 0, 0});
    w.create_collider(b);
    w.step(k_fixed_step);
    ASSERT_EQ(w.events().size(), c.overlaps ? 1u : 0u);
    if (c.overlaps) {
      EXPECT_EQ(w.events()[0].type, EventType::trigger_enter);
    }
  }
}

}  // namespace
}  // namespace platform::physics
