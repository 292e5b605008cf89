// The menu of the play scene: the flag that says a run has started, and the level progress bar.
//
// Minimal version: it registers itself, holds the start flag (false from creation; the start of
// a run sets it) and offers the progress-bar step, which changes nothing yet. The menu screens,
// settings, start and retry, and the character panel come with a later change.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

class Menu_Ui : public platform::core::Behaviour {
 public:
  // False from creation until a run starts, then true until the scene is loaded again. While it
  // is false, taps do not steer.
  bool StartgameBool = false;
  // The live menu; set at creation.
  static platform::core::Handle<Menu_Ui> menu_ui_alter;

  // Widens the level progress bar by one step; called at each take-off during a run. Does
  // nothing yet.
  void Progress_anim() {}

  void on_create() override;
  void on_destroy() override;
};
