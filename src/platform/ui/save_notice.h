// The notice about the player's saved progress: a short panel that shows, for a few seconds, the
// sentence the preference service has for the player (progress restored after damage, progress
// that cannot be saved or will not be kept). Each sentence is shown once. The scene puts it on a
// canvas of its own over the menu; it lets every touch through.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/ui/text.h"

namespace platform::ui {

class SaveNotice : public core::Behaviour {
 public:
  // Shown while a sentence is up, hidden otherwise (from the first frame on).
  core::ObjectRef panel;
  // Where the sentence goes.
  core::Handle<Text> label;
  // How long each sentence stays, in seconds of real time (the menu may stop game time).
  float seconds = 8.0f;

  // Before the first frame: hides the panel.
  void on_start() override;
  // Each frame: takes a new sentence from the preference service, or hides the panel once its
  // time is up.
  void on_update() override;

 private:
  double shown_until_ = -1.0;
};

}  // namespace platform::ui
