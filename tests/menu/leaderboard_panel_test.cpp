// The leaderboard's switch and board on the real scene, with a board service standing in for a
// host linked to a server: without one nothing of it shows; with one the switch in the settings
// drawer, beside the server's name, gives and takes back the consent to that server, and the
// board shows what the server said, as text.
#include "menu/leaderboard_panel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "lives_ads/timer.h"
#include "menu/menu_ui.h"
#include "platform/core/board_service.h"
#include "platform/core/object.h"
#include "host/host.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/hit_test.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"
#include "replay/recorder.h"
#include "replay/replay_run.h"
#include "state/prefs_keys.h"
#include "state/leaderboard_prefs.h"
#include "state/registry.h"

using platform::core::Object;

namespace {

constexpr glm::vec2 k_screen{host::k_headless_screen_width, host::k_headless_screen_height};
constexpr const char* k_switch = "Menu/Tap_TP/Options_btn/options_drawer/Leaderboard";
constexpr const char* k_drawer = "Menu/Tap_TP/Options_btn/options_drawer";
constexpr const char* k_board = "LeaderboardCanvas/Board";

class FakeBoard final : public platform::core::BoardService {
 public:
  void show_level(int level) override { asked.push_back(level); }
  const platform::core::BoardView& view() const override { return view_; }
  void watch(std::int64_t run) override { watched.push_back(run); }
  bool opted_in() const override { return consent; }
  void set_opted_in(bool on) override { consent = on; }
  void renew_player() override { ++renewed; }
  void choose_name() override { ++names_asked; }
  void set(platform::core::BoardView v) {
    v.revision = view_.revision + 1;
    view_ = std::move(v);
  }
  bool consent = false;
  int renewed = 0;
  int names_asked = 0;
  std::vector<int> asked;
  std::vector<std::int64_t> watched;

 private:
  platform::core::BoardView view_;
};

// Application services of a host linked to a leaderboard.
class LinkedHost final : public platform::core::AppServices {
 public:
  explicit LinkedHost(FakeBoard& board) : board_(board) {}
  platform::core::BoardService* board() override { return &board_; }

 private:
  FakeBoard& board_;
};

class LeaderboardPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(host.open(), ""); }

  // Launches the scene; with `linked` the host offers the fake board from the first frame on.
  void launch(bool linked) {
    ASSERT_EQ(host.launch(), "");
    if (linked) host.world().set_app(&app);
    // A second: the loading cover over the start screen is gone.
    for (int i = 0; i < 60; ++i) host.frame();
  }
  Object* find(const char* path) { return host.world().find(path); }
  bool active(const char* path) {
    Object* o = find(path);
    return o && o->active_in_hierarchy();
  }
  // A tap in the middle of the element at `path`; what it pressed, if anything.
  std::string tap(const std::string& path) {
    Object* o = host.world().find(path);
    if (!o) return "no " + path;
    auto* canvas = platform::ui::canvas_of(*o);
    const glm::vec2 at =
        platform::ui::canvas_rect(*o, canvas->size_for_screen(k_screen)).center() * canvas->scale_factor(k_screen);
    const platform::ui::TapResult t = platform::ui::tap(host.world(), at, k_screen);
    // Taken before the frame: the press may remove the button (a started run removes the overlay).
    std::string pressed = t.button && t.pressed ? t.button->method : "";
    host.frame();
    return pressed;
  }
  void open_drawer() {
    ASSERT_EQ(tap("Menu/Tap_TP/Options_btn"), "options_close_open");
    for (int i = 0; i < 30; ++i) host.frame();
  }
  std::string text(const std::string& path) {
    Object* o = host.world().find(path);
    auto* t = o ? o->get_component<platform::ui::Text>() : nullptr;
    return t ? t->text : "<none>";
  }
  int opt_in() { return host.store().get_int(state::k_leaderboard_opt_in, -1); }

  std::ostringstream out;
  host::Host host{{}, out};
  FakeBoard board;
  LinkedHost app{board};
};

TEST_F(LeaderboardPanelTest, WithoutAServerNothingOfItShows) {
  launch(false);
  const float drawer_height = find(k_drawer)->get_component<platform::ui::RectTransform>()->size_delta.y;
  open_drawer();
  EXPECT_FALSE(active(k_switch));
  EXPECT_FALSE(active(k_board));
  EXPECT_EQ(drawer_height, 240.0f);
  // Even a player who opted in before sees nothing without a server.
  host.store().set_int(state::k_leaderboard_opt_in, 1);
  launch(false);
  EXPECT_FALSE(active(k_board));
  EXPECT_FALSE(active(k_switch));
}

