// The small track behaviours in worlds built in code, for the cases the play scene does not
// reach on its own: a balancer met first by something other than its own obstacles, the magnet's
// reach and layers, the ring spawner, the ball chain and push, and the speed effects outside the
// hover. (The scene-level behaviour is covered by the scenarios in tests/game/fx_*.sim.)
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/trail.h"
#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/scene_physics.h"
#include "run/path_generator.h"
#include "state/registry.h"
#include "track/balancer.h"
#include "track/dropped_balls.h"
#include "track/magnet.h"
#include "track/speed_effects.h"

namespace {

using PathgeneratorNS::PathGenerator;
using platform::core::Object;
using platform::core::World;

class TrackBehavioursTest : public ::testing::Test {
 protected:
  TrackBehavioursTest() { w.set_physics(&physics); }
  ~TrackBehavioursTest() override { state::game(w).alter_addpath = {}; }

  // A run controller that never runs, reached through the registry.
  PathGenerator* idle_run() {
    Object* o = w.create_object("Run");
    o->set_active(false);
    auto* run = o->add_component<PathGenerator>();
    state::game(w).alter_addpath = state::handle_of(*run);
    return run;
  }
  int count_named(const char* name) const {
    int n = 0;
    w.for_each_object([&](Object& o) {
      n += o.name() == name && !o.removal_pending();
      return true;
    });
    return n;
  }

