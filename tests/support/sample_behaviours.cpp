// The engine's sample behaviours and their registration.
#include "support/sample_behaviours.h"

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace platform::app::sample {

void SampleCounter::on_create() {
  ++world().state<SampleCounterStatics>().created;
  // The upper bound keeps the draw within 1 to 1000000, and it is made once, so Reset leaves it
  // alone.
  roll = random().range(1, 1000000);
  auto& prefs = world().prefs();
  // A missing preference reads as 0, so the first counter ever created stores 1.
  prefs.set_int("sample_launches", prefs.get_int("sample_launches", 0) + 1);
}

void SampleCounter::on_update() {
  ticks += step;
  // The test is >= because ticks can jump past the limit: with limit 50 and step 1, a tap that
  // lifts ticks from 3 to 103 is noticed at 104. reported_ keeps later frames quiet.
  if (limit > 0 && ticks >= limit && !reported_) {
    reported_ = true;
    world().log("SampleCounter reached " + std::to_string(limit));
  }
}

void SampleCounter::Reset() {
  ticks = 0;
  // Without this the limit message would not be logged again after a reset.
  reported_ = false;
}

void SampleSpinner::on_update() {
  if (input().any_touch_began()) {
    ++taps;
    world().prefs().set_int("sample_taps", taps);
    world().log("tap " + std::to_string(taps));
    // Only the count changes here; the counter tests its limit in its own on_update.
    if (auto* c = counter.get()) c->ticks += 100;
  }
  if (input().back_pressed) ++backs;
  if (spinning) {
    core::Object* t = target.get() ? target.get() : &object();
    // Scaling by the frame time keeps the turn rate independent of frame rate: speed 90 over 0.02
    // s turns 1.8 degrees.
    t->transform().rotate({0.0f, speed * time().delta_time, 0.0f});
  }
}

// Only holds the flag up while it waits; on_update does the turning.
core::Routine SampleSpinner::Spin() {
  spinning = true;
  co_await core::wait_seconds(spin_seconds);
  spinning = false;
  world().log("spin done");
}

void SampleSpinner::Spawn() {
  auto* p = prefab.get();
  if (!p) {
    world().log("SampleSpinner: nothing to spawn");
    return;
  }
  // Removed copies keep their entry in spawned, so places are not reused: after two spawns and one
  // removal the next copy stands at 3 times the offset.
  const glm::vec3 at = spawn_offset * static_cast<float>(spawned.size() + 1);
  spawned.push_back(world().instantiate(*p, at, glm::quat(1, 0, 0, 0))->handle());
}

// The string must match the name Spawn is registered under below. The prefab is looked up when
// Spawn runs, not now.
void SampleSpinner::SpawnLater() { invoke("Spawn", 0.5f); }

void SampleSpinner::DestroyFirst() {
  // Skipping copies already pending removal lets a second call move on to the next one.
  for (auto& s : spawned)
    if (auto* o = s.get(); o && !o->removal_pending()) {
      world().destroy(o);
      return;
    }
}

void SampleSpinner::Toggle() {
  core::Object* t = target.get() ? target.get() : &object();
  t->set_active(!t->active_self());
}

void SampleSpinner::Quit() { world().app().quit(); }

void SampleSpinner::OpenLink() { world().app().open_url(label); }

}  // namespace platform::app::sample

using platform::app::sample::SampleCounter;
using platform::app::sample::SampleSpinner;

TAPDRIFT_CLASS(SampleCounter, "SampleCounter", platform::core::Behaviour) {
  c.field("ticks", &SampleCounter::ticks);
  c.field("step", &SampleCounter::step);
  c.field("limit", &SampleCounter::limit);
  c.field("roll", &SampleCounter::roll);
  c.static_field("created", &platform::app::sample::SampleCounterStatics::created);
  c.method("Reset", &SampleCounter::Reset);
}

TAPDRIFT_CLASS(SampleSpinner, "SampleSpinner", platform::core::Behaviour) {
  c.field("speed", &SampleSpinner::speed);
  c.field("spin_seconds", &SampleSpinner::spin_seconds);
  c.field("spinning", &SampleSpinner::spinning);
  c.field("target", &SampleSpinner::target);
  c.field("counter", &SampleSpinner::counter);
  c.field("prefab", &SampleSpinner::prefab);
  c.field("spawned", &SampleSpinner::spawned);
  c.field("spawn_offset", &SampleSpinner::spawn_offset);
  c.field("tint", &SampleSpinner::tint);
  c.field("glow", &SampleSpinner::glow);
  c.field("label", &SampleSpinner::label);
  c.field("taps", &SampleSpinner::taps);
  c.field("backs", &SampleSpinner::backs);
  c.method("Spin", &SampleSpinner::Spin);
  c.method("Spawn", &SampleSpinner::Spawn);
  c.method("SpawnLater", &SampleSpinner::SpawnLater);
  c.method("DestroyFirst", &SampleSpinner::DestroyFirst);
  c.method("Toggle", &SampleSpinner::Toggle);
  c.method("Quit", &SampleSpinner::Quit);
  c.method("OpenLink", &SampleSpinner::OpenLink);
}
