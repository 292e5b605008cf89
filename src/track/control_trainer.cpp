// The tap-hand hint's time on screen.
#include "track/control_trainer.h"

#include "platform/anim/animator.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "state/prefs_keys.h"
#include "state/registry.h"
#include "state/links.h"

namespace {

constexpr int k_hint_record_limit = 5;
constexpr float k_hint_seconds = 3.5f;

}  // namespace

void control_trainer::on_start() {
  const int record = world().prefs().get_int(state::k_bestrec, state::k_absent);
  // The limit is exclusive: a record of 4 still shows the hint, a record of 5 hides it at once.
  if (record < k_hint_record_limit)
    start_routine(HandStop());
  else
    hide_hand();
}

platform::core::Routine control_trainer::HandStop() {
  // No menu or hand pointer is held across the wait; hide_hand looks both up afterwards, so a hand
  // that has gone by then is simply skipped.
  co_await platform::core::wait_seconds(k_hint_seconds);
  hide_hand();
}

void control_trainer::hide_hand() {
  const state::MenuLink* menu = state::menu_link(world());
  if (!menu) return;
  platform::core::Object* hand = menu->tutorial_hand();
  if (!hand) return;
  // The animator is optional: a hand without one is still deactivated below.
  if (auto* anim = hand->get_component<platform::anim::Animator>()) anim->set_enabled(false);
  hand->set_active(false);
}

TAPDRIFT_CLASS(control_trainer, "control_trainer", platform::core::Behaviour) {
  c.method("HandStop", &control_trainer::HandStop);
}
