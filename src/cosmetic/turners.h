// The turners of the character models: each frame they turn a model by a fixed amount per frame
// (not scaled by the frame time, so the turning follows the frame rate). `droid` turns the
// droid's second child with the steering speed once a run has started; `follow_droid` turns its
// object with the steering speed always; `football_rotate` and `ragbi_rotate` roll the ball with
// the scrolling speed once a run has started and straighten it every 500 frames;
// `space_body_rotate` spins the UFO and pulses its parts from red to yellow. `move_head_droid`
// marks the droid's head and does nothing.
#pragma once

#include "platform/core/component.h"

class droid : public platform::core::Behaviour {
 public:
  // Each frame once a run has started: child 1 turns by right x TranslateSpeed x 5 degrees.
  void on_update() override;
};

class follow_droid : public platform::core::Behaviour {
 public:
  // Each frame: turns by right x TranslateSpeed x 15 degrees.
  void on_update() override;
};

class football_rotate : public platform::core::Behaviour {
 public:
  // Each frame once a run has started: turns by right x ShiftSpeed x 1.5 degrees. Every frame
  // whose count is a multiple of `interval` the parent and then the ball are set upright.
  void on_update() override;

 private:
  friend class football_rotateReflection;
  int interval = 500;
};

class ragbi_rotate : public platform::core::Behaviour {
 public:
  // As `football_rotate`, turning about the forward direction.
  void on_update() override;

 private:
  friend class ragbi_rotateReflection;
  int interval = 500;
};

class space_body_rotate : public platform::core::Behaviour {
 public:
  // Each frame once a run has started: turns 5 degrees about its own z axis, then each child's
  // own material goes from red to yellow and back every 2 s of game time.
  void on_update() override;
};

class move_head_droid : public platform::core::Behaviour {};
