// The background's colour change after a finished level.
#include "cosmetic/background_settings.h"

#include "cosmetic/animation_math.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/time.h"
#include "run/path_generator.h"
#include "state/registry.h"

namespace {

constexpr platform::core::Color k_light{0.93f, 0.94f, 0.95f, 1.0f};
constexpr platform::core::Color k_grey{0.4f, 0.4f, 0.4f, 1.0f};
// The ramp runs from 0 to 8 and back, but `blend` clamps it at 1, so each 16 s cycle is full grey
// from second 1 to second 15; at 0.5 s the colour is halfway.
constexpr float k_fade_length = 8.0f;

// Null when the object has no MeshRenderer, so both callers test the result before painting.
platform::core::Material* own_material(platform::core::Object& o) {
  auto* r = o.get_component<platform::core::MeshRenderer>();
  return r ? r->material() : nullptr;
}

}  // namespace

void background_settings::on_start() {
  if (auto* m = own_material(object())) m->set_color(platform::core::k_main_color, k_light);
}

void background_settings::on_update() {
  // Until LevelFinished the colour set in on_start stays untouched.
  const auto* run = state::game(world()).alter_addpath.get();
  if (!run || !run->LevelFinished) return;
  if (auto* m = own_material(object()))
    m->set_color(platform::core::k_main_color,
                 cosmetic::blend(k_light, k_grey, cosmetic::pingpong(time().time, k_fade_length)));
}

TAPDRIFT_CLASS(background_settings, "background_settings", platform::core::Behaviour) {}
