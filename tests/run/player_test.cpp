// Steering by taps, sliding to the limits, the world's scroll and the camera follow, in a scene
// built in code.
#include <gtest/gtest.h>

#include "run_scene.h"
#include "state/prefs_keys.h"
#include "state/registry.h"

using namespace runtest;

namespace {

class PlayerTest : public RunScene {
 protected:
  // Loads the scene and lets the first frame (and the steering set-up before it) run.
  void start() {
    wake();
    frames(1);
  }
  void tap(int fingers = 1) {
    for (int i = 0; i < fingers; ++i) w->queue_touch({10.0f * i, 10.0f});
  }
  float ball_x() const { return head->transform().position().x; }
};

}  // namespace

TEST_F(PlayerTest, BeforeTheFirstFrameItTakesTheBallAndCamera) {
  start();
  EXPECT_EQ(state::game(*w).Player_alter.get(), player);
  EXPECT_EQ(player->PlayerComponent.get(), player);
  EXPECT_EQ(player->ball_palyer_rig.get(), body);
  EXPECT_EQ(player->ball_player_coll.get(), coll);
  EXPECT_EQ(player->MCamera.get(), camera);
  EXPECT_TRUE(player->Camfix);
  EXPECT_FALSE(player->AllowToRoll);
}

// A tap reverses the direction: 1 becomes 2, anything whose successor is not below 3 becomes 1.
TEST_F(PlayerTest, TapReversesTheSteeringOnceTheRunHasStarted) {
  start();
  player->MoveBallLeftRight = 1;
  tap();
  frames(1);
  EXPECT_EQ(player->MoveBallLeftRight, 1) << "taps before the start change nothing";
  EXPECT_FALSE(player->AllowToRoll);

  menu->StartgameBool = true;
  struct Case {
    int before, after;
  };
  for (const Case c : {Case{1, 2}, Case{2, 1}, Case{0, 1}, Case{3, 1}, Case{-1, 0}, Case{7, 1}}) {
    player->MoveBallLeftRight = c.before;
    tap();
    frames(1);
    EXPECT_EQ(player->MoveBallLeftRight, c.after) << c.before;
    EXPECT_TRUE(player->AllowToRoll);
  }

  // Two fingers in one frame reverse once; a frame without a touch changes nothing.
  player->MoveBallLeftRight = 1;
  tap(2);
  frames(1);
  EXPECT_EQ(player->MoveBallLeftRight, 2);
  frames(3);
  EXPECT_EQ(player->MoveBallLeftRight, 2);
}

// The ball moves while strictly inside its limit; the last step may carry it past by up to one
// step, and then it stays.
TEST_F(PlayerTest, BallSlidesToItsLimitAndStops) {
  start();
  player->AllowToRoll = true;
  const float step = player->TranslateSpeed * k_dt;

  player->MoveBallLeftRight = 1;
  frames(1);
  EXPECT_NEAR(ball_x(), step, 1e-6f);
  frames(30);
  const float right = ball_x();
  EXPECT_GE(right, 0.24f);
  EXPECT_LT(right, 0.24f + step + 1e-6f);
  frames(10);
  EXPECT_EQ(ball_x(), right);

  player->MoveBallLeftRight = 2;
  frames(60);
  const float left = ball_x();
  EXPECT_LE(left, -0.24f);
  EXPECT_GT(left, -0.24f - step - 1e-6f);

  // A direction other than 1 or 2 steers nowhere.
  player->MoveBallLeftRight = 0;
  frames(10);
  EXPECT_EQ(ball_x(), left);
}

TEST_F(PlayerTest, NothingMovesUntilRollingIsAllowed) {
  start();
  Object* seg = add_segment({0, 19, 0}, 40);
  player->MoveBallLeftRight = 1;
  frames(30);
  EXPECT_EQ(ball_x(), 0.0f);
  EXPECT_EQ(seg->transform().position().z, 0.0f);
  EXPECT_EQ(player->Shift, 0.0f);
}

// Characters 1, 3 and 8 re-apply their limits in every rolling frame, even over a take-off's
// 0.3; everyone else keeps what the take-off or landing left.
TEST_F(PlayerTest, CharacterLimitsOverrideEveryFrame) {
  struct Case {
    int ch;
    float limit;
  };
  for (const Case c :
       {Case{3, 0.26f}, Case{8, 0.26f}, Case{1, 0.25f}, Case{5, 0.3f}, Case{0, 0.3f}, Case{99, 0.3f}, Case{-1, 0.3f}}) {
    TearDown();
    SetUp();
    save(state::k_ch_indx, c.ch);
    start();
    player->AllowToRoll = true;
    player->right_amount = 0.3f;
    player->left_amount = -0.3f;
    frames(1);
    EXPECT_EQ(player->right_amount, c.limit) << c.ch;
    EXPECT_EQ(player->left_amount, -c.limit) << c.ch;
  }
}

// While steering, some characters play a state per side; the pairs are not mirror images.
TEST_F(PlayerTest, SteeringPlaysTheCharactersSideStates) {
  struct Case {
    int ch, direction;
    const char* state;
  };
  const Case cases[] = {{14, 1, "P_left"},    {14, 2, "P_right"},    {13, 1, "ufo_right"}, {13, 2, "ufo_left"},
                        {2, 1, "droid_left"}, {2, 2, "droid_right"}, {5, 1, ""},           {5, 2, ""}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    save(state::k_ch_indx, c.ch);
    start();
    player->AllowToRoll = true;
    player->MoveBallLeftRight = c.direction;
    frames(1);
    EXPECT_EQ(model_anim->state(), c.state) << c.ch << " " << c.direction;
  }
}

