// The engine's own sample behaviours: small classes that show every kind of registered field,
// a static field, operations (plain, routine, delayed by name), taps, the back key, copies of
// templates and the preference store. The engine's fixture scenes (tests/fixtures/) use them to
// exercise the scene loader and `tapdrift sim` without any game code; the game never does.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/core/color.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace platform::app::sample {

// SampleCounter's static fields, one set per world.
struct SampleCounterStatics {
  int created = 0;
};

// Counts frames while it is enabled.
class SampleCounter : public core::Behaviour {
 public:
  int ticks = 0;  // frames counted so far
  int step = 1;   // added to ticks each frame
  int limit = 0;  // when above 0, "SampleCounter reached LIMIT" is logged once ticks reach it
  int roll = 0;   // drawn from 1 to 1000000 at creation: the same for the same seed
  // The static field `created` (SampleCounterStatics) counts the counters created since the
  // application started: 1 after each launch of a scene with one counter, because a launch
  // starts the application afresh.

  // Counts itself in `created`, draws `roll`, and adds one to the preference "sample_launches"
  // (which a launch keeps).
  void on_create() override;
  void on_update() override;
  // Operation: back to 0 ticks.
  void Reset();

 private:
  bool reported_ = false;
};

// Turns a target about y while spinning, counts taps and back presses, copies a template.
class SampleSpinner : public core::Behaviour {
 public:
  float speed = 90.0f;        // degrees per second about y while spinning
  float spin_seconds = 1.0f;  // how long Spin lasts, in game seconds
  bool spinning = false;
  core::ObjectRef target;                    // the object that turns; the spinner's own object when empty
  core::Handle<SampleCounter> counter;       // each tap adds 100 to its ticks, when set
  core::ObjectRef prefab;                    // the template Spawn copies
  std::vector<core::ObjectRef> spawned;      // the copies, oldest first (removed ones read empty)
  glm::vec3 spawn_offset{1.0f, 0.0f, 0.0f};  // the n-th copy stands at n times this
  core::Color32 tint{255, 255, 255, 255};
  core::Color glow{1.0f, 1.0f, 1.0f, 1.0f};
  std::string label = "spinner";
  int taps = 0;   // touches that began, one per frame at most; also saved as "sample_taps"
  int backs = 0;  // back key presses

  void on_update() override;
  // Operation (a routine): spins for spin_seconds, then logs "spin done".
  core::Routine Spin();
  // Operation: copies `prefab` as a root object, at spawned.size() + 1 times spawn_offset.
  void Spawn();
  // Operation: Spawn half a game second later (a delayed call by name).
  void SpawnLater();
  // Operation: removes the oldest copy that still exists.
  void DestroyFirst();
  // Operation: switches `target` on or off.
  void Toggle();
  // Operation: asks the application to quit.
  void Quit();
  // Operation: opens `label` as a web link.
  void OpenLink();
};

}  // namespace platform::app::sample
