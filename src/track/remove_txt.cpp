// The floating text's grow, rise, shrink and removal.
#include "track/remove_txt.h"

#include <algorithm>
#include <glm/glm.hpp>

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace {

// Animates and then destroys a text object through overlapping runs of one routine, a new one
// begun each frame. A single run makes only one small grow-and-rise step and one small shrink
// step; the visible motion is the sum of many runs, and the oldest run is the first to reach the
// removal.
constexpr float k_grown_scale = 1.7f;
constexpr float k_scale_rate = 5.0f;
constexpr float k_rise = 0.08f;
constexpr float k_rise_rate = 2.0f;
constexpr float k_step_wait = 0.5f;

float factor(float rate, float dt) { return std::clamp(rate * dt, 0.0f, 1.0f); }

}  // namespace

void remove_txt::on_update() { start_routine(text_anim()); }

platform::core::Routine remove_txt::text_anim() {
  auto& t = transform();
  {
    const float dt = time().delta_time;
    const glm::vec3 s = t.local_scale();
    t.set_local_scale(s + (glm::vec3(k_grown_scale) - s) * factor(k_scale_rate, dt));
    const glm::vec3 p = t.position();
    // The target is always 0.08 above the current height, so the rise never levels off: a 0.02 s
    // frame gives a factor of 0.04 and a step of 0.0032.
    const glm::vec3 up = p + glm::vec3(0.0f, k_rise, 0.0f);
    t.set_position(p + (up - p) * factor(k_rise_rate, dt));
  }
  co_await platform::core::wait_seconds(k_step_wait);
  {
    const glm::vec3 s = transform().local_scale();
    // Newer runs are still growing the text meanwhile, so it shrinks to a balance below 1.7
    // instead of to nothing.
    transform().set_local_scale(s - s * factor(k_scale_rate, time().delta_time));
  }
  co_await platform::core::wait_seconds(k_step_wait);
  world().destroy(&object());
}

TAPDRIFT_CLASS(remove_txt, "remove_txt", platform::core::Behaviour) { c.method("text_anim", &remove_txt::text_anim); }
