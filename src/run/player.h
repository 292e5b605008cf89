// Steering and camera follow. The head ball never travels along the track: each frame the world
// (every path segment) moves toward it by the run controller's scrolling speed, while the ball
// slides left or right up to a limit. A tap does not steer toward the tapped side; it reverses
// the steering direction, so the ball always drifts toward one side until the next tap. After
// all frame updates the camera eases after the ball. One instance lives in the play scene;
// others reach it through `Player_alter`.
#pragma once

#include <glm/glm.hpp>

#include "platform/anim/animator.h"
#include "platform/core/camera.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"

class PlayerReflection;

class Player : public platform::core::Behaviour {
 public:
  Player() = default;
  Player(const Player&) = default;

  // The head ball (the object that also carries the run controller).
  platform::core::ObjectRef BallPlayer;
  // While set, the world scrolls and the ball steers. Set when play starts and by any tap
  // once the menu has started the run.
  bool AllowToRoll = false;
  // While set, the camera holds still. Set before the first frame and at each take-off.
  bool Camfix = false;
  // Sideways steering speed in units per second, and the camera's follow rate.
  float TranslateSpeed = 0.0f;
  // How far the world moves this frame: scrolling speed times frame time.
  float Shift = 0.0f;
  // Steering direction: 1 steers right (+x), 2 steers left (-x). A tap turns 1 into 2 and any
  // other value into 1.
  int MoveBallLeftRight = 0;

 private:
  // Camera position relative to the head ball; zero until captured 0.5 s after the first frame.
  glm::vec3 _offsetCam{0.0f};

 public:
  // The live instance, `Player_alter`, is a static field kept in the world's registry
  // (state/registry.h); set at its creation, empty once it is removed.
  // Camera height (world y) while the ball stays at the height it had when the offset was taken.
  float camera_Up_look = 0.0f;
  // Added to the camera's distance behind the ball when the offset is taken.
  float camera_behind_ball_z = 0.0f;
  // Steering limits: the largest and the smallest x the ball steers to.
  float right_amount = 0.24f;
  float left_amount = -0.24f;
  // Animators of the character model on the ball (set when the character is installed).
  platform::core::Handle<platform::anim::Animator> Plr_ball_child_anim;
  platform::core::Handle<platform::anim::Animator> Plr_ball_child_anim_1;
  // The head ball's rigid body and collider, taken from `BallPlayer` before the first frame.
  platform::core::Handle<platform::physics::RigidBody> ball_palyer_rig;
  platform::core::Handle<platform::physics::SphereCollider> ball_player_coll;
  // Animator behaviours of two character models (set when the character is installed).
  platform::core::Handle<platform::core::Behaviour> DroidComponent;
  platform::core::Handle<platform::core::Behaviour> SpaceshipComponent;
  // The camera that follows the ball: the scene's main camera, taken before the first frame.
  platform::core::Handle<platform::core::Camera> MCamera;
  // This instance.
  platform::core::Handle<Player> PlayerComponent;

  // Moves every path segment toward the ball by `Shift`, along its own forward axis. Called
  // once per frame while rolling.
  void IPath_collector_trasnlate();

  // Creation: registers the instance.
  void on_create() override;
  // Before the first frame: takes the ball's body, collider and the main camera, holds the
  // camera, and schedules the capture of the camera offset 0.5 s later.
  void on_start() override;
  // Each frame: taps, then scrolling and steering while rolling.
  void on_update() override;
  // After all frame updates: the camera eases toward the ball plus its offset.
  void on_late_update() override;
  void on_destroy() override;

 private:
  friend class PlayerReflection;

  // Captures the camera offset (run by name, 0.5 s after the first frame).
  void ballpos();
};
