// The character panel of the menu: the unlock pass by saved level, the pick buttons, showing and
// hiding the panel.
#include "menu/character_catalogue.h"

#include <string>
#include <vector>

#include "menu/menu_ui.h"
#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "state/prefs_keys.h"

using platform::core::Object;
using platform::ui::CanvasGroup;

namespace menu {

std::optional<int> level_band_character(int level) {
  if (level < k_characters[1].unlock_level) return std::nullopt;
  int best = -1;
  for (int i = 1; i < k_character_count; ++i) {
    if (i == k_droid_index) continue;
    const int at = k_characters[i].unlock_level;
    if (at <= level && (best < 0 || at > k_characters[best].unlock_level)) best = i;
  }
  return best;
}

}  // namespace menu

namespace {

constexpr platform::core::Color k_locked{0.2f, 0.2f, 0.2f, 1.0f};
constexpr platform::core::Color k_open{1.0f, 1.0f, 1.0f, 1.0f};
// From this saved level on, the pass also makes every frame it opens interactable.
constexpr int k_interactable_from_level = 55;

bool name_in(const Object& o, const std::vector<const char*>& names) {
  for (const char* n : names)
    if (o.name() == n) return true;
  return false;
}

// Every frame stops blocking touches, then the named ones block them again (and, when asked, are
// made interactable). Tagged frames always carry a canvas group.
void frame_pass(const platform::core::World& w, const std::vector<const char*>& open, bool make_interactable) {
  std::vector<Object*> frames;
  w.find_with_tag(menu::k_frame_tag, frames);
  for (Object* f : frames)
    if (auto* g = f->get_component<CanvasGroup>()) g->blocks_input = false;
  for (Object* f : frames) {
    if (!name_in(*f, open)) continue;
    if (auto* g = f->get_component<CanvasGroup>()) {
      g->blocks_input = true;
      if (make_interactable) g->interactable = true;
    }
  }
}

// Every lock image turns dark grey, then the named ones white. A locked character's frame names
// the level that opens it; an open one's says nothing more.
void lock_pass(const platform::core::World& w, const std::vector<const char*>& open) {
  std::vector<Object*> locks;
  w.find_with_tag(menu::k_lock_tag, locks);
  for (Object* l : locks)
    if (auto* img = l->get_component<platform::ui::Image>()) img->color = k_locked;
  for (Object* l : locks)
    if (name_in(*l, open))
      if (auto* img = l->get_component<platform::ui::Image>()) img->color = k_open;
  std::vector<Object*> levels;
  w.find_with_tag(menu::k_unlock_level_tag, levels);
  for (Object* t : levels) {
    auto* text = t->get_component<platform::ui::Text>();
    if (!text) continue;
    for (const menu::CharacterEntry& c : menu::k_characters) {
      if (!c.lock || t->name() != std::string(c.lock) + "_level") continue;
      bool opened = false;
      for (const char* n : open) opened = opened || (n && std::string(n) == c.lock);
      text->text = opened ? "" : "LEVEL " + std::to_string(c.unlock_level);
    }
  }
}

}  // namespace

void Menu_Ui::character_unlock_pass() {
  // The check flags of a fresh player were already cleared earlier in creation.
  auto& prefs = world().prefs();
  const int level = prefs.get_int(state::k_cur_lvl_txt, state::k_absent);
  const int record = prefs.get_int(state::k_bestrec, state::k_absent);
  const auto& cat = menu::k_characters;

  auto light_notice = [this] {
    if (Object* o = suprise.get())
      if (auto* img = o->get_component<platform::ui::Image>()) img->set_enabled(true);
  };

  // Each step starts from scratch, so the last one that runs decides what the panel shows. A
  // player past the first levels but with hardly any points (levels 1 and 2, record above 4)
  // meets no step: the panel keeps its scene state.
  if (record <= 4) {
    frame_pass(world(), {cat[0].frame, menu::k_back_frame}, false);
    std::vector<Object*> frames;
    world().find_with_tag(menu::k_frame_tag, frames);
    for (Object* f : frames)
      if (f->name() == cat[0].frame)
        if (auto* g = f->get_component<CanvasGroup>()) g->interactable = true;
    lock_pass(world(), {});
  }

  const auto& droid = cat[menu::k_droid_index];
  if (level >= droid.unlock_level) {
    if (prefs.get_int(droid.check_flag, state::k_absent) == 0) light_notice();
    frame_pass(world(), {cat[0].frame, droid.frame, menu::k_back_frame}, false);
    lock_pass(world(), {droid.lock});
  }

  if (const auto band = menu::level_band_character(level)) {
    if (prefs.get_int(cat[*band].check_flag, state::k_absent) == 0) light_notice();
    std::vector<const char*> frames{menu::k_back_frame};
    std::vector<const char*> locks;
    for (const auto& c : cat) {
      if (c.unlock_level > level) continue;
      frames.push_back(c.frame);
      if (c.lock) locks.push_back(c.lock);
    }
    frame_pass(world(), frames, level >= k_interactable_from_level);
    lock_pass(world(), locks);
  }
}

void Menu_Ui::pick_character(int index) {
  auto& prefs = world().prefs();
  prefs.set_int(state::k_ch_indx, index);
  if (const char* flag = menu::k_characters[static_cast<std::size_t>(index)].check_flag) prefs.set_int(flag, 1);
  start_routine(InstallCharactor());
}

void Menu_Ui::black_ball() { pick_character(0); }
void Menu_Ui::football() { pick_character(1); }
void Menu_Ui::droid() { pick_character(2); }
void Menu_Ui::basketball() { pick_character(3); }
void Menu_Ui::ragbi() { pick_character(4); }
void Menu_Ui::eight_ball() { pick_character(5); }
void Menu_Ui::Lightwave_ball() { pick_character(6); }
void Menu_Ui::redline_ball() { pick_character(7); }
void Menu_Ui::Bee_ball() { pick_character(8); }
void Menu_Ui::gem_stone() { pick_character(9); }
void Menu_Ui::Diamond() { pick_character(10); }
void Menu_Ui::heart() { pick_character(11); }
void Menu_Ui::VLC() { pick_character(12); }
void Menu_Ui::ufo() { pick_character(13); }
void Menu_Ui::Plane() { pick_character(14); }

void Menu_Ui::Select_Charactor() {
  if (Object* panel = world().find_active(menu::k_panel))
    if (auto* g = panel->get_component<CanvasGroup>()) {
      g->blocks_input = true;
      g->alpha = 1.0f;
      g->interactable = true;
    }
  // A started run has removed the overlay.
  if (Object* overlay = Taptoplay.get())
    if (auto* g = overlay->get_component<CanvasGroup>()) {
      g->alpha = 0.0f;
      g->blocks_input = false;
    }
}

void Menu_Ui::BackToMMenu() {
  if (Object* panel = world().find_active(menu::k_panel))
    if (auto* g = panel->get_component<CanvasGroup>()) {
      g->blocks_input = false;
      g->alpha = 0.0f;
      g->interactable = false;
    }
  if (Object* overlay = Taptoplay.get())
    if (auto* g = overlay->get_component<CanvasGroup>()) {
      g->alpha = 1.0f;
      g->blocks_input = true;
    }
}

platform::core::Routine Menu_Ui::show_charactor_frames(float t) {
  co_await platform::core::wait_seconds(t);
  std::vector<Object*> frames;
  world().find_with_tag(menu::k_frame_tag, frames);
  for (Object* f : frames)
    if (auto* g = f->get_component<CanvasGroup>()) {
      g->alpha = 1.0f;
      g->blocks_input = true;
    }
}
