// Rigid bodies: impulse, continuous force, drag, gravity switch, kinematic switch, colliders
// that move with their body, and stale handles.
#include <gtest/gtest.h>

#include "test_scene.h"

namespace platform::physics {
namespace {

using testing::Ball;
using testing::TestScene;
using testing::trs;

constexpr float dt = k_fixed_step;

TEST(PhysicsBodies, ImpulseChangesVelocityAtOnceByImpulseOverMass) {
  PhysicsWorld w;
  BodyDesc d;
  d.mass = 2.0f;
  d.use_gravity = false;
  const BodyId b = w.create_body(d);
  w.add_impulse(b, {4, 0, -1});
  EXPECT_EQ(w.velocity(b), glm::vec3(2, 0, -0.5f));
  w.step(dt);
  EXPECT_EQ(w.position(b), glm::vec3(2, 0, -0.5f) * dt);
}

TEST(PhysicsBodies, ForceActsForOneStepThenIsCleared) {
  PhysicsWorld w;
  BodyDesc d;
  d.mass = 2.0f;
  d.use_gravity = false;
  const BodyId b = w.create_body(d);
  w.add_force(b, {50, 0, 0});
  w.add_force(b, {50, 0, 0});  // forces of one step add up
  w.step(dt);
  const float v1 = 100.0f / 2.0f * dt;
  EXPECT_FLOAT_EQ(w.velocity(b).x, v1);
  EXPECT_FLOAT_EQ(w.position(b).x, v1 * dt);  // semi-implicit: the new velocity moves it
  w.step(dt);
  EXPECT_FLOAT_EQ(w.velocity(b).x, v1);
}

TEST(PhysicsBodies, DragSlowsByOneOverOnePlusDragTimesStep) {
  PhysicsWorld w;
  BodyDesc d;
  d.velocity = {3, 0, 0};
  d.drag = 5.0f;
  d.use_gravity = false;
  const BodyId b = w.create_body(d);
  w.step(dt);
  EXPECT_FLOAT_EQ(w.velocity(b).x, 3.0f / (1.0f + 5.0f * dt));
}

TEST(PhysicsBodies, GravitySwitchAndWorldGravity) {
  PhysicsWorld w;
  BodyDesc d;
  d.use_gravity = false;
  const BodyId b = w.create_body(d);
  w.step(dt);
  EXPECT_EQ(w.velocity(b), glm::vec3(0.0f));
  w.set_use_gravity(b, true);
  w.step(dt);
  EXPECT_FLOAT_EQ(w.velocity(b).y, -9.81f * dt);
  w.set_gravity({0, 0, 5});
  w.step(dt);
  EXPECT_FLOAT_EQ(w.velocity(b).z, 5.0f * dt);
  EXPECT_FLOAT_EQ(w.velocity(b).y, -9.81f * dt);
}

TEST(PhysicsBodies, KinematicSwitchStopsAndHoldsThenReleases) {
  TestScene s;
  const Ball ball = s.ball("ball", {0, 5, 0}, 0.5f);
  s.step(10);
  const glm::vec3 held = s.world.position(ball.body);
  s.world.set_kinematic(ball.body, true);
  EXPECT_EQ(s.world.velocity(ball.body), glm::vec3(0.0f));
  s.world.add_force(ball.body, {0, 100, 0});
  s.world.add_impulse(ball.body, {0, 100, 0});
  s.step(10);
  EXPECT_EQ(s.world.position(ball.body), held);

  // While kinematic it holds up a dynamic ball dropped on it.
  const Ball top = s.ball("top", held + glm::vec3(0, 2, 0), 0.5f);
  s.step(60);
  EXPECT_NEAR(s.world.position(top.body).y, held.y + 1.0f, 1e-4f);
  EXPECT_EQ(s.world.position(ball.body), held);

  // Dynamic again: it falls from rest.
  s.world.set_kinematic(ball.body, false);
  s.step();
  EXPECT_FLOAT_EQ(s.world.velocity(ball.body).y, -9.81f * dt);
}

TEST(PhysicsBodies, CollidersMoveWithTheirBody) {
  PhysicsWorld w;
  BodyDesc bd;
  bd.position = {1, 2, 3};
  bd.use_gravity = false;
  const BodyId b = w.create_body(bd);
  ColliderDesc cd;
  cd.type = ShapeType::sphere;
  cd.radius = 0.5f;
  cd.centre = {0, 1, 0};                                    // offset in the collider's own frame
  cd.pose = trs({1, 2, 3}, {1, 0, 0, 0}, glm::vec3(2.0f));  // a scaled object
  cd.body = b;
  const ColliderId c = w.create_collider(cd);
  EXPECT_NEAR(glm::length(w.world_shape(c).centre - glm::vec3(1, 4, 3)), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(w.world_shape(c).radius, 1.0f);
  w.set_position(b, {0, 0, 0});
  EXPECT_NEAR(glm::length(w.world_shape(c).centre - glm::vec3(0, 2, 0)), 0.0f, 1e-6f);
  w.set_velocity(b, {1, 0, 0});
  w.step(dt);
  EXPECT_NEAR(glm::length(w.world_shape(c).centre - glm::vec3(dt, 2, 0)), 0.0f, 1e-6f);
  // Turned a quarter about z, the offset now points along -x.
  w.set_rotation(b, glm::angleAxis(1.57079633f, glm::vec3(0, 0, 1)));
  EXPECT_NEAR(glm::length(w.world_shape(c).centre - glm::vec3(dt - 2, 0, 0)), 0.0f, 1e-5f);
  // Detached, it stays where it is when the body moves on.
  w.set_body(c, BodyId::null());
  w.set_position(b, {10, 10, 10});
  EXPECT_NEAR(glm::length(w.world_shape(c).centre - glm::vec3(dt - 2, 0, 0)), 0.0f, 1e-5f);
}

TEST(PhysicsBodies, StaleHandlesAreRejected) {
  PhysicsWorld w;
  const BodyId b = w.create_body({});
  ColliderDesc cd;
  cd.body = b;
  const ColliderId c = w.create_collider(cd);
  w.destroy_body(b);
  EXPECT_FALSE(w.is_valid(b));
  EXPECT_TRUE(w.is_valid(c));
  EXPECT_TRUE(w.body(c).is_null());  // its collider stays, with no body
  const BodyId again = w.create_body({});
  EXPECT_EQ(again.index, b.index);  // the slot is reused ...
  EXPECT_FALSE(w.is_valid(b));      // ... but the old handle still reads as gone
  w.set_velocity(b, {1, 1, 1});
  EXPECT_EQ(w.velocity(again), glm::vec3(0.0f));
  w.destroy_collider(c);
  EXPECT_FALSE(w.is_valid(c));
  w.set_enabled(c, false);  // harmless
  EXPECT_EQ(w.collider_count(), 0u);
  EXPECT_EQ(w.body_count(), 1u);
}

}  // namespace
}  // namespace platform::physics
