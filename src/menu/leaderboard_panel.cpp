// The leaderboard's switch and panel on the start screen.
#include "menu/leaderboard_panel.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "menu/menu_ui.h"
#include "platform/core/board_service.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/services.h"
#include "platform/core/world.h"
#include "state/prefs_keys.h"
#include "state/leaderboard_prefs.h"
#include "state/registry.h"

using platform::core::Object;

namespace {

template <class T>
T* component_of(const platform::core::ObjectRef& ref) {
  Object* o = ref.get();
  return o ? o->get_component<T>() : nullptr;
}

void set_active(const platform::core::ObjectRef& ref, bool active) {
  if (Object* o = ref.get(); o && o->active_self() != active) o->set_active(active);
}

void set_text(platform::ui::Text* text, std::string value) {
  if (text && text->text != value) text->text = std::move(value);
}

// "3.  Ann B." on one line: the spaces are no-break spaces, so a long name is drawn smaller rather
// than wrapped onto a second line the row has no room for.
std::string row_label(std::int64_t place, const std::string& name) {
  constexpr const char* k_no_break_space = "\u00a0";
  std::string label = std::to_string(place) + "." + k_no_break_space + k_no_break_space;
  for (char c : name) {
    if (c == ' ')
      label += k_no_break_space;
    else
      label += c;
  }
  return label;
}

// One line of the drawer: no-break spaces, so that a long one is drawn smaller rather than
// wrapped onto a line it has no room for.
std::string one_line(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == ' ')
      line += "\u00a0";
    else
      line += c;
  }
  return line;
}

// What the switch does, in words, over the server it does it with.
std::string server_label(const platform::core::BoardView& view, bool on) {
  return one_line(on ? "ON: SENDS YOUR RUNS AND NAME TO" : "OFF. TAP TO SEND YOUR RUNS AND NAME TO") + "\n" +
         one_line(std::string(view.testing ? "TEST BOARD " : "") + view.server);
}

}  // namespace

platform::core::BoardService* LeaderboardPanel::service() { return world().app().board(); }

void LeaderboardPanel::on_start() {
  platform::core::BoardService* board = service();
  // Laid out as the launch that recorded this run had it (a replay has no server, but the same
  // screen).
  const int layout = world().prefs().get_int(state::k_leaderboard_shown, 0);
  linked_ = board != nullptr || layout != 0;
  first_layout_ = layout == state::k_board_first_layout;
  if (first_layout_)
    if (auto* rect = component_of<platform::ui::RectTransform>(Board)) {
      rect->anchored_position = first_position;
      rect->size_delta = first_size;
    }
  set_active(Switch, linked_);
  set_active(Board, false);
  set_active(ServerLabel, board != nullptr);
  if (!linked_) return;
  if (auto* d = drawer.get()) d->size_delta.y += drawer_growth;
  // Read once: the switch is the only thing that changes it while the scene lasts. The host keeps
  // it per server and copied it into the preferences at launch, where a replay finds it.
  opted_in_ = board ? board->opted_in() : world().prefs().get_int(state::k_leaderboard_opt_in, 0) == 1;
  show_switch_face();
  // The level the start screen is about to play; a fresh player's is 1.
  if (opted_in_ && board) board->show_level(std::max(1, world().prefs().get_int(state::k_cur_lvl_txt, 1)));
}

void LeaderboardPanel::on_update() {
  if (!linked_) return;
  // The board waits while the settings drawer is open (its switch is about the board).
  const Menu_Ui* menu = state::game(world()).menu_ui_alter.get();
  const bool shown = opted_in_ && !(menu && (menu->StartgameBool || menu->options_open != 0));
  set_active(Board, shown);
  if (!first_layout_) set_active(Covered, !shown);
  platform::core::BoardService* board = service();
  if (board && board->view().revision != named_revision_) show_name();
  if (!shown || !board) return;
  // The notice that the server no longer knows the player has been on screen a frame: only now
  // is a new player made there.
  if (told_key_lost_ && board->view().key_lost) board->renew_player();
  if (board->view().revision != shown_revision_) fill();
}

