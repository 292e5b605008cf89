// The lose panel's retry control on the real scene: hidden, it takes no touch; once a run is
// lost on an obstacle a tap on it presses the menu's retry, which stores the total record and
// reloads the scene.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/core/object.h"
#include "host/host.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/hit_test.h"
#include "platform/ui/rect.h"
#include "run/path_generator.h"
#include "run/player.h"
#include "state/prefs_keys.h"
#include "state/registry.h"
#include "track/pathmaker.h"

TEST(RetryControl, PressableOnlyOnceTheRunIsLost) {
  std::ostringstream out;
  host::Host host({}, out);
  ASSERT_EQ(host.open(), "");
  host.store().set_int(state::k_bestrec, 2);
  ASSERT_EQ(host.launch(), "");
  for (int i = 0; i < 60; ++i) host.frame();
  auto& w = host.world();
  const glm::vec2 screen{host::k_headless_screen_width, host::k_headless_screen_height};

  platform::core::Object* control = w.find("RunCanvas/Retry_menu/Retry_btn");
  ASSERT_NE(control, nullptr);
  auto* canvas = platform::ui::canvas_of(*control);
  ASSERT_NE(canvas, nullptr);
  const glm::vec2 canvas_size = canvas->size_for_screen(screen);
  const glm::vec2 at = platform::ui::canvas_rect(*control, canvas_size).center() * canvas->scale_factor(screen);

  auto is_retry = [](const platform::ui::TapResult& t) { return t.button && t.button->method == "Retry"; };
  // The tap reaches what lies under the hidden panel (the menu's start), not the retry.
  EXPECT_FALSE(is_retry(platform::ui::tap(w, at, screen)));
  host.frame();

  auto* run = state::game(host.world()).alter_addpath.get();
  auto* track = state::game(host.world()).pathmaker_alter.get();
  ASSERT_NE(run, nullptr);
  ASSERT_NE(track, nullptr);
  run->Score_record = 9;
  // An obstacle contact, as the physics delivers it.
  run->on_contact_begin(*track->_obstacle[2].get());
  host.frame();
  EXPECT_FALSE(state::game(host.world()).Player_alter.get()->enabled());

  const platform::ui::TapResult t = platform::ui::tap(w, at, screen);
  EXPECT_TRUE(is_retry(t));
  EXPECT_TRUE(t.pressed);
  host.frame();
  host.frame();
  EXPECT_EQ(host.store().get_int(state::k_bestrec, 0), 9);
  // A fresh scene: its lose panel is hidden again.
  auto* next = state::game(host.world()).alter_addpath.get();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->best_Record, 9);
}

TEST(RetryControl, SitsAwayFromTheMiddleThirdOfTheScreenOnEveryShape) {
  // Where the steering thumb is when a run ends: a tap meant for steering must not retry.
  std::ostringstream out;
  host::Host host({}, out);
  ASSERT_EQ(host.open(), "");
  ASSERT_EQ(host.launch(), "");
  host.frame();
  platform::core::Object* control = host.world().find("RunCanvas/Retry_menu/Retry_btn");
  ASSERT_NE(control, nullptr);
  auto* canvas = platform::ui::canvas_of(*control);
  ASSERT_NE(canvas, nullptr);
  for (const glm::vec2 screen :
       {glm::vec2(450, 800), glm::vec2(900, 1600), glm::vec2(1080, 2400), glm::vec2(768, 1024), glm::vec2(720, 1280)}) {
    SCOPED_TRACE(testing::Message() << screen.x << " x " << screen.y);
    const float k = canvas->scale_factor(screen);
    const platform::ui::CanvasRect r = platform::ui::canvas_rect(*control, canvas->size_for_screen(screen));
    const float top = r.y * k, bottom = (r.y + r.height) * k;
    EXPECT_GT(top, screen.y * 2.0f / 3.0f);
    EXPECT_LT(bottom, screen.y);
    EXPECT_GT(r.width * k, screen.x / 4.0f) << "still easy to hit on purpose";
  }
}
