// The per-frame turning of the character models.
#include "cosmetic/turners.h"

#include <glm/glm.hpp>

#include "cosmetic/animation_math.h"
#include "menu/menu_ui.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/time.h"
#include "run/path_generator.h"
#include "run/player.h"
#include "state/registry.h"

namespace {

using platform::core::Color;
using platform::core::Object;

// A missing menu counts as not started, which keeps the models still.
bool run_started(platform::core::World& world) {
  const Menu_Ui* menu = state::game(world).menu_ui_alter.get();
  return menu && menu->StartgameBool;
}

// Without a player the speed is 0 and the turn is by zero degrees.
float steering_speed(platform::core::World& world) {
  const Player* p = state::game(world).Player_alter.get();
  return p ? p->TranslateSpeed : 0.0f;
}

float scrolling_speed(platform::core::World& world) {
  const auto* run = state::game(world).alter_addpath.get();
  return run ? run->ShiftSpeed : 0.0f;
}

// The world direction used directly as Euler degrees about the object's own axes.
void turn(Object& o, glm::vec3 direction, float amount) { o.transform().rotate(direction * amount, true); }

// Interval 0 turns straightening off and also guards the modulo against division by zero. With 500
// it acts on frames 0, 500, 1000 and so on. The parent goes first because turning it carries the
// child along, which would tilt a child already set upright.
void straighten(Object& o, long frame, int interval) {
  if (interval == 0 || frame % interval != 0) return;
  if (Object* parent = o.parent()) parent->transform().set_rotation(glm::quat(1, 0, 0, 0));
  o.transform().set_rotation(glm::quat(1, 0, 0, 0));
}

// Multiplied by a speed to give degrees per frame: with TranslateSpeed 2 and right at (1, 0, 0),
// the droid's child turns 10 degrees about x.
constexpr float k_droid_rate = 5.0f;
constexpr float k_follow_rate = 15.0f;
constexpr float k_roll_rate = 1.5f;
// Plain degrees per frame with no speed factor, so a full turn takes 72 frames.
constexpr float k_spin_rate = 5.0f;
constexpr Color k_red{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Color k_yellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};

}  // namespace

void droid::on_update() {
  if (!run_started(world())) return;
  // The direction is this object's right, not the child's.
  if (Object* body = object().child(1)) turn(*body, transform().right(), steering_speed(world()) * k_droid_rate);
}

// No test for a started run here: the player's speed alone decides.
void follow_droid::on_update() { turn(object(), transform().right(), steering_speed(world()) * k_follow_rate); }

void football_rotate::on_update() {
  if (run_started(world())) turn(object(), transform().right(), scrolling_speed(world()) * k_roll_rate);
  // Outside the run test, so the ball is also set upright before a run; coming after the turn, it
  // discards that frame's roll.
  straighten(object(), time().frame_count, interval);
}

void ragbi_rotate::on_update() {
  if (run_started(world())) turn(object(), transform().forward(), scrolling_speed(world()) * k_roll_rate);
  straighten(object(), time().frame_count, interval);
}

void space_body_rotate::on_update() {
  if (!run_started(world())) return;
  turn(object(), glm::vec3(0.0f, 0.0f, 1.0f), k_spin_rate);
  // With length 1 the ramp already stays within 0..1: at 0.25 s the colour is a quarter of the way
  // to yellow, at 1.5 s halfway back to red.
  const Color c = cosmetic::blend(k_red, k_yellow, cosmetic::pingpong(time().time, 1.0f));
  // Direct children only; one without a renderer or material is skipped.
  for (Object* child : object().children())
    if (auto* r = child->get_component<platform::core::MeshRenderer>())
      if (auto* m = r->material()) m->set_color(c);
}

TAPDRIFT_CLASS(droid, "droid", platform::core::Behaviour) {}
TAPDRIFT_CLASS(follow_droid, "follow_droid", platform::core::Behaviour) {}

class football_rotateReflection {
 public:
  static void reflect(platform::core::ClassBuilder<football_rotate>& c) {
    c.field("interval", &football_rotate::interval);
  }
};
TAPDRIFT_CLASS(football_rotate, "football_rotate", platform::core::Behaviour) { football_rotateReflection::reflect(c); }

class ragbi_rotateReflection {
 public:
  static void reflect(platform::core::ClassBuilder<ragbi_rotate>& c) { c.field("interval", &ragbi_rotate::interval); }
};
TAPDRIFT_CLASS(ragbi_rotate, "ragbi_rotate", platform::core::Behaviour) { ragbi_rotateReflection::reflect(c); }

TAPDRIFT_CLASS(space_body_rotate, "space_body_rotate", platform::core::Behaviour) {}
TAPDRIFT_CLASS(move_head_droid, "move_head_droid", platform::core::Behaviour) {}
