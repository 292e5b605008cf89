// Balls that drop onto the track: `ParentFinder` settles a falling ball on the path segment it
// lands on (or removes it), `ShootBall` gives a ball a push forward and `Scoreball` grows a chain
// of copied balls. Scene events may call the last two; no game code does.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

// A ball that falls onto the track. It lives past its first second only if by then it has landed
// on a path segment without turning; once landed it leaves physics and can be collected.
class ParentFinder : public platform::core::Behaviour {
 public:
  // The path segment ("Touch") it landed on; empty while it falls.
  platform::core::ObjectRef parent;
  // Its rotation when it started and one second later, as quaternions (x, y, z, w).
  glm::vec4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
  glm::vec4 alter_rotation{0.0f, 0.0f, 0.0f, 1.0f};

  // Before the first frame: starts the one-second check.
  void on_start() override;
  // An obstacle removes the ball; a pickup ball removes both; a path segment settles it.
  void on_contact_begin(platform::core::Object& other) override;

 private:
  platform::core::Routine settle_check();
};

// Gives its object's rigid body a push along its forward direction.
class ShootBall : public platform::core::Behaviour {
 public:
  // Called by scene events once the object exists: an impulse of forward times 0.5 to 1.0.
  void OnObjectSpwan();
};

// A chain of balls: each new one is copied where the last one sits.
class Scoreball : public platform::core::Behaviour {
 public:
  // The chain, oldest first; nothing fills it but `CreateBall`.
  std::vector<platform::core::ObjectRef> Bodies;
  // The ball to copy.
  platform::core::ObjectRef prefab_ball;

 private:
  friend class ScoreballReflection;
  // Extends the chain by one solid, dynamic ball on layer 13; does nothing on an empty chain.
  void CreateBall();
};
