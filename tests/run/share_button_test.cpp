// The share buttons of the lose panel and the level-complete card on the real scene: hidden they
// take no touch; once their panel shows, a tap asks the host to share the run. On every phone held
// upright each lies on the screen, clear of the retry control and of its panel's words.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/core/object.h"
#include "host/host.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/hit_test.h"
#include "platform/ui/rect.h"
#include "run/path_generator.h"
#include "state/registry.h"
#include "track/pathmaker.h"

namespace {

using platform::ui::CanvasRect;

// The object's rectangle in screen pixels.
CanvasRect on_screen(platform::core::Object& o, glm::vec2 screen) {
  const auto* canvas = platform::ui::canvas_of(o);
  const float k = canvas->scale_factor(screen);
  const CanvasRect r = platform::ui::canvas_rect(o, canvas->size_for_screen(screen));
  return {r.x * k, r.y * k, r.width * k, r.height * k};
}

bool overlap(const CanvasRect& a, const CanvasRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

glm::vec2 centre(const CanvasRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

}  // namespace

TEST(ShareButtons, PressOnlyOnceTheirPanelShowsAndAskTheHostToShare) {
  struct Case {
    const char* button;
    bool won;  // the level-complete card; else the lose panel
  };
  for (const Case c : {Case{"RunCanvas/Retry_menu/Retry_share_btn", false},
                       Case{"RunCanvas/CompeleteLevel/Compelet_share_btn", true}}) {
    SCOPED_TRACE(c.button);
    std::ostringstream out;
    host::Host host({}, out);
    ASSERT_EQ(host.open(), "");
    ASSERT_EQ(host.launch(), "");
    for (int i = 0; i < 60; ++i) host.frame();
    auto& w = host.world();
    const glm::vec2 screen{host::k_headless_screen_width, host::k_headless_screen_height};
    platform::core::Object* share = w.find(c.button);
    ASSERT_NE(share, nullptr);
    const glm::vec2 at = centre(on_screen(*share, screen));
    auto is_share = [](const platform::ui::TapResult& t) { return t.button && t.button->method == "Share_run"; };

    EXPECT_FALSE(is_share(platform::ui::tap(w, at, screen)));
    host.frame();
    EXPECT_EQ(host.app_services().shares, 0);

    auto* run = state::game(w).alter_addpath.get();
    ASSERT_NE(run, nullptr);
    if (c.won) {
      run->Player_won();
    } else {
      auto* track = state::game(w).pathmaker_alter.get();
      ASSERT_NE(track, nullptr);
      run->on_contact_begin(*track->_obstacle[2].get());
    }
    for (int i = 0; i < 40; ++i) host.frame();
    const platform::ui::TapResult t = platform::ui::tap(w, at, screen);
    EXPECT_TRUE(is_share(t));
    EXPECT_TRUE(t.pressed);
    host.frame();
    EXPECT_EQ(host.app_services().shares, 1);
  }
}

TEST(ShareButtons, LieOnTheScreenClearOfRetryAndOfTheirPanelsWords) {
  std::ostringstream out;
  host::Host host({}, out);
  ASSERT_EQ(host.open(), "");
  ASSERT_EQ(host.launch(), "");
  host.frame();
  auto& w = host.world();
  struct Panel {
    const char* share;
    std::vector<std::string> clear_of;
  };
  const Panel panels[] = {
      {"RunCanvas/Retry_menu/Retry_share_btn",
       {"RunCanvas/Retry_menu/Retry_btn", "RunCanvas/Retry_menu/Retry_current_Score_txt",
        "RunCanvas/Retry_menu/Retry_best_Score_txt"}},
      {"RunCanvas/CompeleteLevel/Compelet_share_btn",
       {"RunCanvas/CompeleteLevel/Compelet_txt", "RunCanvas/CompeleteLevel/Compelet_score_txt",
        "RunCanvas/CompeleteLevel/Compelet_best_rec"}},
  };
  // Phones from 320 to 430 points wide, in device pixels.
  for (const glm::vec2 screen : {glm::vec2(640, 1136), glm::vec2(1080, 2400), glm::vec2(1170, 2532),
                                 glm::vec2(1290, 2796), glm::vec2(720, 1280)}) {
    SCOPED_TRACE(testing::Message() << screen.x << " x " << screen.y);
    for (const Panel& p : panels) {
      SCOPED_TRACE(p.share);
      platform::core::Object* share = w.find(p.share);
      ASSERT_NE(share, nullptr);
      const CanvasRect r = on_screen(*share, screen);
      EXPECT_GE(r.x, 0.0f);
      EXPECT_GE(r.y, 0.0f);
      EXPECT_LE(r.x + r.width, screen.x);
      EXPECT_LE(r.y + r.height, screen.y);
      EXPECT_GT(r.width, screen.x / 4.0f) << "easy to hit on purpose";
      for (const std::string& name : p.clear_of) {
        platform::core::Object* other = w.find(name);
        ASSERT_NE(other, nullptr) << name;
        EXPECT_FALSE(overlap(r, on_screen(*other, screen))) << name;
      }
    }
  }
}