void LeaderboardPanel::fill() {
  const platform::core::BoardView& view = service()->view();
  shown_revision_ = view.revision;
  set_text(Title.get(), "LEVEL " + std::to_string(view.level) + " TOP RUNS");
  row_runs_.assign(Rows.size(), 0);
  for (std::size_t i = 0; i < Rows.size(); ++i) {
    Object* row = Rows[i].get();
    if (!row) continue;
    const bool has = i < view.runs.size();
    row->set_active(has);
    if (!has) continue;
    const platform::core::BoardEntry& e = view.runs[i];
    row_runs_[i] = e.run;
    if (Object* name = row->find_child("name"))
      set_text(name->get_component<platform::ui::Text>(), row_label(e.place, e.name));
    if (Object* score = row->find_child("score"))
      set_text(score->get_component<platform::ui::Text>(), std::to_string(e.score));
    if (auto* image = row->get_component<platform::ui::Image>()) image->color = e.mine ? mine_color : row_color;
  }
  std::string place;
  if (view.key_lost) {
    told_key_lost_ = true;
    place = "THIS BOARD FORGOT YOU: A NEW PLAYER IS MADE";
  } else if (view.loaded && view.my_place) {
    place = "YOUR PLACE: " + std::to_string(*view.my_place);
    if (view.overall_place) place += "   OVERALL: " + std::to_string(*view.overall_place);
  } else if (told_key_lost_) {
    place = "THIS BOARD FORGOT YOU: YOU ARE NEW HERE";
  } else if (view.loaded && view.runs.empty()) {
    place = "NO RUNS YET";
  } else if (!view.loaded && view.offline) {
    place = "OFFLINE";
  }
  set_text(Place.get(), std::move(place));
}

void LeaderboardPanel::show_name() {
  const platform::core::BoardView& view = service()->view();
  named_revision_ = view.revision;
  if (view.name_refused)
    set_text(NameText.get(), one_line("NOT TAKEN: 1-24 OF A-Z 0-9 - _ . SPACE"));
  else if (view.can_choose_name)
    set_text(NameText.get(), one_line(view.name.empty() ? "CHOOSE YOUR NAME" : "NAME: " + view.name + "  (CHANGE)"));
  else  // this host has no way to type one
    set_text(NameText.get(), one_line("NAME: " + (view.name.empty() ? std::string("-") : view.name)));
}

void LeaderboardPanel::show_switch_face() {
  if (auto* image = component_of<platform::ui::Image>(Switch)) image->sprite = opted_in_ ? Switch_on : Switch_off;
  // Only in the layout of launches since it came, where a replay finds it too.
  set_active(NameButton, opted_in_ && !first_layout_);
  if (platform::core::BoardService* board = service()) set_text(ServerText.get(), server_label(board->view(), opted_in_));
}

void LeaderboardPanel::Leaderboard_on_off() {
  if (!linked_) return;
  platform::core::BoardService* board = service();
  opted_in_ = !opted_in_;
  world().prefs().set_int(state::k_leaderboard_opt_in, opted_in_ ? 1 : 0);
  if (board) board->set_opted_in(opted_in_);
  show_switch_face();
  if (opted_in_ && board) board->show_level(std::max(1, world().prefs().get_int(state::k_cur_lvl_txt, 1)));
}

void LeaderboardPanel::Choose_name() {
  if (platform::core::BoardService* board = service(); board && opted_in_) board->choose_name();
}

void LeaderboardPanel::watch_row(std::size_t index) {
  platform::core::BoardService* board = service();
  if (board && index < row_runs_.size() && row_runs_[index] > 0) board->watch(row_runs_[index]);
}

void LeaderboardPanel::watch_1() { watch_row(0); }
void LeaderboardPanel::watch_2() { watch_row(1); }
void LeaderboardPanel::watch_3() { watch_row(2); }
void LeaderboardPanel::watch_4() { watch_row(3); }
void LeaderboardPanel::watch_5() { watch_row(4); }

TAPDRIFT_CLASS(LeaderboardPanel, "LeaderboardPanel", platform::core::Behaviour) {
  using L = LeaderboardPanel;
  c.field("Switch", &L::Switch);
  c.field("Switch_on", &L::Switch_on);
  c.field("Switch_off", &L::Switch_off);
  c.field("drawer", &L::drawer);
  c.field("drawer_growth", &L::drawer_growth);
  c.field("ServerLabel", &L::ServerLabel);
  c.field("ServerText", &L::ServerText);
  c.field("NameButton", &L::NameButton);
  c.field("NameText", &L::NameText);
  c.field("Board", &L::Board);
  c.field("Title", &L::Title);
  c.field("Rows", &L::Rows);
  c.field("Place", &L::Place);
  c.field("Covered", &L::Covered);
  c.field("mine_color", &L::mine_color);
  c.field("row_color", &L::row_color);
  c.field("first_position", &L::first_position);
  c.field("first_size", &L::first_size);
  c.method("Leaderboard_on_off", &L::Leaderboard_on_off);
  c.method("Choose_name", &L::Choose_name);
  c.method("watch_1", &L::watch_1);
  c.method("watch_2", &L::watch_2);
  c.method("watch_3", &L::watch_3);
  c.method("watch_4", &L::watch_4);
  c.method("watch_5", &L::watch_5);
}
