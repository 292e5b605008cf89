// Steering by taps, the world's scroll toward the head ball, and the camera follow.
#include "run/player.h"

#include <algorithm>

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "run/path_generator.h"
#include "state/prefs_keys.h"
#include "state/registry.h"
#include "state/links.h"

using platform::core::Object;


namespace {

// The steering directions a tap switches between.
constexpr int k_steer_right = 1;
constexpr int k_steer_left = 2;
// Seconds after the first frame at which the camera offset is captured.
constexpr float k_offset_capture_delay = 0.5f;

}  // namespace

void Player::on_create() {
  state::register_self(state::game(world()).Player_alter, *this);
  PlayerComponent = state::handle_of(*this);
}

void Player::on_destroy() { state::unregister_self(state::game(world()).Player_alter, *this); }

void Player::on_start() {
  invoke("ballpos", k_offset_capture_delay);
  Camfix = true;
  if (Object* ball = BallPlayer.get()) {
    ball_palyer_rig = ball->get_component_ref<platform::physics::RigidBody>();
    ball_player_coll = ball->get_component_ref<platform::physics::SphereCollider>();
  }
  if (auto* cam = platform::core::Camera::main(world())) MCamera = state::handle_of(*cam);
}

void Player::ballpos() {
  Object* ball = BallPlayer.get();
  auto* cam = MCamera.get();
  if (!ball || !cam) return;
  const glm::vec3 b = ball->transform().position();
  const glm::vec3 c = cam->object().transform().position();
  // x 0: the camera centres on the ball; y: the camera sits at camera_Up_look while the ball
  // stays at this height; z: its present distance plus camera_behind_ball_z.
  _offsetCam = glm::vec3(b.x, camera_Up_look, c.z + camera_behind_ball_z) - b;
}

void Player::on_update() {
  const float dt = time().delta_time;

  // Taps steer only once the menu has started the run. However many fingers touch down in one
  // frame, the direction reverses once.
  if (auto* menu = state::menu_link(world()); menu && menu->run_started() && input().any_touch_began()) {
    AllowToRoll = true;
    MoveBallLeftRight = MoveBallLeftRight + 1 < 3 ? MoveBallLeftRight + 1 : 1;
  }

  if (!AllowToRoll) return;

  auto* run = state::game(world()).alter_addpath.get();
  Shift = (run ? run->ShiftSpeed : 0.0f) * dt;

  // Some characters are wider and steer a little further; they keep their limits even in a jump.
  const int ch = world().prefs().get_int(state::k_ch_indx, state::k_absent);
  if (ch == 3 || ch == 8) {
    right_amount = 0.26f;
    left_amount = -0.26f;
  } else if (ch == 1) {
    right_amount = 0.25f;
    left_amount = -0.25f;
  }

  Object* ball = BallPlayer.get();
  auto* model_anim = Plr_ball_child_anim.get();
  if (ball) {
    const glm::vec3 step = transform().right() * TranslateSpeed * dt;
    const float x = ball->transform().position().x;
    // The ball moves only while strictly inside its limit, so one step may carry it past.
    if (MoveBallLeftRight == k_steer_right && x < right_amount) {
      ball->transform().translate(step, true);
      if (model_anim) {
        if (ch == 14)
          model_anim->play("P_left");
        else if (ch == 13)
          model_anim->play("ufo_right");
        else if (ch == 2)
          model_anim->play("droid_left");
      }
    }
    if (MoveBallLeftRight == k_steer_left && x > left_amount) {
      ball->transform().translate(-step, true);
      if (model_anim) {
        if (ch == 14)
          model_anim->play("P_right");
        else if (ch == 13)
          model_anim->play("ufo_left");
        else if (ch == 2)
          model_anim->play("droid_right");
      }
    }
  }

  IPath_collector_trasnlate();
}

void Player::IPath_collector_trasnlate() {
  const auto* track = state::track_link(world());
  if (!track) return;
  for (const auto& ref : track->segments())
    if (Object* segment = ref.get()) {
      auto& t = segment->transform();
      t.translate(t.forward() * -Shift, true);
    }
}

void Player::on_late_update() {
  if (Camfix) return;
  Object* ball = BallPlayer.get();
  auto* cam = MCamera.get();
  if (!ball || !cam) return;
  auto& t = cam->object().transform();
  const glm::vec3 p = t.position();
  const glm::vec3 target = ball->transform().position() + _offsetCam;
  const float f = std::min(1.0f, time().delta_time * TranslateSpeed);
  t.set_position(p + (target - p) * f);
}

class PlayerReflection {
 public:
  static void describe(platform::core::ClassBuilder<Player>& c) {
    c.field("BallPlayer", &Player::BallPlayer);
    c.field("AllowToRoll", &Player::AllowToRoll);
    c.field("Camfix", &Player::Camfix);
    c.field("TranslateSpeed", &Player::TranslateSpeed);
    c.field("Shift", &Player::Shift);
    c.field("MoveBallLeftRight", &Player::MoveBallLeftRight);
    c.field("_offsetCam", &Player::_offsetCam);
    c.static_field("Player_alter", &state::GameContext::Player_alter);
    c.field("camera_Up_look", &Player::camera_Up_look);
    c.field("camera_behind_ball_z", &Player::camera_behind_ball_z);
    c.field("right_amount", &Player::right_amount);
    c.field("left_amount", &Player::left_amount);
    c.field("Plr_ball_child_anim", &Player::Plr_ball_child_anim);
    c.field("Plr_ball_child_anim_1", &Player::Plr_ball_child_anim_1);
    c.field("ball_palyer_rig", &Player::ball_palyer_rig);
    c.field("ball_player_coll", &Player::ball_player_coll);
    c.field("DroidComponent", &Player::DroidComponent);
    c.field("SpaceshipComponent", &Player::SpaceshipComponent);
    c.field("MCamera", &Player::MCamera);
    c.field("PlayerComponent", &Player::PlayerComponent);

    c.method("ballpos", &Player::ballpos);
    c.method("IPath_collector_trasnlate", &Player::IPath_collector_trasnlate);
  }
};

TAPDRIFT_CLASS(Player, "Player", platform::core::Behaviour) { PlayerReflection::describe(c); }
