// The character panel on the real scene, tapped as a player taps it: at level 1 with a total of
// 6 the unlock pass opens nothing, so the scene's own panel state holds, and that state is the
// locked one: only the plain ball and the back button take a tap.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "menu/menu_ui.h"
#include "platform/core/object.h"
#include "host/host.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/hit_test.h"
#include "platform/ui/rect.h"
#include "state/prefs_keys.h"

namespace {

constexpr int k_not_picked = 99;

}  // namespace

TEST(CharacterPanelTaps, AtLevelOneWithATotalOfSixOnlyThePlainBallCanBePicked) {
  std::ostringstream out;
  host::Host host({}, out);
  ASSERT_EQ(host.open(), "");
  host.store().set_int(state::k_cur_lvl_txt, 1);
  host.store().set_int(state::k_bestrec, 6);
  host.store().set_int(state::k_ch_indx, k_not_picked);
  ASSERT_EQ(host.launch(), "");
  for (int i = 0; i < 30; ++i) host.frame();
  auto& w = host.world();
  const glm::vec2 screen{host::k_headless_screen_width, host::k_headless_screen_height};

  auto* menu = w.find_component<Menu_Ui>();
  ASSERT_NE(menu, nullptr);
  menu->Select_Charactor();
  host.frame();

  // Taps the middle of a frame; returns the operation of the button that took it ("" for none).
  auto tap_frame = [&](const std::string& name) -> std::string {
    platform::core::Object* frame = w.find("CharacterCanvas/Charactor_panel/" + name);
    if (!frame) return "missing " + name;
    auto* canvas = platform::ui::canvas_of(*frame);
    const glm::vec2 canvas_size = canvas->size_for_screen(screen);
    const glm::vec2 at = platform::ui::canvas_rect(*frame, canvas_size).center() * canvas->scale_factor(screen);
    const platform::ui::TapResult t = platform::ui::tap(w, at, screen);
    host.frame();
    host.frame();
    return t.pressed && t.button ? t.button->method : "";
  };

  for (const char* locked : {"Football", "Droid", "Basketball", "Ragbi", "8ball", "Lightwave", "Redlineball", "Beeball",
                             "Gem_stone", "Diamond", "Heart", "VLC", "UFO", "PlaneToy"}) {
    SCOPED_TRACE(locked);
    EXPECT_EQ(tap_frame(locked), "");
    EXPECT_EQ(host.store().get_int(state::k_ch_indx, state::k_absent), k_not_picked);
  }
  EXPECT_EQ(tap_frame("Blackball"), "black_ball");
  EXPECT_EQ(host.store().get_int(state::k_ch_indx, state::k_absent), 0);
  EXPECT_EQ(tap_frame("back_to_mmenu"), "BackToMMenu");
}