// A replay of a launch that laid the board out where the first versions did (between the scores
// and the play button) is computed with it there; a launch now lays it out over the title, above
// the ball.
TEST_F(LeaderboardPanelTest, TheBoardStandsWhereTheRecordedLaunchHadIt) {
  host.store().set_int(state::k_leaderboard_opt_in, 1);
  for (const auto& [layout, top, height] : {std::tuple{1, 584.0f, 300.0f}, std::tuple{2, 118.0f, 258.0f}}) {
    SCOPED_TRACE(layout);
    host.store().set_int(state::k_leaderboard_shown, layout);
    launch(false);
    ASSERT_TRUE(active(k_board));
    const auto* rect = find(k_board)->get_component<platform::ui::RectTransform>();
    EXPECT_EQ(rect->anchored_position.y, top);
    EXPECT_EQ(rect->size_delta.y, height);
    open_drawer();
    // The name button came with the board's new place: a replay of before has none to tap.
    EXPECT_EQ(active("Menu/Tap_TP/Options_btn/options_drawer/Leaderboard/name"), layout == 2);
    ASSERT_EQ(tap("Menu/Tap_TP/Options_btn"), "options_close_open");
  }
}

TEST_F(LeaderboardPanelTest, TheSwitchGivesAndTakesBackTheConsent) {
  // A player on level 7 (with a record, so the start does not take them back to level 1).
  host.store().set_int(state::k_bestrec, 90);
  host.store().set_int(state::k_cur_lvl_txt, 7);
  // A yes the preferences kept from another server says nothing about this one.
  host.store().set_int(state::k_leaderboard_opt_in, 1);
  board.set({.server = "https://scores.example.org", .can_choose_name = true});
  launch(true);
  EXPECT_EQ(find(k_drawer)->get_component<platform::ui::RectTransform>()->size_delta.y, 352.0f);
  EXPECT_TRUE(board.asked.empty()) << "the board is not asked for before the player agrees";
  EXPECT_FALSE(active(k_board));
  open_drawer();
  ASSERT_TRUE(active(k_switch));
  auto face = [&] { return find(k_switch)->get_component<platform::ui::Image>()->sprite.name; };
  EXPECT_EQ(face(), "board_off");
  // Beside the switch, in words, what it sends and to which server; taps go through its label.
  constexpr const char* k_label = "Menu/Tap_TP/Options_btn/options_drawer/Leaderboard/server/server_txt";
  EXPECT_TRUE(active("Menu/Tap_TP/Options_btn/options_drawer/Leaderboard/server"));
  EXPECT_EQ(text(k_label), "OFF.\u00a0TAP\u00a0TO\u00a0SEND\u00a0YOUR\u00a0RUNS\u00a0AND\u00a0NAME\u00a0TO\nhttps://scores.example.org");

  EXPECT_EQ(tap(k_switch), "Leaderboard_on_off");
  EXPECT_EQ(opt_in(), 1);
  EXPECT_TRUE(board.consent);
  EXPECT_EQ(face(), "board_on");
  EXPECT_EQ(text(k_label), "ON:\u00a0SENDS\u00a0YOUR\u00a0RUNS\u00a0AND\u00a0NAME\u00a0TO\nhttps://scores.example.org");
  // Once on, the player's name there, and a tap to choose another.
  constexpr const char* k_name = "Menu/Tap_TP/Options_btn/options_drawer/Leaderboard/name";
  ASSERT_TRUE(active(k_name));
  EXPECT_EQ(text((std::string(k_name) + "/name_txt").c_str()), "CHOOSE\u00a0YOUR\u00a0NAME");
  EXPECT_EQ(tap(k_name), "Choose_name");
  EXPECT_EQ(board.names_asked, 1);
  board.set({.server = "https://scores.example.org", .name = "Ann B.", .can_choose_name = true});
  host.frame();
  EXPECT_EQ(text((std::string(k_name) + "/name_txt").c_str()), "NAME:\u00a0Ann\u00a0B.\u00a0\u00a0(CHANGE)");
  board.set({.server = "https://scores.example.org", .name = "Ann B.", .name_refused = true});
  host.frame();
  EXPECT_EQ(text((std::string(k_name) + "/name_txt").c_str()), "NOT\u00a0TAKEN:\u00a01-24\u00a0OF\u00a0A-Z\u00a00-9\u00a0-\u00a0_\u00a0.\u00a0SPACE");
  // A host with no way to type a name shows it and offers no change.
  board.set({.server = "https://scores.example.org", .name = "Ann B."});
  host.frame();
  EXPECT_EQ(text((std::string(k_name) + "/name_txt").c_str()), "NAME:\u00a0Ann\u00a0B.");
  EXPECT_EQ(board.asked, std::vector<int>{7});
  // The open drawer would cover the board's corner: it shows once the drawer closes.
  EXPECT_FALSE(active(k_board));
  ASSERT_EQ(tap("Menu/Tap_TP/Options_btn"), "options_close_open");
  EXPECT_TRUE(active(k_board));
  open_drawer();

  EXPECT_EQ(tap(k_switch), "Leaderboard_on_off");
  EXPECT_EQ(opt_in(), 0);
  EXPECT_FALSE(board.consent);
  EXPECT_EQ(face(), "board_off");
  EXPECT_FALSE(active(k_board));
  EXPECT_FALSE(active(k_name));
}