// Each rolling frame every listed segment moves toward the ball by ShiftSpeed times the frame
// time; removed segments left in the list are skipped.
TEST_F(PlayerTest, SegmentsMoveTowardTheBallAtShiftSpeed) {
  save(state::k_bestrec, 3);
  save(state::k_cur_lvl_txt, 12);  // 9 units per second
  start();
  Object* a = add_segment({0, 19, 10}, 40);
  Object* gone = add_segment({0, 18, 85}, 40);
  Object* b = add_segment({0, 17, 160}, 40);
  w->destroy(gone);
  frames(1);
  player->AllowToRoll = true;
  frames(30);
  EXPECT_FLOAT_EQ(player->Shift, 9.0f * k_dt);
  EXPECT_NEAR(a->transform().position().z, 10.0f - 9.0f * 30 * k_dt, 1e-4f);
  EXPECT_NEAR(b->transform().position().z, 160.0f - 9.0f * 30 * k_dt, 1e-3f);
  EXPECT_EQ(a->transform().position().y, 19.0f);
  EXPECT_EQ(a->transform().position().x, 0.0f);

  // The speed is read every frame: a change takes effect in the next one.
  gen->ShiftSpeed = 22.0f;
  const float z = a->transform().position().z;
  frames(1);
  EXPECT_NEAR(a->transform().position().z, z - 22.0f * k_dt, 1e-4f);
}

// The offset is taken 0.5 s after the first frame: x centres the camera on the ball, y puts it
// at camera_Up_look, z keeps its distance plus camera_behind_ball_z.
TEST_F(PlayerTest, CameraOffsetIsCapturedHalfASecondAfterTheFirstFrame) {
  head->transform().set_position({0.3f, 20.0f, -19.9f});
  start();
  EXPECT_EQ(field(player, "_offsetCam").as<glm::vec3>(), glm::vec3(0.0f));
  seconds(0.45f);
  EXPECT_EQ(field(player, "_offsetCam").as<glm::vec3>(), glm::vec3(0.0f));
  seconds(0.1f);
  const glm::vec3 offset = field(player, "_offsetCam").as<glm::vec3>();
  EXPECT_NEAR(offset.x, 0.0f, 1e-6f);
  EXPECT_NEAR(offset.y, 1.8f, 1e-5f);
  EXPECT_NEAR(offset.z, -25.0f - 1.0f + 19.9f, 1e-5f);
}

// Until the offset is captured the camera eases toward the ball itself.
TEST_F(PlayerTest, CameraEasesTowardTheBallItselfBeforeTheOffsetExists) {
  start();
  player->Camfix = false;
  const glm::vec3 p = camera_obj->transform().position();
  const glm::vec3 ball = head->transform().position();
  frames(1);
  const float f = k_dt * player->TranslateSpeed;
  const glm::vec3 expected = p + (ball - p) * f;
  const glm::vec3 got = camera_obj->transform().position();
  EXPECT_NEAR(got.x, expected.x, 1e-5f);
  EXPECT_NEAR(got.y, expected.y, 1e-5f);
  EXPECT_NEAR(got.z, expected.z, 1e-5f);
}

TEST_F(PlayerTest, CameraHoldsWhileFixedAndJumpsWhenTheRateReachesOne) {
  start();
  menu->StartgameBool = true;  // in the menu, the menu itself eases the camera
  seconds(0.6f);               // the offset exists now
  const glm::vec3 offset = field(player, "_offsetCam").as<glm::vec3>();
  head->transform().set_position({0.2f, 15.0f, -19.9f});

  player->Camfix = true;
  const glm::vec3 held = camera_obj->transform().position();
  frames(3, 0.3f);
  EXPECT_EQ(camera_obj->transform().position(), held);

  player->Camfix = false;
  player->TranslateSpeed = 4.0f;  // 0.3 s x 4 >= 1
  frames(1, 0.3f);
  const glm::vec3 target = head->transform().position() + offset;
  const glm::vec3 got = camera_obj->transform().position();
  EXPECT_NEAR(got.x, target.x, 1e-5f);
  EXPECT_NEAR(got.y, target.y, 1e-5f);
  EXPECT_NEAR(got.z, target.z, 1e-5f);
}

// A disabled steering behaviour (a lost run) stops scrolling, steering and the camera at once.
TEST_F(PlayerTest, DisabledPlayerStopsEverything) {
  start();
  menu->StartgameBool = true;  // in the menu, the menu itself eases the camera
  Object* seg = add_segment({0, 19, 10}, 40);
  player->AllowToRoll = true;
  player->Camfix = false;
  player->MoveBallLeftRight = 1;
  frames(2);
  player->set_enabled(false);
  const glm::vec3 cam = camera_obj->transform().position();
  const float z = seg->transform().position().z;
  const float x = ball_x();
  frames(10);
  EXPECT_EQ(seg->transform().position().z, z);
  EXPECT_EQ(ball_x(), x);
  EXPECT_EQ(camera_obj->transform().position(), cam);
}
