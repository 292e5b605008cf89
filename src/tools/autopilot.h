// The autopilot: plays the game as a person would, through a person's inputs only. In the menu
// it taps the start button; during a run it taps the screen (anywhere no control lies) to
// reverse the drift, from what it sees of the track ahead; on the lose panel it taps retry. It
// is how levels are shown to be finishable and how soak runs are played.
//
// What it looks at is what is on screen: the head ball (tag "Player") and its sideways motion
// from frame to frame, the segments (tag "Touch"), the obstacles (tag "Obstacle") and the pickup
// balls (tag "tail") that are drawn, the world's travel from frame to frame, and which buttons
// are showing. It never reads or writes the game's own fields and never calls its operations:
// a button is tapped at its centre and a steering tap goes where no user interface lies, so that
// each is routed as the window routes a click (ui::tap; World::queue_touch).
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/core/handle.h"
#include "tools/steering_planner.h"
#include "tools/travel_forecast.h"

namespace platform::core {
class World;
class Object;
class MeshRenderer;
}  // namespace platform::core

namespace platform::ui {
class Button;
}

namespace tools {

struct AutopilotSettings {
  // The screen the taps are made on (pixels, y down): the headless host's by default.
  glm::vec2 screen_size{450.0f, 800.0f};
  // How far ahead the steering is planned, and how often the plan is made afresh.
  float horizon_seconds = 1.2f;
  int replan_frames = 10;
  // Seconds the pilot waits after the lose panel shows before it taps retry.
  float retry_delay = 1.0f;
  // Seconds before a button it tapped without effect is tapped again.
  float press_again_after = 1.0f;
  // Room it keeps beside an obstacle, and before and after one, beyond the ball's own size.
  float side_room = 0.03f;
  float length_room = 0.05f;
  // How close to a pickup the ball must pass to be sure of it, less than the two balls' sizes.
  float pickup_room = 0.02f;
};

class Autopilot {
 public:
  explicit Autopilot(AutopilotSettings settings = {});

  // Looks at the world as the last frame left it and queues the inputs of the next frame: at
  // most one tap. Called before each World::frame of a launched world.
  void before_frame(platform::core::World& world);
  // Forgets everything it saw; called when the world it played in is replaced (a launch). The
  // counters are kept.
  void forget_world();

  // What it did and saw since it was made.
  int losses() const { return losses_; }    // lose panels that came up
  int starts() const { return starts_; }    // taps on the start button
  int retries() const { return retries_; }  // taps on retry
  int taps() const { return taps_; }        // taps that steered

 private:
  struct Seen {
    platform::core::ObjectRef object;
    platform::core::Handle<platform::core::MeshRenderer> renderer;
  };

  void acquire(platform::core::World& world);
  bool button_showing(platform::core::World& world, const std::vector<platform::core::ObjectRef>& buttons,
                      platform::core::ObjectRef& showing) const;
  bool tap_button(platform::core::World& world, platform::core::ObjectRef button);
  bool steer_tap(platform::core::World& world);
  void look_at_travel(platform::core::World& world, float dt);
  void steer(platform::core::World& world, float dt);
  void make_plan(platform::core::World& world, float dt);
  float current_step(float dt) const;

  AutopilotSettings settings_;
  SteeringPlanner planner_;
  TravelForecast earliest_, latest_, likely_;
  SteeringProblem problem_;
  std::vector<TrackStretch> stretches_;

  // The scene as first seen; handles read empty once a load replaced it.
  platform::core::World* world_ = nullptr;
  std::int64_t last_frame_ = -1;
  platform::core::ObjectRef ball_;
  std::vector<platform::core::ObjectRef> segments_;  // in track order
  std::vector<Seen> obstacles_;                      // on the segments, in track order
  std::vector<Seen> pickups_;                        // on the segments, in track order
  std::vector<Seen> loose_obstacles_;                // elsewhere
  std::vector<Seen> loose_pickups_;
  std::size_t first_obstacle_ = 0;  // the ones before it have passed
  std::size_t first_pickup_ = 0;
  std::vector<platform::core::ObjectRef> start_buttons_;
  std::vector<platform::core::ObjectRef> retry_buttons_;

  // The run as seen.
  bool started_ = false;  // the start button was tapped in this scene
  double start_tapped_at_ = -1;
  bool lose_panel_up_ = false;
  double lost_at_ = 0;
  double retry_tapped_at_ = -1;
  bool have_ball_x_ = false;
  float ball_x_ = 0.0f;
  int drift_ = 0;  // 0 until seen
  // Sideways units per second, as last seen while rolling and in a jump.
  float roll_slide_ = 2.0f;
  float jump_slide_ = 2.0f;
  bool seen_jump_slide_ = false;
  platform::core::ObjectRef speed_reference_;
  float reference_z_ = 0.0f;
  float speed_ = 0.0f;  // the world's travel per second in the last frame
  float previous_speed_ = 0.0f;
  bool airborne_ = false;
  float ground_speed_ = 0.0f;
  float jump_speed_ = 22.0f;
  // What it learnt of the jumps: how far past the ball the near end of a segment was when the
  // ball landed on it, at least and at most.
  bool seen_landing_ = false;
  float landing_past_least_ = 0.0f;
  float landing_past_most_ = 0.0f;
  // How far the ball steers to either side while rolling and in a jump: what a player expects
  // until it has been seen, then the range that where the ball came to rest leaves for it.
  struct Limit {
    float expected = 0.0f;
    bool known = false;
    float lo = 0.0f, hi = 0.0f;
    float value() const { return known ? 0.5f * (lo + hi) : expected; }
    void narrow(float lo, float hi);
  };
  Limit roll_limit_, jump_limit_;
  float last_slide_step_ = 0.0f;

  // The plan being followed.
  bool plan_valid_ = false;
  int plan_frame_ = 0;
  float plan_step_ = 0.0f;
  float plan_dt_ = 0.0f;
  int expected_drift_ = 0;

  int losses_ = 0;
  int starts_ = 0;
  int retries_ = 0;
  int taps_ = 0;
};

}  // namespace tools
