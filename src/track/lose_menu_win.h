// The second way to lose: an object whose contact with the head ball ends the run, such as the
// catcher below the track that meets a ball that missed a landing. It takes no life and asks
// for no advert. After the level is finished the same contact only hides and stops the ball.
#pragma once

#include "platform/core/component.h"

class Lose_menu_win : public platform::core::Behaviour {
 public:
  // A contact with the head ball ("Player") ends the run as described above.
  void on_contact_begin(platform::core::Object& other) override;
};
