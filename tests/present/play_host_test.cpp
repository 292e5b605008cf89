// `tapdrift play` run in this process under Xvfb: a screenshot of the fixture
// scene checked where the camera puts things, a script driving the window (clicks through the UI,
// checks, `screenshot`), the ad card and its close button, and the pickup sound through OpenAL
// Soft's file writer rising from one pickup to the next.
#include "host/desktop/play_host.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/core/scene_loader.h"
#include "platform/core/world.h"
#include "platform/render/font.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/sprite_atlas.h"
#include "play_fixture.h"
#include "wave_capture.h"

namespace {

using namespace platform;
using app::desktop::PlayOptions;
using present_test::check_frame;
using present_test::Png;
using PlayHostTest = present_test::PlayTest;

TEST_F(PlayHostTest, ScreenshotShowsTheTrackTheBallAndTheTextsWhereTheyBelong) {
  PlayOptions o = options("showcase.json");
  o.screenshot_file = file("showcase.png");
  o.screenshot_after_seconds = 0.25;
  ASSERT_EQ(play(o), 0) << err_;
  keep(o.screenshot_file, "play_showcase");
  Png png;
  ASSERT_TRUE(png.load(o.screenshot_file));
  ASSERT_EQ(png.width * 16, png.height * 9) << "the window is portrait, 9:16";

  // Where the scene's camera puts the ball and the track.
  render::Font font;
  render::SpriteAtlas sprites;
  ASSERT_TRUE(font.load());
  // This second world is loaded from the same file but never stepped. The projected points
  // therefore match the picture only while the camera and the ball stay where the file puts them
  // for the first 0.25 s.
  core::World world;
  ASSERT_EQ(core::load_scene_file(world, o.scene_file), "");
  render::SceneRenderer scene(sprites, font);
  render::DrawList list;
  // Only the camera is used from this list; the picture under test is the one play wrote.
  scene.build(world, png.width, png.height, list);
  auto project = [&](glm::vec3 p) {
    const float aspect = static_cast<float>(png.width) / static_cast<float>(png.height);
    const glm::vec4 c =
        render::projection_matrix(list.camera, aspect) * render::view_matrix(list.camera) * glm::vec4(p, 1);
    // The division by w gives coordinates from -1 to 1, and y is flipped because image rows run
    // downward. On a 450 x 800 picture, (0, 0) lands on pixel (225, 400) and y = 1 on row 0.
    return glm::ivec2(static_cast<int>((c.x / c.w * 0.5f + 0.5f) * png.width),
                      static_cast<int>((0.5f - c.y / c.w * 0.5f) * png.height));
  };
  const glm::ivec2 ball = project({0, 0.5f, 0});
  const glm::ivec3 b = png.at(ball.x, ball.y);
  EXPECT_TRUE(b.r > 170 && b.g > 90 && b.g < b.r && b.b < 90)
      << "ball at " << ball.x << "," << ball.y << ": " << b.r << " " << b.g << " " << b.b;
  // Open track between the obstacles: teal (blue and green well above red).
  const glm::ivec2 track = project({-1.0f, 0.0f, 11.0f});
  const glm::ivec3 t = png.at(track.x, track.y);
  EXPECT_TRUE(t.g > t.r + 40 && t.b > t.r + 40)
      << "track at " << track.x << "," << track.y << ": " << t.r << " " << t.g << " " << t.b;
  // The ball's shadow darkens the track just beside the ball's foot.
  const glm::ivec2 shadow = project({0.45f, 0.0f, -0.1f});
  // The reference point has the same height and depth as the shadowed one and differs only
  // sideways, so the comparison needs no fixed brightness for the track.
  const glm::ivec2 lit = project({1.6f, 0.0f, -0.1f});
  EXPECT_LT(png.at(shadow.x, shadow.y).g, png.at(lit.x, lit.y).g - 15);

  // Not blank, not one colour; nothing red (the switched-off and inactive objects).
  std::set<int> colours;
  // Every third pixel both ways is enough: 150 x 267 = 40050 samples on a 450 x 800 picture. Each
  // colour is packed into one integer so that the set counts distinct ones.
  int red = 0;
  for (int y = 0; y < png.height; y += 3)
    for (int x = 0; x < png.width; x += 3) {
      const glm::ivec3 p = png.at(x, y);
      colours.insert(p.r << 16 | p.g << 8 | p.b);
      red += p.r > 200 && p.g < 60 && p.b < 60;
    }
  EXPECT_GT(colours.size(), 200u);
  EXPECT_EQ(red, 0);

  // The score (white text over the sky) and the panel's texts have ink where their rects are.
  const int score_white =
      png.count_in(160, 100, 400, 120, [](glm::ivec3 p) { return p.r > 235 && p.g > 235 && p.b > 235; });
  EXPECT_GT(score_white, 300);
  const int label_white =
      png.count_in(150, 940, 420, 110, [](glm::ivec3 p) { return p.r > 235 && p.g > 235 && p.b > 235; });
  EXPECT_GT(label_white, 300) << "the button's label";
  const int hint_dark = png.count_in(80, 1090, 560, 80, [](glm::ivec3 p) { return p.r < 90 && p.g < 90; });
  EXPECT_GT(hint_dark, 200) << "the hint's dark text on the white panel";
}

// Tap points convert to canvas units by dividing by 0.625: 225, 622 becomes 360, 995.2, inside the
// area where the label's ink is counted above. The counters add up over the script, so the panel
// tap must leave both unchanged, and the last two taps must both reach the game to make 2. Each
// tap is followed by two frames before its effect is checked.
TEST_F(PlayHostTest, AScriptClicksThroughTheInterfaceChecksAndTakesScreenshots) {
  PlayOptions o = options("showcase.json");
  // Points of the 450 x 800 screen a script's tap names (0.625 of the 720 x 1280 canvas).
  o.script_file = write_script("clicks.script",
                               "launch\n"
                               "frames 2\n"
                               "# the button: its operation runs, the game sees no tap\n"
                               "tap 225 622\n"
                               "frames 2\n"
                               "expect SampleSpinner.spawned.count == 1\n"
                               "expect SampleSpinner.taps == 0\n"
                               "# the panel around it swallows the click\n"
                               "tap 60 680\n"
                               "frames 2\n"
                               "expect SampleSpinner.spawned.count == 1\n"
                               "expect SampleSpinner.taps == 0\n"
                               "# the score text takes no touches, the faded heart's group lets them through\n"
                               "tap 225 100\n"
                               "frames 2\n"
                               "tap 45 55\n"
                               "frames 2\n"
                               "expect SampleSpinner.taps == 2\n"
                               "screenshot " +
                                   file("scripted.png") + "\n");
  ASSERT_EQ(play(o), 0) << err_ << out_;
  Png png;
  ASSERT_TRUE(png.load(file("scripted.png")));
  keep(file("scripted.png"), "play_scripted");

  // Nothing is tapped here, so the expectation on the script's third line cannot hold. A failed
  // expectation returns 1, while a script that cannot be used, through a command lacking its file
  // name or a missing file, returns 2.
  o.script_file = write_script("fails.script", "launch\nframes 1\nexpect SampleSpinner.taps == 5\n");
  EXPECT_EQ(play(o), 1);
  EXPECT_NE(err_.find("line 3"), std::string::npos) << err_;
  o.script_file = write_script("bad.script", "launch\nscreenshot\n");
  EXPECT_EQ(play(o), 2);
  o.script_file = file("missing.script");
  EXPECT_EQ(play(o), 2);
}

TEST_F(PlayHostTest, AnAdCardCoversTheGameUntilItsCloseButtonIsClicked) {
  for (const bool rewarded : {false, true}) {
    // Both passes run the same assertions, so the trace tells which kind of ad failed.
    SCOPED_TRACE(rewarded ? "rewarded video" : "interstitial");
    PlayOptions o = options("ad.json");
    o.ads = "delay=0.1";
    const std::string shot = file(rewarded ? "rewarded.png" : "interstitial.png");
    // The tap at 225, 400 is sent twice on purpose. With the card up it must spawn nothing; after
    // the card has closed the same point must spawn one, which proves that the button really lies
    // there and that the card had blocked it. The rewarded flag is set straight after launch,
    // before the wait for the ad to open.
    o.script_file =
        write_script("ad.script", std::string("launch\n") + (rewarded ? "set TestAdShower.rewarded true\n" : "") +
                                      "until TestAdShower.opened == 1 within 60\n"
                                      "frames 2\n"
                                      "screenshot " +
                                      shot +
                                      "\n"
                                      "# the card takes clicks: the button under it gets none\n"
                                      "tap 225 400\n"
                                      "frames 2\n"
                                      "expect SampleSpinner.spawned.count == 0\n"
                                      "expect TestAdShower.closed == 0\n"
                                      "# the close button, top right\n"
                                      "tap 390 72\n"
                                      "until TestAdShower.closed == 1 within 10\n"
                                      "frames 2\n"
                                      "tap 225 400\n"
                                      "frames 2\n"
                                      "expect SampleSpinner.spawned.count == 1\n");
    ASSERT_EQ(play(o), 0) << err_ << out_;
    keep(shot, rewarded ? "play_ad_rewarded" : "play_ad_interstitial");
    Png png;
    ASSERT_TRUE(png.load(shot));
    // The white card in the middle, the dimmed screen around it, the countdown ring top left.
    const auto white = [](glm::ivec3 p) { return p.r > 240 && p.g > 240 && p.b > 240; };
    const auto dim = [](glm::ivec3 p) { return p.r < 60 && p.g < 60 && p.b < 70; };
    // The areas are in canvas units but the counts are in pixels, and one square unit covers 0.625
    // x 0.625, about 0.39 pixels. Nine tenths of the area must match: 560 x 70 x 0.39 x 0.9 is
    // about 13759 white pixels.
    EXPECT_GT(png.count_in(80, 875, 560, 70, white), 560 * 70 * 0.39 * 0.9);
    EXPECT_GT(png.count_in(0, 1240, 720, 40, dim), 720 * 40 * 0.39 * 0.9);
    EXPECT_GT(png.count_in(40, 60, 110, 110, [](glm::ivec3 p) { return p.r < 100 && p.g < 100; }), 50)
        << "the countdown";
  }
}

TEST_F(PlayHostTest, ThePickupSoundIsHeardAndRisesFromOnePickupToTheNext) {
  PlayOptions o = options("pickups.json");
  o.sound = true;
  o.max_fps = 60;
  // Three pickups half a second apart, the last at 1.5 s; its sound has ended by 2 s.
  o.screenshot_file = file("pickups.png");
  // No script is given, so the screenshot's delay has to carry the run past the third pickup.
  o.screenshot_after_seconds = 2.0;
  ASSERT_EQ(play(o), 0) << err_;
  std::vector<float> recorded;
  int rate = 0;
  ASSERT_TRUE(present_test::read_wav(present_test::g_wave_config.wav, recorded, rate));
  const auto found = present_test::bursts(recorded, rate);
  // This has to stop the test on a wrong count, because the spacing check below indexes the first
  // two bursts.
  ASSERT_EQ(found.size(), 3u);
  double previous = 0.0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // Both ends are sample positions, so a difference divided by the rate is in seconds: 22050
    // samples at 44100 per second are 0.5 s.
    const auto [begin, end] = found[i];
    EXPECT_GT(present_test::rms(recorded, begin, end), 0.05) << "pickup " << i;
    const double hz = present_test::frequency(recorded, begin, end, rate);
    // The first burst has nothing to be compared with. After it, each must be over 8 percent
    // higher, more than a semitone's 6 percent: 440 Hz would have to be followed by more than
    // 475.2 Hz.
    if (i > 0) {
      EXPECT_GT(hz, previous * 1.08) << "pickup " << i << " at " << hz << " Hz";
    }
    previous = hz;
  }
  // Half a second apart, as the game played them.
  EXPECT_NEAR(static_cast<double>(found[1].first - found[0].first) / rate, 0.5, 0.12);
}

