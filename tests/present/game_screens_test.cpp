// The scene "Game" in the window, driven by scripts as a player would drive it: the menu, a run in
// progress, the lose panel and the interstitial that follows it, the level-complete panel, the
// character panel, and the autopilot playing in the window.
// Each screenshot is checked against the scene walk's record of the same moment: many colours,
// the ball standing out from the track where the camera puts it, ink in every text to be seen.
#include <gtest/gtest.h>

#include "play_fixture.h"

namespace {

namespace fs = std::filesystem;
using present_test::check_frame;
using present_test::last_capture;
using present_test::PlayOptions;
using present_test::Png;

class GameScreens : public present_test::PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(k_game)) GTEST_SKIP() << "no scene Game yet";
  }

  // Runs the script (after `launch`) and loads the screenshot its last line takes as `name`.
  void run(const std::string& name, const std::string& lines, Png& png) {
    PlayOptions o;
    o.scene_file = k_game;
    o.sound = false;
    o.max_fps = 0;
    o.script_file = write_script(name + ".script", "launch\n" + lines + "screenshot " + file(name + ".png") + "\n");
    ASSERT_EQ(play(o), 0) << err_ << out_;
    keep(file(name + ".png"), "game_" + name);
    ASSERT_TRUE(png.load(file(name + ".png")));
  }

  static inline const fs::path k_game = TAPDRIFT_SOURCE_DIR "/data/scenes/Game.json";
};

TEST_F(GameScreens, TheMenuShowsTheTrackAndTheBall) {
  Png png;
  run("menu", "seconds 1.5\ncapture 450 800\n", png);
  check_frame(png, last_capture(), true, "menu");
}

TEST_F(GameScreens, ARunInProgressScrollsTheTrackUnderTheBall) {
  Png png;
  // The first click lands on the start control; the run rolls until the next obstacle.
  run("run", "seconds 1\ntap\nframes 2\nexpect Menu_Ui.StartgameBool == true\nseconds 0.5\ncapture 450 800\n", png);
  check_frame(png, last_capture(), true, "run in progress");
}

TEST_F(GameScreens, TheLosePanelAndThenTheInterstitialCoverTheGame) {
  Png png;
  // Rolling straight on, the ball meets an obstacle in its lane; the panel fades in.
  run("lose", "seconds 1\ntap\nuntil object:Retry_menu.alpha > 0.99 within 1800\nframes 10\ncapture 450 800\n", png);
  // The panel dims the scene: the ball may be hidden, the texts may not.
  check_frame(png, last_capture(), false, "lose panel");

  // An interstitial follows one second after the loss, as a card over everything.
  run("interstitial",
      "seconds 1\ntap\nuntil object:Retry_menu.alpha > 0.99 within 1800\nuntil ads:showing == \"interstitial\" within "
      "300\n"
      "frames 2\n",
      png);
  const auto white = [](glm::ivec3 p) { return p.r > 240 && p.g > 240 && p.b > 240; };
  const auto dim = [](glm::ivec3 p) { return p.r < 60 && p.g < 60 && p.b < 70; };
  EXPECT_GT(png.count_in(80, 875, 560, 70, white), 560 * 70 * 0.39 * 0.9) << "the card";
  EXPECT_GT(png.count_in(0, 1240, 720, 40, dim), 720 * 40 * 0.39 * 0.9) << "the dimmed game around it";
}

TEST_F(GameScreens, TheLevelCompletePanelShowsAfterAFinishedLevel) {
  Png png;
  run("complete",
      "seconds 1\ntap\nframes 2\npress PathGenerator.Player_won\nuntil object:CompeleteLevel.alpha > 0.99 within 120\n"
      "frames 10\ncapture 450 800\n",
      png);
  check_frame(png, last_capture(), false, "level complete");
}

TEST_F(GameScreens, TheCharacterPanelShowsItsFrames) {
  Png png;
  run("characters",
      "seconds 1\npress Menu_Ui.Select_Charactor\nuntil object:Charactor_panel.alpha > 0.99 within 60\n"
      "frames 2\ncapture 450 800\n",
      png);
  // The panel covers the track: the ball may be hidden, the names under the frames may not.
  check_frame(png, last_capture(), false, "character panel");
}

TEST_F(GameScreens, WithAutoplayTheAutopilotStartsARunInTheWindow) {
  // No script: the window runs on its own clock, the autopilot taps the start control as soon as
  // nothing covers it, and the first run saves that the player has played.
  PlayOptions o;
  o.scene_file = k_game;
  o.sound = false;
  o.max_fps = 0;
  o.autoplay = true;
  o.data_dir = folder_ / "data";
  o.screenshot_file = file("autoplay.png");
  o.screenshot_after_seconds = 3.0;
  ASSERT_EQ(play(o), 0) << err_ << out_;
  keep(file("autoplay.png"), "game_autoplay");
  std::ifstream prefs(o.data_dir / "prefs.txt");
  std::string line, saved;
  while (std::getline(prefs, line)) saved += line + "\n";
  EXPECT_NE(saved.find("\nfrsply=1\n"), std::string::npos) << saved;
  Png png;
  EXPECT_TRUE(png.load(file("autoplay.png"))) << "the screenshot that ends the session";
}

}  // namespace
