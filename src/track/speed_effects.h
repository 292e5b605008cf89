// The speed effects of a take-off and their spawners: `body_Trash` drops a small copy of its
// template about every 0.2 s while the ball hovers, `pass_ball_driver` and `smoke` are the
// short-lived objects that rush past the ball, and `circle` sprays copies from a ring toward its
// centre every frame.
#pragma once

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/physics/rigid_body.h"

class body_Trash : public platform::core::Behaviour {
 public:
  // What it spawns during the take-off hover.
  platform::core::ObjectRef _forevermoveballPrf;

  // Each frame while the run hovers after a take-off: asks for `path_track` 0.2 s later.
  void on_update() override;
  // Run by name: one copy of `_forevermoveballPrf` at the spawner, unrotated, at scale 0.01;
  // then every call still pending is dropped.
  void path_track();
};

// A streak with a trail that flies backward past the ball for 2 s.
class pass_ball_driver : public platform::core::Behaviour {
 public:
  // Creation: the trail turns opaque white and the removal 2 s later is scheduled.
  void on_create() override;
  // Each physics step: back along its own axes, fast during the hover, else at the run's
  // speed-line speed.
  void on_fixed_update() override;
};

// A puff that is blown backward during the hover and gone after 1 s.
class smoke : public platform::core::Behaviour {
 public:
  // Its own rigid body, taken at creation.
  platform::core::Handle<platform::physics::RigidBody> transform_rigit;

  void on_create() override;
  // Each physics step while the run hovers: a backward impulse of 5 to 10 and a step back.
  void on_fixed_update() override;
};

class circle : public platform::core::Behaviour {
 public:
  // Copies made each frame.
  int numObjects = 10;
  // What it spawns.
  platform::core::ObjectRef prefab;

  // Each frame: `numObjects` copies on the ring of radius 5 around the spawner, each facing
  // the centre. Nothing else limits it: the scene keeps it inactive where that would pile up.
  void on_update() override;
  // A random point on the circle of `radius` around `center`, in the plane of constant z.
  glm::vec3 RandomCircle(glm::vec3 center, float radius);
};
