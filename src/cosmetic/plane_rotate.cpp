// The plane's banking.
#include "cosmetic/plane_rotate.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "run/path_generator.h"
#include "state/registry.h"

namespace {

// Euler degrees. The two banks differ from level only in x, by 90 degrees either way.
constexpr glm::vec3 k_level{0.0f, -90.0f, 0.0f};
constexpr glm::vec3 k_bank_left{-90.0f, -90.0f, 0.0f};
constexpr glm::vec3 k_bank_right{90.0f, -90.0f, 0.0f};
constexpr float k_turn_rate = 10.0f;
constexpr float k_bank_seconds = 1.0f;
constexpr float k_settle_seconds = 0.5f;

}  // namespace

void Plane_rotate::on_create() {
  plane_anim = object().get_component_ref<platform::anim::Animator>();
  transform().set_rotation(platform::core::quat_from_euler(k_level));
}

void Plane_rotate::on_update() {
  const auto* run = state::game(world()).alter_addpath.get();
  // The test holds for many frames in a row, and each of them starts another run; nothing here
  // stops the earlier ones.
  if (!run || !run->Bounce_bool || run->OpenTGate) return;
  start_routine(rotate_plane());
  if (auto* anim = plane_anim.get()) anim->set_enabled(false);
}

void Plane_rotate::step_toward(glm::vec3 degrees) {
  // The cap keeps slerp from overshooting: a 0.02 s frame covers 0.2 of the remaining turn, and a
  // frame of 0.1 s or longer lands exactly on the target.
  const float f = std::min(1.0f, k_turn_rate * time().delta_time);
  transform().set_rotation(glm::slerp(transform().rotation(), platform::core::quat_from_euler(degrees), f));
}

platform::core::Routine Plane_rotate::rotate_plane() {
  // Without a parent x counts as 0, and neither branch runs.
  auto parent_x = [this] {
    const platform::core::Object* p = object().parent();
    return p ? p->transform().position().x : 0.0f;
  };
  if (parent_x() < 0.0f) {
    // One step, not a loop: the plane keeps tilting because successive hover frames each start a
    // run that adds its own step.
    step_toward(k_bank_left);
    co_await platform::core::wait_seconds(k_bank_seconds);
    step_toward(k_level);
    co_await platform::core::wait_seconds(k_settle_seconds);
    if (auto* anim = plane_anim.get()) anim->set_enabled(true);
  }
  // x is read afresh, 1.5 s later if the left branch ran, so a plane that has crossed over
  // meanwhile also banks right in the same run.
  if (parent_x() > 0.0f) {
    step_toward(k_bank_right);
    co_await platform::core::wait_seconds(k_bank_seconds);
    step_toward(k_level);
    co_await platform::core::wait_seconds(k_settle_seconds);
    if (auto* anim = plane_anim.get()) anim->set_enabled(true);
  }
}

// A friend of the class, so it can register the private `plane_anim`.
class Plane_rotateReflection {
 public:
  static void reflect(platform::core::ClassBuilder<Plane_rotate>& c) {
    c.field("plane_anim", &Plane_rotate::plane_anim);
    c.method("rotate_plane", &Plane_rotate::rotate_plane);
  }
};
TAPDRIFT_CLASS(Plane_rotate, "Plane_rotate", platform::core::Behaviour) { Plane_rotateReflection::reflect(c); }
