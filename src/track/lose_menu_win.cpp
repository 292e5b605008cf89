// The lose contact: hides the head ball, stops the player and, before the finish, shows the
// lose panel with the run's score and the total record.
#include "track/lose_menu_win.h"

#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/text.h"
#include "run/path_generator.h"
#include "run/player.h"
#include "state/prefs_keys.h"
#include "state/registry.h"

void Lose_menu_win::on_contact_begin(platform::core::Object& other) {
  if (!other.compare_tag("Player")) return;
  auto& world = this->world();
  auto* run = state::game(world).alter_addpath.get();
  if (!run) return;

  if (!run->Bodies.empty())
    if (auto* head = run->Bodies.front().get())
      if (auto* r = head->get_component<platform::core::MeshRenderer>()) r->set_enabled(false);
  if (auto* player = world.find_component<Player>()) player->set_enabled(false);
  if (run->LevelFinished) return;

  if (auto* lose = world.find_active("Lose"))
    if (auto* src = lose->get_component<platform::audio::AudioSource>()) src->play();
  if (auto* panel_obj = run->Retry_menu.get())
    if (auto* panel = panel_obj->get_component<platform::ui::CanvasGroup>()) {
      panel->alpha = 1.0f;
      panel->blocks_input = true;
    }
  run->move_loser_cam = true;
  // The collider switch-off runs here, so it outlives nothing but this object.
  start_routine(run->dis_player_collider());
  auto& prefs = world.prefs();
  prefs.set_int(state::k_cur_rec, run->Score_record);
  if (auto* t = run->retry_current_reco_txt.get()) t->text = std::to_string(run->Score_record);
  if (auto* t = run->retry_best_reco_txt.get())
    t->text = "Total: " + std::to_string(prefs.get_int(state::k_bestrec, state::k_absent));
}

TAPDRIFT_CLASS(Lose_menu_win, "Lose_menu_win", platform::core::Behaviour) {}
