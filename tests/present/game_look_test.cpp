// What the game looks like at 900 x 1600, measured on rendered frames of the real scene: the
// obstacles' and the ball's blob shadows fall only on the track, never on the sky beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "gl_fixture.h"
#include "menu/menu_ui.h"
#include "platform/app/headless_host.h"
#include "platform/render/scene_renderer.h"
#include "run/player.h"

namespace present_test {
namespace {

using platform::render::DrawList;

constexpr int k_width = 900, k_height = 1600;

int difference(Pixel a, Pixel b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

class GameLook : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    window().set_size(k_width, k_height);
    ASSERT_EQ(window().framebuffer_width(), k_width);
    ASSERT_EQ(window().framebuffer_height(), k_height);
    // The first frame at the new size settles the window's buffers.
    render(DrawList{});
    ASSERT_EQ(host_.open(), "");
    ASSERT_EQ(host_.launch(), "");
  }
  void TearDown() override { window().set_size(450, 800); }

  static platform::app::HostOptions options() {
    platform::app::HostOptions o;
    o.scene_file = TAPDRIFT_SOURCE_DIR "/data/scenes/Game.json";
    return o;
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) host_.frame();
  }

  // The scene as the window would draw it now.
  DrawList scene_list() {
    DrawList list;
    platform::render::SceneRenderer scene(sprites(), font());
    scene.build(host_.world(), k_width, k_height, list);
    return list;
  }

  std::ostringstream out_;
  platform::app::HeadlessHost host_{options(), out_};
};

TEST_F(GameLook, ShadowsFallOnTheTrackNeverOnTheSky) {
  auto* menu = host_.world().find_component<Menu_Ui>();
  ASSERT_NE(menu, nullptr);
  frames(90);
  menu->StartGame();
  int shadow_pixels = 0, on_sky = 0;
  // Several moments of a run: obstacles near and far, at the track's edges.
  for (int moment = 0; moment < 4; ++moment) {
    frames(30);
    ASSERT_TRUE(Player::Player_alter.get() && Player::Player_alter.get()->enabled()) << "the run was lost";
    DrawList list = scene_list();
    // Only the track and its shadows: the panels, texts and effects would hide what is under them.
    list.ui.clear();
    list.world_texts.clear();
    list.particles.clear();
    list.trails.clear();
    ASSERT_FALSE(list.shadows.empty());
    const Image with = render(list);
    list.shadows.clear();
    const Image without = render(list);
    // Every surface black but the backdrop beyond the fog (the sky).
    for (auto& m : list.meshes) {
      if (m.flags & platform::render::k_mesh_no_fog) continue;
      m.color = m.tint = m.gradient_bottom = m.gradient_top = {0, 0, 0, 1};
      m.flags = platform::render::k_mesh_unlit | platform::render::k_mesh_no_fog;
    }
    const Image surfaces = render(list);
    if (moment == 1) keep(with, "game_shadows");
    for (int y = 0; y < k_height; ++y)
      for (int x = 0; x < k_width; ++x) {
        if (difference(with.at(x, y), without.at(x, y)) <= 6) continue;
        ++shadow_pixels;
        // Sky there: the pixel keeps its colour when every surface is made black (a pixel on the
        // track's very edge, part track and part sky, darkens and is not counted).
        if (difference(surfaces.at(x, y), without.at(x, y)) <= 3) ++on_sky;
      }
  }
  EXPECT_GT(shadow_pixels, 2000) << "the shadows are drawn";
  EXPECT_EQ(on_sky, 0) << "of " << shadow_pixels << " shadow pixels";
}

}  // namespace
}  // namespace present_test
