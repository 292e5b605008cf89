// The character and scenery animators in a small world: the menu, the steering behaviour and the
// run controller sit on an inactive object (so none of them runs) and are reached through the
// registry as in play; the test flips their flags and speeds by hand.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>

#include "cosmetic/background_settings.h"
#include "cosmetic/plane_rotate.h"
#include "cosmetic/turners.h"
#include "menu/menu_ui.h"
#include "platform/anim/animator.h"
#include "platform/core/renderer.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "run/path_generator.h"
#include "run/player.h"
#include "state/registry.h"

namespace {

using PathgeneratorNS::PathGenerator;
using platform::core::Color;
using platform::core::Object;
using platform::core::World;

class AnimatorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Object* registry = w.create_object("Registry");
    registry->set_active(false);
    menu = registry->add_component<Menu_Ui>();
    player = registry->add_component<Player>();
    run = registry->add_component<PathGenerator>();
    state::game(w).menu_ui_alter = state::handle_of(*menu);
    state::game(w).Player_alter = state::handle_of(*player);
    state::game(w).alter_addpath = state::handle_of(*run);
  }
  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) w.frame(dt);
  }
  static Color colour_of(Object& o) { return o.get_component<platform::core::MeshRenderer>()->material()->color(); }
  Object* with_renderer(const std::string& name, Object* parent = nullptr) {
    Object* o = w.create_object(name, parent);
    auto* r = o->add_component<platform::core::MeshRenderer>();
    r->set_shared_material(shared);
    return o;
  }
  platform::core::MaterialRef shared = std::make_shared<platform::core::Material>("Shared");

  World w;
  Menu_Ui* menu = nullptr;
  Player* player = nullptr;
  PathGenerator* run = nullptr;
};

void expect_rotation(const Object& o, glm::vec3 euler) {
  const glm::quat want = platform::core::quat_from_euler(euler);
  EXPECT_GT(std::abs(glm::dot(o.transform().local_rotation(), want)), 0.99999f)
      << o.name() << ": euler " << o.transform().local_euler_angles().x << ", " << o.transform().local_euler_angles().y
      << ", " << o.transform().local_euler_angles().z;
}

// Each turner's turn per frame, before and after the run starts, for the speeds of a run.
TEST_F(AnimatorsTest, TurnersTurnByAFixedAmountPerFrameOnceTheRunHasStarted) {
  player->TranslateSpeed = 2.0f;
  run->ShiftSpeed = 8.0f;
  Object* droid_root = w.create_object("Droid");
  w.create_object("Body", droid_root);
  Object* jet = w.create_object("Jet", droid_root);
  droid_root->add_component<droid>();
  Object* follower = w.create_object("Follower");
  follower->add_component<follow_droid>();
  Object* football = w.create_object("Football");
  football->add_component<football_rotate>();
  Object* rugby = w.create_object("Rugby");
  rugby->add_component<ragbi_rotate>();
  Object* ufo = w.create_object("Ufo");
  ufo->add_component<space_body_rotate>();

  frames(2);
  // Only the follower turns before the run: 2 x 15 degrees a frame about x.
  expect_rotation(*follower, {60, 0, 0});
  expect_rotation(*jet, {0, 0, 0});
  expect_rotation(*droid_root, {0, 0, 0});
  expect_rotation(*football, {0, 0, 0});
  expect_rotation(*rugby, {0, 0, 0});
  expect_rotation(*ufo, {0, 0, 0});

  menu->StartgameBool = true;
  frames(3);
  expect_rotation(*jet, {30, 0, 0});        // child 1: 2 x 5 a frame
  expect_rotation(*droid_root, {0, 0, 0});  // the root itself stays
  expect_rotation(*football, {36, 0, 0});   // 8 x 1.5 a frame about its right
  expect_rotation(*rugby, {0, 0, 36});      // about its forward
  expect_rotation(*ufo, {0, 0, 15});        // 5 a frame about z

  // The amount is per frame: a frame three times as long turns no further.
  frames(1, 0.05f);
  expect_rotation(*football, {48, 0, 0});

  // A switched-off droid (as during a jump) does not turn its body.
  droid_root->get_component<droid>()->set_enabled(false);
  frames(2);
  expect_rotation(*jet, {40, 0, 0});  // where the long frame left it
}

