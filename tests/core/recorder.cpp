/*
 * Registers the two test behaviours for reflection, exposing Recorder's fields and Poke by name
 * and UpdateOnly with nothing.
 */
#include "recorder.h"

TAPDRIFT_CLASS(coretest::Recorder, "CoreTestRecorder", platform::core::Behaviour) {
  c.field("label", &coretest::Recorder::label);
  c.field("value", &coretest::Recorder::value);
  c.field("buddy", &coretest::Recorder::buddy);
  c.method("Poke", &coretest::Recorder::Poke);
}

TAPDRIFT_CLASS(coretest::UpdateOnly, "CoreTestUpdateOnly", platform::core::Behaviour) {}
