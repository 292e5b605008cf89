// The lives counter's statics and their registration.
#include "lives_ads/timer.h"

#include "platform/core/reflect.h"

int Timer::LifeCounter = 0;
float Timer::startTime = 0.0f;
bool Timer::stop = false;

TAPDRIFT_CLASS(Timer, "Timer", platform::core::Behaviour) {
  c.static_field("startTime", &Timer::startTime);
  c.static_field("stop", &Timer::stop);
  c.static_field("LifeCounter", &Timer::LifeCounter);
}