// The turn follows the object's own direction as it is in the world.
TEST_F(AnimatorsTest, TurnDirectionIsTheObjectsWorldRightDirection) {
  run->ShiftSpeed = 8.0f;
  menu->StartgameBool = true;
  Object* holder = w.create_object("Holder");
  holder->transform().set_local_euler_angles({0, 90, 0});
  Object* football = w.create_object("Football", holder);
  football->add_component<football_rotate>();
  frames(1);
  // Right is world (0, 0, -1) here, used as Euler angles about its own axes: -12 about z.
  expect_rotation(*football, {0, 0, -12});
}

// Every 500th frame the ball and its parent are set upright, whether or not a run has started.
TEST_F(AnimatorsTest, FootballAndRugbyStraightenEvery500Frames) {
  run->ShiftSpeed = 8.0f;
  Object* holder = w.create_object("Holder");
  Object* football = w.create_object("Football", holder);
  football->add_component<football_rotate>();
  Object* holder2 = w.create_object("Holder2");
  Object* rugby = w.create_object("Rugby", holder2);
  rugby->add_component<ragbi_rotate>();
  for (Object* o : {holder, holder2, football, rugby}) o->transform().set_local_euler_angles({10, 20, 30});

  frames(499);
  EXPECT_EQ(w.time().frame_count, 499);
  expect_rotation(*holder, {10, 20, 30});
  expect_rotation(*football, {10, 20, 30});
  frames(1);
  for (Object* o : {holder, holder2, football, rugby}) expect_rotation(*o, {0, 0, 0});

  // While rolling, the turn of frame 1000 is undone in that same frame.
  menu->StartgameBool = true;
  for (Object* o : {holder, football}) o->transform().set_local_euler_angles({10, 20, 30});
  frames(499);
  EXPECT_EQ(w.time().frame_count, 999);
  EXPECT_LT(std::abs(glm::dot(football->transform().local_rotation(), glm::quat(1, 0, 0, 0))), 0.999f);
  frames(1);
  expect_rotation(*holder, {0, 0, 0});
  expect_rotation(*football, {0, 0, 0});
  expect_rotation(*rugby, {0, 0, 0});
  frames(1);
  expect_rotation(*football, {12, 0, 0});
}

// The UFO's parts pulse red, yellow, red every 2 s of game time, each on its own material.
TEST_F(AnimatorsTest, UfoPartsPulseOnlyAfterTheRunStarts) {
  Object* ufo = w.create_object("Ufo");
  Object* a = with_renderer("PartA", ufo);
  Object* b = with_renderer("PartB", ufo);
  ufo->add_component<space_body_rotate>();
  const Color white = colour_of(*a);

  frames(4, 0.25f);  // game time 1: would be yellow, but the run has not started
  EXPECT_EQ(colour_of(*a).g, white.g);
  EXPECT_EQ(colour_of(*a).b, white.b);

  menu->StartgameBool = true;
  struct Case {
    int frames;
    float time;
    float g;  // red has g 0, yellow 0.92156863
  };
  for (const Case c :
       {Case{4, 2.0f, 0.0f}, Case{4, 3.0f, 0.92156863f}, Case{2, 3.5f, 0.46078432f}, Case{2, 4.0f, 0.0f}}) {
    frames(c.frames, 0.25f);
    EXPECT_FLOAT_EQ(w.time().time, c.time);
    for (Object* part : {a, b}) {
      EXPECT_NEAR(colour_of(*part).r, 1.0f, 1e-6f);
      EXPECT_NEAR(colour_of(*part).g, c.g, 1e-5f) << "at " << c.time;
    }
  }
  // The template's shared material is left alone.
  EXPECT_EQ(shared->color().g, white.g);
}

