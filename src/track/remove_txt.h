// The floating "+N" text that appears where a pickup ball was collected: it grows and rises for
// half a second, then relaxes while it keeps rising, and is gone about a second after it appeared.
#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"

class remove_txt : public platform::core::Behaviour {
 public:
  // Each frame: starts a new run of `text_anim`.
  void on_update() override;
  // One run: grow and rise at once, shrink 0.5 s later, remove the text 0.5 s after that.
  // Every frame's run acts on the same object, so the steps of many runs add up.
  platform::core::Routine text_anim();
};
