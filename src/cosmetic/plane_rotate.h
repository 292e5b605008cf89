// The plane model's banking during a take-off hover: each hover frame starts a run of
// `rotate_plane`, which banks the plane toward the side of the track it is on, levels it 1 s
// later and gives its animator back 0.5 s after that.
#pragma once

#include "platform/anim/animator.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

class Plane_rotate : public platform::core::Behaviour {
 public:
  // Creation: takes its animator and faces the plane along the track (Euler (0, -90, 0)).
  void on_create() override;
  // Each frame of a hover before the finish: a new run of `rotate_plane`, then the animator off.
  void on_update() override;
  // One run; reads the parent's world x at each of its two tests.
  platform::core::Routine rotate_plane();

 private:
  friend class Plane_rotateReflection;
  platform::core::Handle<platform::anim::Animator> plane_anim;

  // Sets the world rotation a step (10 x frame time, at most all) toward Euler `degrees`.
  void step_toward(glm::vec3 degrees);
};
