// What the game looks like at 900 x 1600, measured on rendered frames of the real scene: the
// obstacles' and the ball's blob shadows fall only on the track, never on the sky beside it; the
// praise popup leaves the far end of the track, where the next obstacles come from, in view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "gl_fixture.h"
#include "menu/menu_ui.h"
#include "platform/app/headless_host.h"
#include "platform/render/scene_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect.h"
#include "run/path_generator.h"
#include "run/player.h"
#include "track/pathmaker.h"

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

TEST_F(GameLook, ThePraisePopupLeavesTheTrackAheadInView) {
  auto* menu = host_.world().find_component<Menu_Ui>();
  ASSERT_NE(menu, nullptr);
  frames(90);
  menu->StartGame();
  frames(60);
  auto& w = host_.world();
  const glm::vec2 screen{k_width, k_height};
  // The popup's picture and word, as screen rectangles.
  std::vector<platform::ui::CanvasRect> popup;
  for (const char* name : {"RunCanvas/emoji", "RunCanvas/emoji/emoji_txt"}) {
    platform::core::Object* o = w.find(name);
    ASSERT_NE(o, nullptr) << name;
    auto* canvas = platform::ui::canvas_of(*o);
    const float k = canvas->scale_factor(screen);
    const auto r = platform::ui::canvas_rect(*o, canvas->size_for_screen(screen));
    popup.push_back({r.x * k, r.y * k, r.width * k, r.height * k});
  }
  // The middle line of every segment's top, near end to far end, and every obstacle, as the
  // camera shows them.
  const DrawList list = scene_list();
  const glm::mat4 vp = platform::render::projection_matrix(list.camera, static_cast<float>(k_width) / k_height) *
                       platform::render::view_matrix(list.camera);
  std::vector<glm::vec3> ahead;
  auto* track = PathMakerDll::pathmaker::pathmaker_alter.get();
  ASSERT_NE(track, nullptr);
  for (const auto& ref : track->_path) {
    const platform::core::Object* segment = ref.get();
    if (!segment) continue;
    const glm::mat4 m = segment->transform().local_to_world();
    for (int i = 0; i <= 40; ++i) ahead.push_back(glm::vec3(m * glm::vec4(0.0f, 0.5f, -0.5f + i / 40.0f, 1.0f)));
  }
  for (const auto& ref : track->_obstacle)
    if (const platform::core::Object* o = ref.get()) ahead.push_back(o->transform().position());
  int seen = 0;
  for (const glm::vec3& p : ahead) {
    const glm::vec4 q = vp * glm::vec4(p, 1.0f);
    if (q.w <= 0.0f) continue;
    const glm::vec2 at{(q.x / q.w * 0.5f + 0.5f) * k_width, (0.5f - q.y / q.w * 0.5f) * k_height};
    if (at.x < 0 || at.y < 0 || at.x > k_width || at.y > k_height) continue;
    ++seen;
    for (const auto& r : popup) EXPECT_FALSE(r.contains(at)) << "the popup hides the track at " << at.x << ", " << at.y;
  }
  EXPECT_GT(seen, 40) << "the track ahead is on screen";
}

}  // namespace
}  // namespace present_test
