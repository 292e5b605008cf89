// The online leaderboard on the start screen, for a player who has opted in: the switch in the
// settings drawer that gives (and takes back) the consent to the one server the host is linked to,
// with that server's name beside it, and a panel with the best runs of the player's level, the
// player's place there, and a tap on a listed run to watch it.
//
// All of it exists only when the host is linked to a leaderboard server (the world's application
// services then offer a board), or when a replay of a run recorded so is computed (its
// preferences say the board was shown, and taps must land where they landed); otherwise the
// switch and the panel stay hidden and the drawer keeps its size, so the game looks and plays
// exactly as it does without a server. Without an
// answer from the server the panel says only "OFFLINE".
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"

namespace platform::core {
class BoardService;
}

class LeaderboardPanel : public platform::core::Behaviour {
 public:
  // ---- Scene values ----------------------------------------------------------------------
  // The opt-in switch (a button with an image) in the settings drawer, and its two faces.
  platform::core::ObjectRef Switch;
  platform::ui::Sprite Switch_on;
  platform::ui::Sprite Switch_off;
  // The settings drawer, made taller by `drawer_growth` canvas units to hold the switch.
  platform::core::Handle<platform::ui::RectSize> drawer;
  float drawer_growth = 0.0f;
  // Beside the switch: which server the board talks to (shown only when the host has one).
  platform::core::ObjectRef ServerLabel;
  platform::core::Handle<platform::ui::Text> ServerText;
  // Under it, while the switch is on: the player's name there, a button to choose another.
  platform::core::ObjectRef NameButton;
  platform::core::Handle<platform::ui::Text> NameText;
  // The board: the panel, its title, its rows (each an image with a button bound to the row's
  // watch operation, and two children with a text: "name" and "score") and the line with the
  // player's place.
  platform::core::ObjectRef Board;
  platform::core::Handle<platform::ui::Text> Title;
  std::vector<platform::core::ObjectRef> Rows;
  platform::core::Handle<platform::ui::Text> Place;
  // The game's title, which the board stands over: hidden while the board shows.
  platform::core::ObjectRef Covered;
  // The background of the player's own row, and of the others.
  platform::core::Color mine_color{1.0f, 1.0f, 1.0f, 0.0f};
  platform::core::Color row_color{1.0f, 1.0f, 1.0f, 0.0f};
  // Where the board stood in the first versions of the game (between the scores and the play
  // button, over the ball): a replay of a launch that laid it out there is computed with it there,
  // since it took the taps that landed on it.
  glm::vec2 first_position{0.0f, 0.0f};
  glm::vec2 first_size{0.0f, 0.0f};

  // ---- Engine moments --------------------------------------------------------------------
  // Before the first frame: shows the switch (and asks for the board of the player's level)
  // when the host has a leaderboard; hides everything of it otherwise.
  void on_start() override;
  // Each frame: the board follows the answers that came in; it hides while the settings drawer
  // is open and once a run starts.
  void on_update() override;

  // ---- Button operations (bound in the scene) --------------------------------------------
  // The switch: turns the consent to the linked server on or off and saves it at once.
  void Leaderboard_on_off();
  // The name button: the host lets the player type a name, and sends it.
  void Choose_name();
  // A tap on row k (from 1): watches the run listed there.
  void watch_1();
  void watch_2();
  void watch_3();
  void watch_4();
  void watch_5();

 private:
  platform::core::BoardService* service();
  void show_switch_face();
  void show_name();
  // Writes the view into the panel's texts.
  void fill();
  void watch_row(std::size_t index);

  bool linked_ = false;
  bool opted_in_ = false;
  bool told_key_lost_ = false;
  bool first_layout_ = false;
  std::uint64_t named_revision_ = ~std::uint64_t{0};
  std::uint64_t shown_revision_ = ~std::uint64_t{0};
  std::vector<std::int64_t> row_runs_;
};
