// Dressing the ball as the chosen character: the routine that swaps the model on the ball, marks
// the chosen frame and hands the model's moving parts to the player.
#include "menu/character_install.h"

#include <vector>

#include "menu/menu_ui.h"
#include "platform/anim/animator.h"
#include "platform/core/object.h"
#include "platform/core/renderer.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/ui/canvas_group.h"
#include "run/player.h"
#include "state/prefs_keys.h"
#include "state/registry.h"

using platform::core::Object;

namespace {

platform::core::Handle<platform::anim::Animator> animator_of(const Object* o) {
  if (!o) return {};
  if (auto* a = o->get_component<platform::anim::Animator>()) return state::handle_of(*a);
  return {};
}

// The model's behaviour of the named class (the cosmetic animators are known here by name only).
platform::core::Handle<platform::core::Behaviour> behaviour_of(const Object& o, const char* class_name) {
  for (const auto& c : o.components()) {
    if (!c->class_info().is_behaviour || c->class_info().name != class_name) continue;
    return state::handle_of(static_cast<const platform::core::Behaviour&>(*c));
  }
  return {};
}

// Hides every check mark, then shows the named one.
void show_check_mark(const platform::core::World& w, const char* name) {
  std::vector<Object*> marks;
  w.find_with_tag(menu::k_check_tag, marks);
  for (Object* m : marks)
    if (auto* g = m->get_component<platform::ui::CanvasGroup>()) {
      g->alpha = 0.0f;
      g->interactable = false;
      g->blocks_input = false;
    }
  for (Object* m : marks)
    if (m->name() == name)
      if (auto* g = m->get_component<platform::ui::CanvasGroup>()) {
        g->alpha = 1.0f;
        g->interactable = true;
        g->blocks_input = true;
      }
}

}  // namespace

platform::core::Routine Menu_Ui::InstallCharactor() {
  // Acts after every behaviour's work of the frame that started it.
  co_await platform::core::end_of_frame();

  const int index = world().prefs().get_int(state::k_ch_indx, state::k_absent);
  if (index < 0 || index >= menu::k_character_count) co_return;
  // Every character's slot is filled in the scene; a menu without its models (a small world
  // built for another purpose) leaves the ball as it is rather than strip it.
  const Object* model_template = index > 0 ? Charactors[static_cast<std::size_t>(index - 1)].get() : nullptr;
  if (index > 0 && !model_template) co_return;
  const auto& entry = menu::k_characters[static_cast<std::size_t>(index)];
  const auto& place = menu::k_placements[static_cast<std::size_t>(index)];

  if (Object* ball = player_ball.get())
    if (auto* r = ball->get_component<platform::core::MeshRenderer>()) r->set_enabled(index == 0);

  Player* player = state::game(world()).Player_alter.get();
  Object* holder = player ? player->BallPlayer.get() : nullptr;
  // The removal waits for the end of the frame: until then the old model is still the
  // holder's first child, behind the new one.
  if (holder && holder->child_count() > 0) world().destroy(holder->child(0));

  if (holder && model_template) {
    Object* model = world().instantiate(*model_template, holder->transform().position(),
                                        platform::core::quat_from_euler(place.rotation));
    model->set_parent(holder, true);
    model->transform().set_local_position(place.position);
    model->transform().set_local_scale(glm::vec3(place.scale));
  }

  show_check_mark(world(), entry.check_mark);

  if (place.parts == menu::ModelParts::none) co_return;
  // By the next end of frame the old model is gone and the new one is the first child.
  co_await platform::core::end_of_frame();
  player = state::game(world()).Player_alter.get();
  holder = player ? player->BallPlayer.get() : nullptr;
  if (!holder) co_return;
  const Object* model = holder->child(0);
  if (!model) co_return;
  switch (place.parts) {
    case menu::ModelParts::droid:
      player->Plr_ball_child_anim = animator_of(model->child(0));
      player->Plr_ball_child_anim_1 = animator_of(model->child(1));
      player->DroidComponent = behaviour_of(*model, menu::k_droid_behaviour);
      break;
    case menu::ModelParts::animator:
      player->Plr_ball_child_anim = animator_of(model);
      break;
    case menu::ModelParts::spaceship:
      player->Plr_ball_child_anim = animator_of(model);
      player->SpaceshipComponent = behaviour_of(*model, menu::k_spaceship_behaviour);
      break;
    case menu::ModelParts::none:
      break;
  }
}
