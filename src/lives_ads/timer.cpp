// The lives counter: loading, showing, and the refill clock at zero lives.
#include "lives_ads/timer.h"

#include <charconv>
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/services.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "state/int32.h"
#include "state/prefs_keys.h"
#include "state/registry.h"

namespace {

// Seconds of the refill clock: one life per minute at zero lives.
constexpr float k_refill_seconds = 60.0f;
// At and above this count the clock is hidden; it is no cap.
constexpr int k_clock_hidden_from = 20;

}  // namespace

void Timer::show(platform::ui::Text* text, const char* value, int length) {
  if (text == nullptr) return;
  const std::string_view v(value, static_cast<std::size_t>(length));
  if (text->text != v) text->text.assign(v);
}

void Timer::on_start() {
  int& LifeCounter = state::game(world()).LifeCounter;
  LifeCounter = world().prefs().get_int(state::k_LifeCounter, state::k_LifeCounter_absent);
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, LifeCounter);
  show(Life.get(), buf, static_cast<int>(r.ptr - buf));
}

void Timer::on_update() {
  state::GameContext& game = state::game(world());
  int& LifeCounter = game.LifeCounter;
  float& startTime = game.startTime;
  bool& stop = game.stop;
  char buf[32];
  {
    const auto r = std::to_chars(buf, buf + sizeof buf, LifeCounter);
    show(Life.get(), buf, static_cast<int>(r.ptr - buf));
  }

  platform::ui::Text* clock = timeText.get();
  if (LifeCounter == 0) {
    stop = false;
    if (clock) clock->set_enabled(true);
    startTime -= time().delta_time;
    // Whole seconds, cut toward zero; the seconds have no leading zero (0:9, not 0:09).
    const int s = static_cast<int>(startTime);
    // The minutes leave room for the colon whatever they hold.
    char* p = std::to_chars(buf, buf + sizeof buf - 1, s / 60).ptr;
    *p++ = ':';
    p = std::to_chars(p, buf + sizeof buf, s % 60).ptr;
    show(clock, buf, static_cast<int>(p - buf));
  }
  if (LifeCounter >= k_clock_hidden_from) {
    stop = true;
    if (clock) clock->set_enabled(false);
  }
  // Tested whatever the count: the clock stands at 0 only when the process has just started
  // (one life more at every launch) or when a countdown at 0 lives has run out.
  if (startTime <= 0.0f) {
    startTime = k_refill_seconds;
    LifeCounter = state::add_wrapping(LifeCounter, 1);
    world().prefs().set_int(state::k_LifeCounter, LifeCounter);
    if (clock) clock->set_enabled(false);
    if (platform::core::Object* panel = VideoPanel.get()) panel->set_active(false);
  }
}

TAPDRIFT_CLASS(Timer, "Timer", platform::core::Behaviour) {
  c.field("timeText", &Timer::timeText);
  c.field("Life", &Timer::Life);
  c.field("VideoPanel", &Timer::VideoPanel);
  c.static_field("startTime", &state::GameContext::startTime);
  c.static_field("stop", &state::GameContext::stop);
  c.static_field("LifeCounter", &state::GameContext::LifeCounter);
}
