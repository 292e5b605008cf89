// Limits the tap-hand hint of the menu: a player whose total record is below 5 sees it for
// 3.5 s after the scene starts, anyone else not at all.
#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"

class control_trainer : public platform::core::Behaviour {
 public:
  // Before the first frame: reads the saved total record once and hides the hint at once or
  // 3.5 s later.
  void on_start() override;
  // Waits 3.5 s, then hides the hint.
  platform::core::Routine HandStop();

 private:
  void hide_hand();
};
