// What the game looks like at 900 x 1600, measured on rendered frames of the real scene: the
// obstacles' and the ball's blob shadows fall only on the track, never on the sky beside it; the
// praise popup leaves the far end of the track, where the next obstacles come from, in view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "menu/menu_ui.h"
#include "platform/render/scene_renderer.h"
#include "host/host.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect.h"
#include "run/path_generator.h"
#include "run/player.h"
#include "state/registry.h"
#include "track/pathmaker.h"

namespace present_test {
namespace {

using platform::render::DrawList;

constexpr int k_width = 900, k_height = 1600;

int difference(Pixel a, Pixel b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// WCAG's relative luminance of an sRGB pixel, and the contrast ratio of two.
double luminance(Pixel p) {
  auto channel = [](int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(p.r) + 0.7152 * channel(p.g) + 0.0722 * channel(p.b);
}
double contrast(Pixel a, Pixel b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TextContrast {
  std::string text;
  double ratio = 0.0;
};

Menu_Ui* menu_of(host::Host& host) { return host.world().find_component<Menu_Ui>(); }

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

  static host::HostOptions options() {
    host::HostOptions o;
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

  // Each visible text of the frame against what lies behind it: the frame is drawn with and
  // without the text; where they differ are its letters; the letters' ink is the frame's pixel
  // that differs most, the background the mean of the frame without it under the letters.
  std::vector<TextContrast> text_contrasts(const DrawList& full) {
    std::vector<TextContrast> out;
    const Image with = render(full);
    for (std::size_t i = 0; i < full.ui.size(); ++i) {
      const auto& item = full.ui[i];
      if (item.kind != platform::render::UiItem::Kind::text || item.color.a < 0.5f || item.text_length == 0) continue;
      DrawList list = full;
      list.ui[i].color.a = 0.0f;
      list.ui[i].shadow_color.a = 0.0f;
      const Image without = render(list);
      int best = 0, count = 0;
      Pixel ink;
      double r = 0, g = 0, b = 0;
      for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
          const int d = difference(with.at(x, y), without.at(x, y));
          if (d <= 40) continue;
          ++count;
          const Pixel under = without.at(x, y);
          r += under.r;
          g += under.g;
          b += under.b;
          if (d > best) best = d, ink = with.at(x, y);
        }
      if (count < 20) continue;  // hidden under something opaque, or off screen
      const Pixel behind{static_cast<int>(r / count), static_cast<int>(g / count), static_cast<int>(b / count)};
      out.push_back({std::string(full.text_of(item.text_offset, item.text_length)), contrast(ink, behind)});
    }
    return out;
  }

  std::ostringstream out_;
  host::Host host_{options(), out_};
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
    ASSERT_TRUE(state::game(host_.world()).Player_alter.get() && state::game(host_.world()).Player_alter.get()->enabled()) << "the run was lost";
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

TEST_F(GameLook, EveryTextOfTheRunItsLossAndItsFinishReadsAtLeast4To5) {
  auto* menu = host_.world().find_component<Menu_Ui>();
  ASSERT_NE(menu, nullptr);
  auto check = [&](const char* screen) {
    SCOPED_TRACE(screen);
    const DrawList list = scene_list();
    keep(render(list), std::string("game_") + screen);
    const auto texts = text_contrasts(list);
    EXPECT_FALSE(texts.empty());
    for (const auto& t : texts) EXPECT_GE(t.ratio, 4.5) << '"' << t.text << '"';
  };
  frames(90);
  check("menu");
  menu->StartGame();
  frames(30);
  // A praise popup over the run.
  auto* run = state::game(host_.world()).alter_addpath.get();
  ASSERT_NE(run, nullptr);
  run->emoji_txt.get()->text = "Excellent";
  run->emoji_animator.get()->play("Emoji_emotion");
  frames(30);
  check("run");

  // The ball, steered by nobody, runs into an obstacle: the lose panel with the "OH! NO" popup.
  for (int i = 0; i < 1200 && state::game(host_.world()).Player_alter.get()->enabled(); ++i) host_.frame();
  ASSERT_FALSE(state::game(host_.world()).Player_alter.get()->enabled()) << "the run was not lost";
  frames(20);
  check("lose");

  // The next run, kept on the centre line between the obstacles, to the end of the level.
  menu_of(host_)->Retry();
  frames(60);
  menu_of(host_)->StartGame();
  auto* player = state::game(host_.world()).Player_alter.get();
  player->MoveBallLeftRight = 0;
  player->BallPlayer.get()->transform().set_position({0.0f, 20.075f, -19.9f});
  for (int i = 0; i < 6000 && !state::game(host_.world()).alter_addpath.get()->LevelFinished; ++i) host_.frame();
  ASSERT_TRUE(state::game(host_.world()).alter_addpath.get()->LevelFinished);
  frames(40);
  check("level complete");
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
  auto* track = state::game(host_.world()).pathmaker_alter.get();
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
