// Solid contacts: resting without flicker, boxes sliding under a ball, the take-off hover and
// landing, no tunnelling at jump speed, bounce, friction and rolling.
#include <gtest/gtest.h>

#include "test_scene.h"

namespace platform::physics {
namespace {

using testing::Ball;
using testing::TestScene;
using testing::trs;
using Log = std::vector<std::string>;

TEST(PhysicsContacts, BallFallsOntoBoxAndRestsWithoutFlicker) {
  struct Case {
    const char* name;
    glm::vec3 floor_at;  // top face centre
    float yaw;           // radians about y
    float radius;
    float mass;
  };
  const Case cases[] = {
      {"unit ball at the origin", {0, 0, 0}, 0.0f, 0.5f, 1.0f},
      {"pickup-sized ball high on the track", {3.7f, 19.3f, 41.1f}, 0.0f, 0.075f, 1.0f},
      {"heavy ball on a turned box", {-2.0f, 7.1f, -5.3f}, 0.52f, 0.15f, 3.0f},
      {"ball whose resting height rounds unevenly", {0, 0, 0}, 0.0f, 0.2f, 1.0f},
      {"ball on a far, turned box", {11.3f, -23.9f, 707.7f}, 2.9f, 0.6f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestScene s;
    const glm::quat turn = glm::angleAxis(c.yaw, glm::vec3(0, 1, 0));
    s.box_at("floor", trs(c.floor_at - glm::vec3(0, 0.5f, 0), turn), {4, 1, 4});
    BodyDesc bd;
    bd.mass = c.mass;
    const Ball ball = s.ball("ball", c.floor_at + glm::vec3(0.3f, 3.0f, -0.2f), c.radius, bd);
    s.step(100);  // falls about 3 units in 0.8 s
    ASSERT_EQ(s.kinds(), (Log{"begin floor ball"}));
    const glm::vec3 rest = s.world.position(ball.body);
    EXPECT_NEAR(rest.y, c.floor_at.y + c.radius, 1e-4f);
    // Resting: the very same bits every step, no velocity, no further events.
    for (int i = 0; i < 200; ++i) {
      s.step();
      ASSERT_EQ(s.world.position(ball.body), rest) << "step " << s.steps;
      ASSERT_EQ(s.world.velocity(ball.body), glm::vec3(0.0f)) << "step " << s.steps;
    }
    EXPECT_EQ(s.log.size(), 1u);
  }
}

TEST(PhysicsContacts, BoxSlidingOutFromUnderBallEndsContactWithoutDraggingIt) {
  TestScene s;
  const ColliderId floor = s.box("floor", {0, -0.5f, 0}, {1, 1, 4});
  const Ball ball = s.ball("ball", {0, 0.15f, 0}, 0.15f);
  s.step(5);
  const glm::vec3 rest = s.world.position(ball.body);
  ASSERT_EQ(s.kinds(), (Log{"begin floor ball"}));

  // Scroll the floor along -z at 22 units per second by setting its pose each step.
  float z = 0.0f;
  int end_step = 0;
  while (s.steps < 60) {
    z -= 22.0f * k_fixed_step;
    s.world.set_pose(floor, trs({0, -0.5f, z}));
    s.step();
    if (z + 2.0f > rest.z) {
      // Still under the ball: the ball keeps its place to the bit.
      ASSERT_EQ(s.world.position(ball.body), rest) << "step " << s.steps;
    }
    if (!end_step && s.log.size() > 1) end_step = s.steps;
  }
  EXPECT_EQ(s.kinds(), (Log{"begin floor ball", "end floor ball"}));
  // The contact ends in the step the far end passes the ball (at most one step after).
  EXPECT_LE(end_step, 5 + 6);
  EXPECT_LT(s.world.position(ball.body).y, rest.y - 0.5f);  // and the ball fell
}

TEST(PhysicsContacts, TakeOffHoverAndLandingOnTheNextSegment) {
  // Two track segments (world size 1 x 40 x 40): B one unit lower, its near end 35 units past
  // A's far end, both scrolled toward the ball at jump speed.
  TestScene s;
  const glm::vec3 scale(1, 40, 40);
  glm::vec3 a_at(0, -20, 0);
  glm::vec3 b_at(0, -21, 20 + 35 + 20);
  const ColliderId seg_a = s.box_at("A", trs(a_at, {1, 0, 0, 0}, scale), {1, 1, 1});
  const ColliderId seg_b = s.box_at("B", trs(b_at, {1, 0, 0, 0}, scale), {1, 1, 1});
  const float r = 0.15f;
  const Ball ball = s.ball("ball", {0, r, 0}, r);

  auto scroll = [&] {
    a_at.z -= 22.0f * k_fixed_step;
    b_at.z -= 22.0f * k_fixed_step;
    s.world.set_pose(seg_a, trs(a_at, {1, 0, 0, 0}, scale));
    s.world.set_pose(seg_b, trs(b_at, {1, 0, 0, 0}, scale));
  };
  int hover_steps = 0;
  int takeoff = 0;
  int landing = 0;
  float peak = r;
  float landing_y = 0;
  while (s.steps < 300 && !landing) {
    scroll();
    // The hover: velocity forced upward each step for one second after the take-off.
    if (takeoff && hover_steps < 50) {
      s.world.set_velocity(ball.body, {0, 0.8f, 0});
      ++hover_steps;
    }
    const std::size_t before = s.log.size();
    s.step();
    peak = std::max(peak, s.world.position(ball.body).y);
    for (std::size_t i = before; i < s.log.size(); ++i) {
      if (s.log[i].find("end A ball") != std::string::npos) takeoff = s.steps;
      if (s.log[i].find("begin B ball") != std::string::npos) {
        landing = s.steps;
        landing_y = s.world.position(ball.body).y;
      }
    }
  }
  for (int i = 0; i < 50; ++i) {
    scroll();
    s.step();
  }
  EXPECT_EQ(s.kinds(), (Log{"begin A ball", "end A ball", "begin B ball"}));
  ASSERT_GT(takeoff, 0);
  ASSERT_GT(landing, 0);
  // Take-off when A's far end (z = 20) has scrolled past the ball: 20 / 0.44 = 45.5 steps.
  EXPECT_NEAR(takeoff, 46, 1);
  EXPECT_GT(peak, r + 0.5f);  // it rose during the hover
  // It came down on top of B, not against its near face, and rests there.
  EXPECT_GE(landing_y, -1.0f + r - 1e-4f);
  const glm::vec3 end = s.world.position(ball.body);
  EXPECT_NEAR(end.y, -1.0f + r, 1e-4f);
  EXPECT_NEAR(end.z, 0.0f, 0.05f);
  EXPECT_NEAR(glm::length(s.world.velocity(ball.body)), 0.0f, 1e-6f);
}

TEST(PhysicsContacts, NoTunnellingAtJumpSpeed) {
  // A ball of radius 0.075 and a box 0.24 thick, closing at 22 units per second (0.44 per step,
  // more than the box and the ball together), from several starting offsets.
  struct Case {
    const char* name;
    glm::vec3 ball_velocity;  // the ball flies at the box ...
    glm::vec3 box_velocity;   // ... or the box is moved by its pose toward the ball
  };
  const Case cases[] = {
      {"ball falls onto box", {0, -22, 0}, {0, 0, 0}},
      {"ball flies along z", {0, 0, 22}, {0, 0, 0}},
      {"box teleported along -z", {0, 0, 0}, {0, 0, -22}},
      {"both move", {0, 0, 11}, {0, 0, -11}},
  };
  for (const Case& c : cases) {
    for (float offset : {0.0f, 0.1f, 0.2f, 0.33f}) {
      SCOPED_TRACE(std::string(c.name) + " offset " + std::to_string(offset));
      WorldSettings ws;
      ws.gravity = glm::vec3(0.0f);
      TestScene s(ws);
      // Box 0.24 thick along the motion, 0.35 wide; ball starting 1 + offset away.
      const bool vertical = c.ball_velocity.y != 0.0f;
      const glm::vec3 size = vertical ? glm::vec3(0.35f, 0.24f, 0.35f) : glm::vec3(0.35f, 0.35f, 0.24f);
      glm::vec3 box_at(0.0f, 0.0f, vertical ? 0.0f : 1.0f + offset);
      const ColliderId box = s.box("box", box_at, size);
      const glm::vec3 start = vertical ? glm::vec3(0, 1.0f + offset, 0) : glm::vec3(0.0f);
      BodyDesc bd;
      bd.velocity = c.ball_velocity;
      const Ball ball = s.ball("ball", start, 0.075f, bd);
      for (int i = 0; i < 20; ++i) {
        box_at += c.box_velocity * k_fixed_step;
        s.world.set_pose(box, trs(box_at));
        s.step();
        const glm::vec3 p = s.world.position(ball.body);
        // The ball's centre never gets past the near face.
        if (vertical)
          ASSERT_GE(p.y, box_at.y + 0.12f + 0.075f - 1e-4f) << "step " << s.steps;
        else
          ASSERT_LE(p.z, box_at.z - 0.12f - 0.075f + 1e-4f) << "step " << s.steps;
      }
      EXPECT_EQ(s.kinds(), (Log{"begin box ball"}));
    }
  }
}

TEST(PhysicsContacts, BounceAboveThresholdOnly) {
  struct Case {
    float drop;  // fall height
    float restitution;
    bool bounces;
  };
  // Impact speeds: 1 unit gives 4.4/s, 0.1 gives 1.4/s (below the 2/s threshold).
  const Case cases[] = {{1.0f, 0.5f, true}, {0.1f, 0.5f, false}, {1.0f, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    TestScene s;
    const ColliderId floor = s.box("floor", {0, -0.5f, 0}, {4, 1, 4});
    s.world.set_material(floor, 0.6f, c.restitution);
    const Ball ball = s.ball("ball", {0, 0.5f + c.drop, 0}, 0.5f);
    float max_up = 0.0f;
    float impact = 0.0f;
    for (int i = 0; i < 40; ++i) {
      const float before = s.world.velocity(ball.body).y;
      s.step();
      const float v = s.world.velocity(ball.body).y;
      if (v > max_up) {
        max_up = v;
        impact = before - 9.81f * k_fixed_step;
      }
    }
    if (c.bounces) {
      EXPECT_NEAR(max_up, -impact * c.restitution, 0.05f);
      EXPECT_GE(s.log.size(), 2u);  // begin, end as it leaves, begin again
    } else {
      EXPECT_EQ(max_up, 0.0f);
      EXPECT_EQ(s.kinds(), (Log{"begin floor ball"}));
    }
  }
}

TEST(PhysicsContacts, FrictionStopsASlidingBallAndLetsARollingBallRoll) {
  for (bool frozen : {true, false}) {
    SCOPED_TRACE(frozen ? "frozen rotation" : "free rotation");
    TestScene s;
    s.box("floor", {0, -0.5f, 0}, {100, 1, 4});
    BodyDesc bd;
    bd.velocity = {2, 0, 0};
    bd.freeze_rotation = frozen;
    bd.angular_drag = 0.0f;
    const float r = 0.25f;
    const Ball ball = s.ball("ball", {0, r, 0}, r, bd);
    s.step(100);
    const glm::vec3 v = s.world.velocity(ball.body);
    const glm::vec3 w = s.world.angular_velocity(ball.body);
    if (frozen) {
      // Sliding friction 0.6 g stops 2 units per second in about 0.34 s.
      EXPECT_EQ(v.x, 0.0f);
      EXPECT_EQ(w, glm::vec3(0.0f));
      EXPECT_EQ(s.world.rotation(ball.body), glm::quat(1, 0, 0, 0));
    } else {
      // A solid sphere ends rolling at 5/7 of its sliding speed, contact point at rest.
      EXPECT_NEAR(v.x, 2.0f * 5.0f / 7.0f, 1e-3f);
      EXPECT_NEAR(w.z * r, -v.x, 1e-3f);
      EXPECT_NEAR(glm::length(s.world.rotation(ball.body)), 1.0f, 1e-5f);
      EXPECT_LT(s.world.rotation(ball.body).w, 0.99f);  // it turned
    }
    EXPECT_NEAR(s.world.position(ball.body).y, r, 1e-5f);
  }
}

TEST(PhysicsContacts, BallLandsOnOrientedBoxUnderScaledRotatedParent) {
  // A long thin box turned 45 degrees: its footprint is a diagonal strip, much smaller than its
  // world-aligned bounds.
  const glm::mat4 parent = trs({0, 0, 0}, glm::angleAxis(0.785398163f, glm::vec3(0, 1, 0)), {2, 1, 1});
  const glm::mat4 pose = parent * trs({0, -0.5f, 0}, {1, 0, 0, 0}, {2, 1, 0.25f});
  struct Case {
    glm::vec3 drop_at;
    bool lands;
  };
  const float d = 1.4f;  // along the strip's diagonal, inside its 4 x 0.25 footprint
  const Case cases[] = {{{d, 2, -d}, true}, {{d, 2, d}, false}, {{0, 2, 0}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop_at.z);
    TestScene s;
    s.box_at("strip", pose, {1, 1, 1});
    const Ball ball = s.ball("ball", c.drop_at, 0.05f);
    s.step(50);
    EXPECT_EQ(s.log.size(), c.lands ? 1u : 0u);
    if (c.lands) {
      EXPECT_NEAR(s.world.position(ball.body).y, 0.05f, 1e-4f);
    }
  }
}

TEST(PhysicsContacts, TwoDynamicBallsExchangeMomentum) {
  WorldSettings ws;
  ws.gravity = glm::vec3(0.0f);
  TestScene s(ws);
  BodyDesc left;
  left.velocity = {5, 0, 0};
  BodyDesc right;
  right.velocity = {-5, 0, 0};
  const Ball a = s.ball("a", {-1, 0, 0}, 0.25f, left);
  const Ball b = s.ball("b", {1, 0, 0}, 0.25f, right);
  s.world.set_material(a.collider, 0.0f, 1.0f);
  s.step(20);
  EXPECT_NEAR(s.world.velocity(a.body).x, -5.0f, 1e-4f);
  EXPECT_NEAR(s.world.velocity(b.body).x, 5.0f, 1e-4f);
  EXPECT_EQ(s.kinds(), (Log{"begin a b", "end a b"}));
  EXPECT_GE(s.world.position(b.body).x - s.world.position(a.body).x, 0.5f);
}

TEST(PhysicsContacts, KinematicBodyCarriesNoVelocityButBlocks) {
  // A ball resting on a kinematic box moved by its body's position is not dragged sideways; a
  // kinematic box moving up lifts it.
  TestScene s;
  BodyDesc kd;
  kd.kinematic = true;
  kd.position = {0, -0.5f, 0};
  const BodyId platform = s.world.create_body(kd);
  ColliderDesc cd;
  cd.type = ShapeType::box;
  cd.size = {1, 1, 10};
  cd.pose = trs({0, -0.5f, 0});
  cd.body = platform;
  s.world.create_collider(cd);
  const Ball ball = s.ball("ball", {0, 0.2f, 0}, 0.2f);
  s.step(5);
  const glm::vec3 rest = s.world.position(ball.body);
  for (int i = 1; i <= 10; ++i) {
    s.world.set_position(platform, {0, -0.5f, -0.1f * i});
    s.step();
    ASSERT_EQ(s.world.position(ball.body), rest);
  }
  glm::vec3 at;
  for (int i = 1; i <= 10; ++i) {
    at = {0, -0.5f + 0.05f * i, -1.0f};
    s.world.set_position(platform, at);
    s.step();
  }
  EXPECT_NEAR(s.world.position(ball.body).y, 0.2f + 0.5f, 1e-4f);
  EXPECT_NEAR(s.world.position(ball.body).z, rest.z, 1e-6f);
  EXPECT_EQ(s.world.position(platform), at);  // the world never moves a kinematic body
}

}  // namespace
}  // namespace platform::physics