TEST_F(PlayHostTest, TheFixtureMeetsTheChecksOfEveryGameScreenshot) {
  // The checks themselves, on a scene whose screen is known (and with the ball hidden, they fail).
  PlayOptions o = options("showcase.json");
  o.script_file =
      write_script("capture.script", "launch\nframes 10\ncapture 450 800\nscreenshot " + file("c.png") + "\n");
  ASSERT_EQ(play(o), 0) << err_ << out_;
  Png png;
  ASSERT_TRUE(png.load(file("c.png")));
  // The capture belongs to the latest run, so it has to be checked against this picture before
  // play is called again.
  check_frame(png, present_test::last_capture(), true, "showcase");
  // The same moment drawn without the ball fails them.
  o.script_file = write_script("hidden.script",
                               "launch\nframes 10\ncapture 450 800\nset object:Ball.active false\n"
                               "screenshot " +
                                   file("c.png") + "\n");
  // The script captures first and hides the ball afterwards, so the capture still expects a ball
  // that the screenshot lacks.
  ASSERT_EQ(play(o), 0) << err_ << out_;
  // Both runs write to one path, so the picture must be loaded again; the earlier one still shows
  // the ball and would pass.
  ASSERT_TRUE(png.load(file("c.png")));
  // The macro accepts exactly one non-fatal failure containing this text, so a second complaint
  // about the same frame would also fail the test.
  EXPECT_NONFATAL_FAILURE(check_frame(png, present_test::last_capture(), true, "no ball"), "does not stand out");
}

}  // namespace