  platform::physics::ScenePhysics physics;
  World w;
};

// What enters a balancer first decides what goes with it.
TEST_F(TrackBehavioursTest, BalancerRemovesOnlyItsOwnSegmentsObstacles) {
  struct Case {
    const char* first;  // which object enters first
    bool own_obstacle_removed;
  };
  for (const Case c : {Case{"own", true}, Case{"ball", false}, Case{"other", false}}) {
    SCOPED_TRACE(c.first);
    World world;
    Object* segment = world.create_object("Path0");
    Object* other_segment = world.create_object("Path1");
    Object* own = world.create_object("Own", segment);
    own->set_tag("Obstacle");
    Object* other = world.create_object("Other", other_segment);
    other->set_tag("Obstacle");
    Object* ball = world.create_object("Ball", segment);
    ball->set_tag("tail");
    Object* holder = world.create_object("Balancer");
    auto* balancer = holder->add_component<Balancer>();
    EXPECT_TRUE(balancer->_destroyMe);
    balancer->ParentName = segment->handle();

    Object* first = c.first == std::string("own") ? own : c.first == std::string("ball") ? ball : other;
    world.dispatch_trigger_enter(*holder, *first);
    EXPECT_EQ(balancer->_destroyMe, !c.own_obstacle_removed);
    // Entries later in the same step still reach it: its own obstacle goes if it comes then.
    world.dispatch_trigger_enter(*holder, *own);
    const platform::core::ObjectRef own_ref = own->handle(), other_ref = other->handle(), ball_ref = ball->handle();
    const platform::core::ObjectRef holder_ref = holder->handle();
    world.frame(1.0f / 60.0f);
    EXPECT_EQ(holder_ref.get(), nullptr);
    EXPECT_EQ(own_ref.get(), nullptr);
    EXPECT_NE(other_ref.get(), nullptr);
    EXPECT_NE(ball_ref.get(), nullptr);
  }
}

// A balancer whose first entry is a stranger, with nothing else in that step, ends alone.
TEST_F(TrackBehavioursTest, BalancerMetFirstByTheBallEndsWithoutRemovingObstacles) {
  Object* segment = w.create_object("Path0");
  Object* own = w.create_object("Own", segment);
  own->set_tag("Obstacle");
  Object* player = w.create_object("Head");
  player->set_tag("Player");
  Object* holder = w.create_object("Balancer");
  holder->add_component<Balancer>()->ParentName = segment->handle();
  const auto holder_ref = holder->handle();
  w.dispatch_trigger_enter(*holder, *player);
  w.frame(1.0f / 60.0f);
  EXPECT_EQ(holder_ref.get(), nullptr);
  EXPECT_FALSE(own->removal_pending());
  EXPECT_NE(player->handle().get(), nullptr);
}

// The magnet pulls colliders of its layers within its reach, 5 x frame time of the way a frame.
TEST_F(TrackBehavioursTest, MagnetPullsOnlyItsLayersWithinItsReach) {
  auto body_at = [&](const char* name, glm::vec3 p, int layer) {
    Object* o = w.create_object(name);
    o->set_layer(layer);
    o->transform().set_position(p);
    o->add_component<platform::physics::SphereCollider>()->set_radius(0.1f);
    return o;
  };
  Object* near = body_at("Near", {2, 0, 0}, 13);
  Object* wrong_layer = body_at("WrongLayer", {0, 2, 0}, 12);
  Object* far = body_at("Far", {0, 0, 4}, 13);
  Object* centre = body_at("Centre", {0, 0, 0}, 13);
  Object* m = w.create_object("Magnet");
  auto* magnet = m->add_component<Magnet>();
  magnet->distance = 3.0f;
  magnet->layerint = 1 << 13;

  w.frame(0.05f);  // factor 0.25
  EXPECT_NEAR(near->transform().position().x, 1.5f, 1e-5f);
  EXPECT_EQ(wrong_layer->transform().position(), glm::vec3(0, 2, 0));
  EXPECT_EQ(far->transform().position(), glm::vec3(0, 0, 4));
  EXPECT_EQ(centre->transform().position(), glm::vec3(0, 0, 0));
  w.frame(0.3f);  // factor clamped to 1: all the way
  EXPECT_NEAR(near->transform().position().x, 0.0f, 1e-5f);
}

// The ring spawner: numObjects copies a frame, on the ring of radius 5 around it in its z plane,
// each facing the centre.
TEST_F(TrackBehavioursTest, CircleSpawnsOnItsRingFacingTheCentre) {
  Object* prefab = w.create_template("Spark");
  Object* spawner = w.create_object("Ring");
  spawner->transform().set_position({1, 2, 3});
  auto* ring = spawner->add_component<circle>();
  EXPECT_EQ(ring->numObjects, 10);
  ring->numObjects = 4;
  ring->prefab = prefab->handle();
  w.frame(1.0f / 60.0f);
  w.frame(1.0f / 60.0f);
  EXPECT_EQ(count_named("Spark"), 8);
  w.for_each_object([&](Object& o) {
    if (o.name() != "Spark") return true;
    const glm::vec3 p = o.transform().position();
    EXPECT_NEAR(glm::length(p - glm::vec3(1, 2, 3)), 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    const glm::vec3 facing = o.transform().forward();
    EXPECT_NEAR(glm::dot(facing, glm::normalize(glm::vec3(1, 2, 3) - p)), 1.0f, 1e-5f);
    return true;
  });
}

// The chain grows from where its last ball sits (its local position, taken as a world one).
TEST_F(TrackBehavioursTest, ScoreballChainsSolidDynamicBallsOnLayer13) {
  Object* prefab = w.create_template("ChainBall");
  prefab->add_component<platform::physics::SphereCollider>()->set_trigger(true);
  prefab->add_component<platform::physics::RigidBody>()->set_kinematic(true);
  Object* holder = w.create_object("Chain");
  auto* chain = holder->add_component<Scoreball>();
  chain->prefab_ball = prefab->handle();
  const auto* create = chain->class_info().find_method("CreateBall");
  ASSERT_NE(create, nullptr);

  create->call(*chain);  // an empty chain: nothing
  EXPECT_EQ(count_named("ChainBall"), 0);

  Object* parent = w.create_object("Parent");
  parent->transform().set_position({10, 0, 0});
  Object* first = w.create_object("First", parent);
  first->transform().set_local_position({0, 1, 2});
  chain->Bodies.push_back(first->handle());
  create->call(*chain);
  ASSERT_EQ(chain->Bodies.size(), 2u);
  Object* made = chain->Bodies[1].get();
  EXPECT_EQ(made->transform().position(), glm::vec3(0, 1, 2));
  EXPECT_EQ(made->layer(), 13);
  EXPECT_FALSE(made->get_component<platform::physics::Collider>()->is_trigger());
  EXPECT_FALSE(made->get_component<platform::physics::RigidBody>()->is_kinematic());
}

// The push is along the ball's forward direction, 0.5 to 1.0 strong.
TEST_F(TrackBehavioursTest, ShootBallPushesForward) {
  Object* o = w.create_object("Shot");
  o->transform().set_rotation(platform::core::quat_from_euler({0, 90, 0}));
  auto* body = o->add_component<platform::physics::RigidBody>();
  body->set_use_gravity(false);
  auto* shot = o->add_component<ShootBall>();
  shot->OnObjectSpwan();
  w.frame(0.02f);
  const glm::vec3 v = body->velocity();
  EXPECT_NEAR(v.y, 0.0f, 1e-5f);
  EXPECT_NEAR(v.z, 0.0f, 1e-5f);
  EXPECT_GE(v.x, 0.5f / body->mass() - 1e-5f);
  EXPECT_LE(v.x, 1.0f / body->mass() + 1e-5f);
}

// Outside the hover the puff stands still and the streak drifts at the speed-line speed; both
// remove themselves (1 s and 2 s); the streak's trail turns opaque white.
TEST_F(TrackBehavioursTest, SpeedEffectsOutsideTheHoverAndTheirLifetimes) {
  PathGenerator* run = idle_run();
  run->Speed_line = 0.3f;
  Object* puff = w.create_object("Puff");
  auto* puff_body = puff->add_component<platform::physics::RigidBody>();
  puff_body->set_use_gravity(false);
  puff->add_component<smoke>();
  Object* streak = w.create_object("Streak");
  auto* trail = streak->add_component<platform::anim::TrailRenderer>();
  auto tint = std::make_shared<platform::core::Material>("Tint");
  tint->set_color(platform::core::k_tint_color, platform::core::Color{1, 1, 1, 0.2f});
  trail->set_shared_material(tint);
  streak->add_component<pass_ball_driver>();
  EXPECT_EQ(trail->material()->get_color(platform::core::k_tint_color).a, 1.0f);
  EXPECT_EQ(tint->get_color(platform::core::k_tint_color).a, 0.2f);

  const auto puff_ref = puff->handle(), streak_ref = streak->handle();
  w.frame(0.1f);  // five physics steps
  EXPECT_EQ(puff->transform().position(), glm::vec3(0));
  EXPECT_NEAR(streak->transform().position().z, -1.5f, 1e-4f);
  run->Bounce_bool = true;
  w.frame(0.02f);
  EXPECT_NEAR(streak->transform().position().z, -4.5f, 1e-4f);
  EXPECT_LT(puff->transform().position().z, -1.0f + 1e-4f);
  EXPECT_LT(puff_body->velocity().z, -4.9f);
  for (int i = 0; i < 46; ++i) w.frame(0.02f);  // 1.02 s of game time
  EXPECT_EQ(puff_ref.get(), nullptr);
  EXPECT_NE(streak_ref.get(), nullptr);
  for (int i = 0; i < 50; ++i) w.frame(0.02f);
  EXPECT_EQ(streak_ref.get(), nullptr);
}

// The streak spawner makes nothing while the ball rolls and one copy about every 0.2 s while it
// hovers.
TEST_F(TrackBehavioursTest, BodyTrashSpawnsAboutFivePerSecondDuringTheHover) {
  PathGenerator* run = idle_run();
  Object* prefab = w.create_template("Bit");
  Object* spawner = w.create_object("Spawner");
  spawner->transform().set_position({0, 1, 2});
  spawner->add_component<body_Trash>()->_forevermoveballPrf = prefab->handle();
  for (int i = 0; i < 60; ++i) w.frame(1.0f / 60.0f);
  EXPECT_EQ(count_named("Bit"), 0);
  run->Bounce_bool = true;
  for (int i = 0; i < 60; ++i) w.frame(1.0f / 60.0f);
  EXPECT_GE(count_named("Bit"), 4);
  EXPECT_LE(count_named("Bit"), 5);
  run->Bounce_bool = false;
  for (int i = 0; i < 60; ++i) w.frame(1.0f / 60.0f);
  EXPECT_LE(count_named("Bit"), 6);
}

// A falling ball that meets an obstacle goes; one that meets a pickup ball takes it along; one
// that meets a segment settles (covered in play by fx_dropped_ball.sim).
TEST_F(TrackBehavioursTest, DroppedBallContacts) {
  struct Case {
    const char* tag;
    bool ball_goes;
    bool other_goes;
  };
  for (const Case c : {Case{"Obstacle", true, false}, Case{"tail", true, true}, Case{"Untagged", false, false}}) {
    SCOPED_TRACE(c.tag);
    World world;
    Object* ball = world.create_object("Drop");
    ball->add_component<platform::physics::SphereCollider>();
    ball->add_component<platform::physics::RigidBody>();
    auto* finder = ball->add_component<ParentFinder>();
    Object* other = world.create_object("Other");
    other->set_tag(c.tag);
    const auto ball_ref = ball->handle(), other_ref = other->handle();
    world.dispatch_contact_begin(*ball, *other);
    EXPECT_EQ(finder->parent.get(), nullptr);
    world.frame(1.0f / 60.0f);
    EXPECT_EQ(ball_ref.get() == nullptr, c.ball_goes);
    EXPECT_EQ(other_ref.get() == nullptr, c.other_goes);
  }
}

}  // namespace