// The backdrop: light from before the first frame; grey at once when the level is finished at
// game time 37, fading back to light only near multiples of 16 s.
TEST_F(AnimatorsTest, BackgroundTurnsGreyAfterAFinishedLevel) {
  Object* backdrop = with_renderer("Backdrop");
  backdrop->add_component<background_settings>();
  frames(1, 0.25f);
  EXPECT_NEAR(colour_of(*backdrop).r, 0.93f, 1e-6f);
  EXPECT_NEAR(colour_of(*backdrop).b, 0.95f, 1e-6f);
  frames(147, 0.25f);  // game time 37
  EXPECT_NEAR(colour_of(*backdrop).r, 0.93f, 1e-6f);
  run->LevelFinished = true;
  frames(1, 0.25f);
  EXPECT_NEAR(colour_of(*backdrop).r, 0.4f, 1e-6f);
  EXPECT_NEAR(colour_of(*backdrop).g, 0.4f, 1e-6f);
  frames(42, 0.25f);  // game time 47.75: within 1 s of 48, a quarter of the way back to light
  EXPECT_FLOAT_EQ(w.time().time, 47.75f);
  EXPECT_NEAR(colour_of(*backdrop).r, 0.4f + (0.93f - 0.4f) * 0.75f, 1e-5f);
}

// The plane banks toward the side of the track it is on during a hover before the finish, and
// its animator is off in every hover frame and back 1.5 s after the last run started.
TEST_F(AnimatorsTest, PlaneBanksTowardItsSideDuringTheHover) {
  Object* ball = w.create_object("Ball");
  Object* plane = w.create_object("Plane", ball);
  auto* anim = plane->add_component<platform::anim::Animator>();
  plane->add_component<Plane_rotate>();
  expect_rotation(*plane, {0, -90, 0});

  ball->transform().set_position({-0.4f, 0, 0});
  run->Bounce_bool = true;
  frames(1, 0.05f);
  EXPECT_FALSE(anim->enabled());
  // One step of half the way (10 x 0.05) toward (-90, -90, 0).
  const glm::quat half =
      glm::slerp(platform::core::quat_from_euler({0, -90, 0}), platform::core::quat_from_euler({-90, -90, 0}), 0.5f);
  EXPECT_GT(std::abs(glm::dot(plane->transform().rotation(), half)), 0.99999f);
  frames(9, 0.05f);
  EXPECT_GT(std::abs(glm::dot(plane->transform().rotation(), platform::core::quat_from_euler({-90, -90, 0}))), 0.999f);
  run->Bounce_bool = false;
  frames(20, 0.05f);  // the runs started 1 s ago step back to level
  EXPECT_GT(std::abs(glm::dot(plane->transform().rotation(), platform::core::quat_from_euler({0, -90, 0}))), 0.999f);
  EXPECT_FALSE(anim->enabled());
  frames(10, 0.05f);
  EXPECT_TRUE(anim->enabled());

  // Right of the centre it banks the other way; not at all after the finish.
  ball->transform().set_position({0.4f, 0, 0});
  run->Bounce_bool = true;
  run->OpenTGate = true;
  frames(3, 0.05f);
  EXPECT_TRUE(anim->enabled());
  run->OpenTGate = false;
  frames(10, 0.05f);
  EXPECT_GT(std::abs(glm::dot(plane->transform().rotation(), platform::core::quat_from_euler({90, -90, 0}))), 0.999f);
}

// With the parent exactly at x 0 the runs do nothing, so the animator stays off after the hover.
TEST_F(AnimatorsTest, PlaneAtTheCentreLeavesItsAnimatorOff) {
  Object* ball = w.create_object("Ball");
  Object* plane = w.create_object("Plane", ball);
  auto* anim = plane->add_component<platform::anim::Animator>();
  plane->add_component<Plane_rotate>();
  run->Bounce_bool = true;
  frames(10, 0.05f);
  EXPECT_FALSE(anim->enabled());
  run->Bounce_bool = false;
  frames(60, 0.05f);
  EXPECT_FALSE(anim->enabled());
  expect_rotation(*plane, {0, -90, 0});
}

}  // namespace
