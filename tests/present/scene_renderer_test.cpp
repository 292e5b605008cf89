// The scene walk without a window: what the fixture scene puts into the draw list (which objects,
// in which colours, through which camera and light), where projector shadows land, the order and
// opacity of the UI, canvas scaling on another screen shape, trails, and a scene with no camera.
#include "platform/render/scene_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/anim/trail.h"
#include "platform/core/renderer.h"
#include "platform/core/scene_loader.h"
#include "platform/core/world.h"
#include "platform/render/font.h"
#include "platform/render/sprite_atlas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace {

using namespace platform;
using render::DrawList;
using render::MeshKind;

const char* const k_fixture = TAPDRIFT_TESTS_DIR "/present/fixtures/showcase.json";

class SceneRendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    font_ = new render::Font;
    sprites_ = new render::SpriteAtlas;
    ASSERT_TRUE(font_->load());
    ASSERT_TRUE(sprites_->load_directory(TAPDRIFT_SOURCE_DIR "/data/sprites"));
  }
  static void TearDownTestSuite() {
    delete font_;
    delete sprites_;
  }

  void SetUp() override {
    const std::string error = core::load_scene_file(world_, k_fixture);
    ASSERT_EQ(error, "");
    world_.frame(1.0f / 60.0f);
  }

  const DrawList& build(int width = 720, int height = 1280) {
    scene_.build(world_, width, height, list_);
    return list_;
  }

  std::string text_of(const render::UiItem& item) const {
    return std::string(list_.text_of(item.text_offset, item.text_length));
  }

  static inline render::Font* font_ = nullptr;
  static inline render::SpriteAtlas* sprites_ = nullptr;
  core::World world_;
  render::SceneRenderer scene_{*sprites_, *font_};
  DrawList list_;
};

int count_kind(const DrawList& list, MeshKind kind) {
  return static_cast<int>(
      std::count_if(list.meshes.begin(), list.meshes.end(), [&](const auto& m) { return m.kind == kind; }));
}

