// The lives counter and its one-minute refill clock. Both are static fields of the game, kept in
// the world's registry (state/registry.h), so they live as long as the application runs and
// survive the scene loads that begin every run; whoever changes the counter saves
// it under "LifeCounter" at once. The clock only moves while no life is left: it then counts down
// on screen and gives one life back when it runs out.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/ui/text.h"

class Timer : public platform::core::Behaviour {
 public:
  // ---- Scene values ------------------------------------------------------------------------
  // Shows the refill clock as minutes and seconds ("0:59", "0:9"); its display is switched on
  // in every frame at 0 lives and off at 20 or more and when a life is refilled.
  platform::core::Handle<platform::ui::Text> timeText;
  // Shows the lives counter.
  platform::core::Handle<platform::ui::Text> Life;
  // Deactivated when the clock gives a life back (the panel offering a video at 0 lives).
  platform::core::ObjectRef VideoPanel;

  // ---- Static fields (state::GameContext) --------------------------------------------------
  // `startTime`: seconds left on the refill clock; 0 when the application starts, so the first
  // frame after a launch gives one life and sets it to 60.
  // `stop`: false in every frame at 0 lives, true in every frame at 20 or more; nothing reads it.
  // `LifeCounter`: lives left; 0 when the application starts, loaded from "LifeCounter" before
  // the first frame of every scene load. Changed directly by a lost run, a finished level and a
  // rewarded video, each of which saves it at once. Not capped: 20 only hides the clock.

  // Before the first frame: loads the saved counter (19 on a fresh install) and shows it.
  void on_start() override;
  // Each frame: shows the counter, runs the clock at 0 lives, hides it at 20 or more, and gives
  // a life when the clock has run out.
  void on_update() override;

 private:
  // Sets `text` to `value` unless it already reads so (no allocation in steady play).
  static void show(platform::ui::Text* text, const char* value, int length);
};