TEST_F(LeaderboardPanelTest, TheBoardShowsTheServersAnswerAsText) {
  board.consent = true;
  launch(true);
  EXPECT_EQ(board.asked, std::vector<int>{1}) << "a fresh player's level is 1";
  ASSERT_TRUE(active(k_board));
  EXPECT_FALSE(active("Menu/Tap_TP/game_title")) << "the board stands in the title's place";

  const struct {
    const char* what;
    platform::core::BoardView view;
    const char* place;
    int rows;
  } cases[] = {
      {"no answer yet", {.level = 1}, "", 0},
      {"no server", {.level = 1, .offline = true}, "OFFLINE", 0},
      {"an empty board", {.level = 1, .loaded = true}, "NO RUNS YET", 0},
      {"two runs, one the player's",
       {.level = 1,
        .runs = {{.place = 1, .name = "<b>Cy</b> &amp; co", .score = 60, .run = 12},
                 {.place = 2, .name = "Ann", .score = 49, .run = 7, .mine = true}},
        .my_place = 2,
        .loaded = true},
       "YOUR PLACE: 2",
       2},
      {"the player's row below the top five, and their place overall",
       {.level = 1,
        .runs = {{.place = 1, .name = "Cy", .score = 60, .run = 12},
                 {.place = 2, .name = "Bo", .score = 58, .run = 13},
                 {.place = 3, .name = "Di", .score = 55, .run = 14},
                 {.place = 4, .name = "Ed", .score = 51, .run = 15},
                 {.place = 40, .name = "Ann", .score = 9, .run = 7, .mine = true}},
        .my_place = 40,
        .overall_place = 120,
        .loaded = true},
       "YOUR PLACE: 40   OVERALL: 120",
       5},
      {"two runs, one the player's",
       {.level = 1,
        .runs = {{.place = 1, .name = "<b>Cy</b> &amp; co", .score = 60, .run = 12},
                 {.place = 2, .name = "Ann", .score = 49, .run = 7, .mine = true}},
        .my_place = 2,
        .loaded = true},
       "YOUR PLACE: 2",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    board.set(c.view);
    host.frame();
    EXPECT_EQ(text("LeaderboardCanvas/Board/title"), "LEVEL 1 TOP RUNS");
    EXPECT_EQ(text("LeaderboardCanvas/Board/place"), c.place);
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(active(("LeaderboardCanvas/Board/Row" + std::to_string(k)).c_str()), k <= c.rows);
  }
  // The name exactly as the player wrote it, never read as markup.
  // (its spaces no-break ones, so that a long name shrinks instead of wrapping).
  EXPECT_EQ(text("LeaderboardCanvas/Board/Row1/name"), "1.\u00a0\u00a0<b>Cy</b>\u00a0&amp;\u00a0co");
  EXPECT_EQ(text("LeaderboardCanvas/Board/Row1/score"), "60");
  auto row_color = [&](int k) {
    return find(("LeaderboardCanvas/Board/Row" + std::to_string(k)).c_str())
        ->get_component<platform::ui::Image>()
        ->color;
  };
  EXPECT_EQ(row_color(1).a, 0.0f);
  EXPECT_GT(row_color(2).a, 0.5f);

  // The server no longer knows the player: the board says so, and only once that has been on
  // screen is a new player asked for; the note stays while the new player has no place.
  board.set({.level = 1, .loaded = true, .key_lost = true});
  host.frame();
  EXPECT_EQ(text("LeaderboardCanvas/Board/place"), "THIS BOARD FORGOT YOU: A NEW PLAYER IS MADE");
  EXPECT_EQ(board.renewed, 0);
  host.frame();
  EXPECT_EQ(board.renewed, 1);
  board.set({.level = 1, .loaded = true});
  host.frame();
  EXPECT_EQ(text("LeaderboardCanvas/Board/place"), "THIS BOARD FORGOT YOU: YOU ARE NEW HERE");
  board.set(cases[std::size(cases) - 1].view);
  host.frame();

  // A tap on a listed run asks to watch it, and does not start a run.
  EXPECT_EQ(tap("LeaderboardCanvas/Board/Row2"), "watch_2");
  EXPECT_EQ(board.watched, std::vector<std::int64_t>{7});
  EXPECT_FALSE(state::game(host.world()).menu_ui_alter->StartgameBool);
  // A tap on the panel between rows starts nothing either.
  EXPECT_EQ(tap("LeaderboardCanvas/Board/place"), "");
  EXPECT_FALSE(state::game(host.world()).menu_ui_alter->StartgameBool);

  // Once a run starts the board goes.
  EXPECT_EQ(tap("Menu/Tap_TP/play_btn"), "StartGame");
  EXPECT_TRUE(state::game(host.world()).menu_ui_alter->StartgameBool);
  EXPECT_FALSE(active(k_board));
}

// Each launch copies the server's consent into the preferences the replay carries, so a run
// recorded with the board on screen (from the start, when the player had said yes to this server
// before) computes the same where no server is linked.
class RecordedWithTheBoard : public LeaderboardPanelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RecordedWithTheBoard, ComputesTheSameWithoutAServer) {
  const bool consent = GetParam();
  board.consent = consent;
  // The host as the window and the page are: linked at each launch, before the recorder starts.
  host.add_late_hooks(
      [&](host::Host& h) {
        h.world().set_app(&app);
        state::note_leaderboard_shown(h.store(), &board);
      },
      nullptr);
  std::optional<replay::Replay> recorded;
  replay::Recorder recorder(host, [&](const replay::Replay& r) { recorded = r; });
  ASSERT_EQ(host.launch(), "");
  for (int i = 0; i < 60; ++i) host.frame();
  // Taps on everything of the leaderboard, each of which would start the run on a screen
  // without it.
  open_drawer();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(tap(k_switch), "Leaderboard_on_off");
  ASSERT_EQ(board.consent, !consent);
  if (board.consent) {
    ASSERT_EQ(tap("Menu/Tap_TP/Options_btn/options_drawer/Leaderboard/name"), "Choose_name");
  }
  ASSERT_EQ(tap("Menu/Tap_TP/Options_btn"), "options_close_open");
  board.set({.level = 1, .runs = {{.place = 1, .name = "Cy", .score = 60, .run = 12}}, .loaded = true});
  host.frame();
  if (board.consent) {
    ASSERT_EQ(tap("LeaderboardCanvas/Board/Row1"), "watch_1");
    ASSERT_EQ(tap("LeaderboardCanvas/Board/place"), "");
  }
  for (int i = 0; i < 30; ++i) host.frame();
  ASSERT_FALSE(state::game(host.world()).menu_ui_alter->StartgameBool);
  ASSERT_EQ(tap("Menu/Tap_TP/play_btn"), "StartGame");
  // Nobody steers: the ball drifts into an obstacle.
  for (int i = 0; i < 5000 && !recorded; ++i) host.frame();
  ASSERT_TRUE(recorded);
  auto prefs = std::vector<std::pair<std::string, std::int32_t>>{{"leaderboard_shown", 2}};
  if (consent) prefs.emplace_back("leaderboard_opt_in", 1);
  EXPECT_EQ(recorded->prefs, prefs);

  const replay::Verification v = replay::verify_replay(replay::encode_binary(*recorded), 100000);
  EXPECT_EQ(v.verdict, replay::Verdict::match) << v.message;
}

INSTANTIATE_TEST_SUITE_P(SaidYesBefore, RecordedWithTheBoard, ::testing::Bool());

}  // namespace