TEST_F(SceneRendererTest, DrawsWhatIsActiveAndEnabledThroughTheMainCameraAndTheLight) {
  const DrawList& list = build();
  ASSERT_TRUE(scene_.had_camera());
  // Two segments and two obstacles; two pickups and the ball. The switched-off renderer and the
  // inactive object (both red) are not drawn.
  EXPECT_EQ(count_kind(list, MeshKind::box), 4);
  EXPECT_EQ(count_kind(list, MeshKind::sphere), 3);
  for (const auto& m : list.meshes) EXPECT_FALSE(m.color == glm::vec4(1, 0, 0, 1)) << "a red mesh was drawn";

  // The ball: its own material, at its place.
  const auto ball = std::find_if(list.meshes.begin(), list.meshes.end(), [](const auto& m) {
    return m.kind == MeshKind::sphere && glm::vec3(m.world[3]) == glm::vec3(0, 0.5f, 0);
  });
  ASSERT_NE(ball, list.meshes.end());
  EXPECT_EQ(ball->color, glm::vec4(1, 0.7f, 0, 1));
  EXPECT_EQ(ball->flags, render::k_mesh_lit);

  const core::Object* cam = world_.find("Main Camera");
  EXPECT_EQ(list.camera.position, cam->transform().position());
  EXPECT_NEAR(glm::dot(list.camera.rotation, cam->transform().rotation()), 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(list.camera.fov_y_degrees, 60.0f);

  const glm::vec3 sun_forward = world_.find("Sun")->transform().forward();
  EXPECT_LT(glm::distance(list.lighting.light_direction, sun_forward), 1e-5f);
  EXPECT_LT(glm::distance(list.lighting.light_color, glm::vec3(0.7f, 0.679f, 0.63f)), 1e-5f);
  EXPECT_FLOAT_EQ(list.lighting.fog_start, 25.0f);
  EXPECT_FLOAT_EQ(list.lighting.fog_end, 90.0f);
  EXPECT_EQ(list.lighting.sky_top, glm::vec4(0.62f, 0.84f, 0.98f, 1.0f));

  ASSERT_EQ(list.world_texts.size(), 1u);
  EXPECT_EQ(list.text_of(list.world_texts[0].text_offset, list.world_texts[0].text_length), "+5");
  EXPECT_FLOAT_EQ(list.world_texts[0].size, 0.8f);

  // The burst has been emitting for a few frames.
  for (int i = 0; i < 10; ++i) world_.frame(1.0f / 60.0f);
  EXPECT_GT(build().particles.size(), 2u);
}

TEST_F(SceneRendererTest, ColoursFollowPerObjectCopiesAndSharedMaterials) {
  // The ball's own copy recolours only the ball; the shared path material recolours both segments.
  world_.find("Ball")->get_component<core::MeshRenderer>()->material()->set_color({0, 1, 0, 1});
  world_.find("Track/Path")->get_component<core::MeshRenderer>()->shared_material()->set_color({0, 0, 1, 1});
  world_.find("Track/Pickup1")
      ->get_component<core::MeshRenderer>()
      ->material()
      ->set_color(core::k_tint_color, {0.5f, 0.5f, 0.5f, 1});
  const DrawList& list = build();
  int green = 0, blue = 0, tinted = 0;
  for (const auto& m : list.meshes) {
    green += m.color == glm::vec4(0, 1, 0, 1);
    blue += m.color == glm::vec4(0, 0, 1, 1);
    tinted += glm::distance(m.color, glm::vec4(0.495f, 0.16f, 0.26f, 1)) < 1e-5f;
  }
  EXPECT_EQ(green, 1);
  EXPECT_EQ(blue, 2);
  EXPECT_EQ(tinted, 1);

  // A material kept out of the fog, with a gradient, marks only its own mesh so.
  core::Material* own = world_.find("Ball")->get_component<core::MeshRenderer>()->material();
  own->fog = false;
  own->set_color(core::k_gradient_bottom, {1, 0.5f, 0, 1});
  own->set_color(core::k_gradient_top, {0, 0.5f, 1, 1});
  int fogless = 0;
  for (const auto& m : build().meshes) {
    if (m.color != glm::vec4(0, 1, 0, 1)) {
      EXPECT_FALSE(m.flags & render::k_mesh_no_fog);
      EXPECT_EQ(m.gradient_bottom, glm::vec4(1.0f));
      continue;
    }
    ++fogless;
    EXPECT_TRUE(m.flags & render::k_mesh_no_fog);
    EXPECT_EQ(m.gradient_bottom, glm::vec4(1, 0.5f, 0, 1));
    EXPECT_EQ(m.gradient_top, glm::vec4(0, 0.5f, 1, 1));
  }
  EXPECT_EQ(fogless, 1);
}

TEST_F(SceneRendererTest, ProjectorShadowsLandOnTheFirstBoxAlongTheirAxis) {
  const DrawList& list = build();
  ASSERT_EQ(list.shadows.size(), 2u);
  // The ball's projector looks straight down from its centre onto the path's top (y 0).
  const auto& ball = list.shadows[0].position.z < 2.0f ? list.shadows[0] : list.shadows[1];
  const auto& obstacle = &ball == &list.shadows[0] ? list.shadows[1] : list.shadows[0];
  EXPECT_NEAR(ball.position.x, 0.0f, 1e-4f);
  EXPECT_NEAR(ball.position.y, 0.001f, 1e-4f);
  EXPECT_NEAR(ball.position.z, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(ball.opacity, 0.5f);
  EXPECT_NEAR(glm::length(ball.axis_u), 0.6f, 1e-4f);
  EXPECT_NEAR(glm::length(ball.axis_v), 0.6f, 1e-4f);
  // The obstacle's, from just under its bottom, spans its width across the track (aspect 2.4).
  EXPECT_NEAR(obstacle.position.y, 0.001f, 1e-4f);
  EXPECT_NEAR(obstacle.position.x, -1.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(obstacle.axis_u.x), 1.2f, 1e-4f);
  EXPECT_NEAR(std::fabs(obstacle.axis_v.z), 0.5f, 1e-4f);
  EXPECT_TRUE(obstacle.box);
  // It reaches past the path's left edge (x -2): it is cut there, just inside, and not squeezed.
  const float end_a = obstacle.position.x + obstacle.span.x * obstacle.axis_u.x;
  const float end_b = obstacle.position.x + obstacle.span.z * obstacle.axis_u.x;
  EXPECT_NEAR(std::min(end_a, end_b), -1.995f, 1e-4f);
  EXPECT_NEAR(std::max(end_a, end_b), 0.2f, 1e-4f);
  EXPECT_FLOAT_EQ(obstacle.span.y, -1.0f);
  EXPECT_FLOAT_EQ(obstacle.span.w, 1.0f);
  EXPECT_EQ(ball.span, glm::vec4(-1, -1, 1, 1));

  // A projector whose range ends above the ground casts nothing.
  world_.find("Ball")->transform().set_position({0, 3, 0});
  EXPECT_EQ(build().shadows.size(), 1u);
}

TEST_F(SceneRendererTest, CanvasesDrawInHierarchyOrderFadedByTheirGroups) {
  const DrawList& list = build();
  // Score, the faded heart, the panel, its button and the button's label, the hint; nothing of
  // the inactive overlay.
  ASSERT_EQ(list.ui.size(), 6u);
  EXPECT_EQ(text_of(list.ui[0]), "128");
  EXPECT_EQ(list.ui[1].sprite, sprites_->find("heart"));
  EXPECT_FLOAT_EQ(list.ui[1].color.a, 0.5f);
  EXPECT_EQ(list.ui[2].sprite, sprites_->find("panel"));
  EXPECT_EQ(list.ui[3].sprite, sprites_->find("button_shaded"));
  EXPECT_EQ(text_of(list.ui[4]), "TAP TO PLAY");
  EXPECT_EQ(text_of(list.ui[5]), "Total: 1520");
  for (const auto& item : list.ui) EXPECT_FALSE(item.color == glm::vec4(1, 0, 0, 1));

  const render::CanvasRect panel = list.ui[2].rect;
  EXPECT_FLOAT_EQ(panel.x, 60.0f);
  EXPECT_FLOAT_EQ(panel.y, 900.0f);
  EXPECT_FLOAT_EQ(panel.width, 600.0f);
  EXPECT_FLOAT_EQ(panel.height, 320.0f);
  // A font size is an em: the line is a little taller.
  EXPECT_NEAR(list.ui[0].font_size, 84.0f * font_->line_height_per_em(true), 1e-3f);
  EXPECT_GT(list.ui[0].font_size, 84.0f * 1.1f);

  // A group at alpha 0 hides its whole branch.
  world_.find("Canvas/Panel")->add_component<ui::CanvasGroup>()->alpha = 0.0f;
  EXPECT_EQ(build().ui.size(), 2u);

  // An element's image lies under its text even when the text component comes first.
  core::Object* badge = world_.create_object("Badge", world_.find("Canvas"));
  badge->add_component<ui::Text>()->text = "7";
  badge->add_component<ui::Image>();
  const DrawList& with_badge = build();
  ASSERT_EQ(with_badge.ui.size(), 4u);
  EXPECT_EQ(with_badge.ui[2].kind, render::UiItem::Kind::rect);
  EXPECT_EQ(text_of(with_badge.ui[3]), "7");
}

TEST_F(SceneRendererTest, AWordWiderThanItsBoxShrinksTheTextInsteadOfBreaking) {
  const float nominal = build().ui[0].font_size;
  const float hint_size = list_.ui[5].font_size;
  const render::CanvasRect box = list_.ui[0].rect;
  // The score grows to a number wider than its box: one line, smaller, just inside the box.
  std::string wide = "1";
  while (font_->measure(wide, nominal, true).width <= box.width * 1.5f) wide += "0";
  world_.find("Canvas/Score")->get_component<ui::Text>()->text = wide;
  const render::UiItem& score = build().ui[0];
  ASSERT_EQ(text_of(score), wide);
  EXPECT_LT(score.font_size, nominal);
  const render::TextSize size = font_->measure(wide, score.font_size, true, box.width);
  EXPECT_EQ(size.lines, 1);
  EXPECT_LE(size.width, box.width);
  EXPECT_GT(size.width, box.width * 0.9f);
  // Words that fit keep the size they were given.
  EXPECT_FLOAT_EQ(list_.ui[5].font_size, hint_size);
}

TEST_F(SceneRendererTest, AWiderScreenKeepsAnchoredElementsAtTheirEdges) {
  // Twice as wide: with match 0.5 the canvas grows wider, the bottom panel stays centred and the
  // heart stays at the left edge.
  const DrawList& list = build(1440, 1280);
  const render::CanvasMetrics m = render::canvas_metrics(list.canvas, 1440, 1280);
  EXPECT_GT(m.width, 720.0f);
  const render::CanvasRect panel = list.ui[2].rect;
  EXPECT_NEAR(panel.x + panel.width / 2, m.width / 2, 1e-3f);
  EXPECT_NEAR(panel.y + panel.height, m.height - 60.0f, 1e-3f);
  EXPECT_FLOAT_EQ(list.ui[1].rect.x, 40.0f);
}

TEST_F(SceneRendererTest, TrailsRunFromTheObjectBackThroughItsPoints) {
  core::Object* ball = world_.find("Ball");
  auto* trail = ball->add_component<anim::TrailRenderer>();
  trail->start_width = 0.8f;
  trail->end_width = 0.1f;
  trail->min_vertex_distance = 0.05f;
  for (int i = 1; i <= 5; ++i) {
    ball->transform().set_position({0.2f * static_cast<float>(i), 0.5f, 0});
    world_.frame(1.0f / 60.0f);
  }
  ball->transform().set_position({1.5f, 0.5f, 0});
  const DrawList& list = build();
  ASSERT_EQ(list.trails.size(), 1u);
  const render::Trail& t = list.trails[0];
  ASSERT_GE(t.point_count, 3u);
  EXPECT_EQ(list.trail_points[t.first_point], glm::vec3(1.5f, 0.5f, 0));
  // Newest first: x falls along the ribbon.
  for (std::uint32_t i = 1; i < t.point_count; ++i) {
    EXPECT_LT(list.trail_points[t.first_point + i].x, list.trail_points[t.first_point + i - 1].x);
  }
  EXPECT_FLOAT_EQ(t.width, 0.8f);
  EXPECT_FLOAT_EQ(t.end_width, 0.1f);
}

TEST_F(SceneRendererTest, WithoutACameraOnlyTheUserInterfaceIsDrawn) {
  world_.find("Main Camera")->set_active(false);
  const DrawList& list = build();
  EXPECT_FALSE(scene_.had_camera());
  EXPECT_TRUE(list.meshes.empty());
  EXPECT_TRUE(list.shadows.empty());
  EXPECT_EQ(list.ui.size(), 6u);
}

}  // namespace
