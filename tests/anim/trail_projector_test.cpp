// Trails record where their object went and forget it after their time; projectors and trails
// keep their settings and share their materials when copied.
#include <gtest/gtest.h>

#include "platform/anim/projector.h"
#include "platform/anim/trail.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"

using namespace platform;

// Three tests drive a World by hand and read back what its components hold. The trail test moves a
// ball and calls frame() after each move, since a point's time comes from the world clock. The two
// copy tests configure a component on a template, instantiate it, and compare the copy with the
// settings and the material set there.
TEST(Trail, KeepsTheLastSecondsOfPathAndStopsTakingPointsWhenNotEmitting) {
  core::World w;
  core::Object* ball = w.create_object("ball");
  auto* trail = ball->add_component<anim::TrailRenderer>();
  trail->lifetime = 0.5f;
  trail->min_vertex_distance = 0.5f;

  for (int i = 1; i <= 20; ++i) {
    ball->transform().set_position({static_cast<float>(i), 0, 0});
    w.frame(0.1f);
  }
  const auto& pts = trail->points();
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts.back().position, glm::vec3(20, 0, 0));
  for (auto& p : pts) EXPECT_LE(w.time().time - p.time, 0.5f + 1e-5f);
  // The last half second at 0.1 s a frame holds ages 0 to 0.4, so five points. A sixth, aged 0.5,
  // sits right on the limit, where float rounding decides whether it stays.
  EXPECT_GE(pts.size(), 5u);
  EXPECT_LE(pts.size(), 6u);
  for (std::size_t i = 1; i < pts.size(); ++i) EXPECT_GT(pts[i].position.x, pts[i - 1].position.x);

  // Standing still adds nothing; small moves under the minimum distance add nothing.
  ball->transform().set_position({20.2f, 0, 0});
  w.frame(0.01f);
  EXPECT_EQ(trail->points().back().position, glm::vec3(20, 0, 0));

  trail->emitting = false;
  // Eight frames make 0.8 s, longer than the 0.5 s lifetime, so even the newest point expires. The
  // object moves 1 a frame, past the 0.5 minimum, so only the emitting flag keeps new points out.
  for (int i = 0; i < 8; ++i) {
    ball->transform().translate({1, 0, 0});
    w.frame(0.1f);
  }
  EXPECT_TRUE(trail->points().empty());
}

TEST(Trail, CopiesShareTheMaterialUntilOneTintsItsOwn) {
  core::World w;
  core::Object* tpl = w.create_template("pass_ball");
  auto* t = tpl->add_component<anim::TrailRenderer>();
  t->lifetime = 2.0f;
  t->set_shared_material(w.materials().define(core::Material("Streak")));
  auto* a = w.instantiate(*tpl)->get_component<anim::TrailRenderer>();
  auto* b = w.instantiate(*tpl)->get_component<anim::TrailRenderer>();
  EXPECT_EQ(a->lifetime, 2.0f);
  EXPECT_EQ(a->shared_material(), t->shared_material());
  // Asking for material() detaches a from the shared one, so the black written through b
  // afterwards reaches the registered Streak but leaves a white.
  a->material()->set_color(core::k_tint_color, {1, 1, 1, 1});
  b->shared_material()->set_color(core::k_tint_color, {0, 0, 0, 1});
  EXPECT_EQ(a->shared_material()->get_color(core::k_tint_color), (core::Color{1, 1, 1, 1}));
  EXPECT_EQ(w.materials().find("Streak")->get_color(core::k_tint_color), (core::Color{0, 0, 0, 1}));
}

TEST(Projector, ShadowSettingsByTheirSceneNamesSurviveCopies) {
  core::World w;
  core::Object* obstacle = w.create_template("obstacle");
  core::Object* shadow = w.create_template("shadow", obstacle);
  auto* p = shadow->add_component<anim::Projector>();
  p->material = w.materials().define(core::Material("Blob"));
  const core::ClassInfo& info = p->class_info();
  const struct {
    const char* field;
    double value;
  } row[] = {{"nearClipPlane", 0.1},
             {"farClipPlane", 0.25},
             {"fieldOfView", 1.0},
             {"aspectRatio", 0.2},
             {"orthographicSize", 2.9}};
  for (auto& r : row) ASSERT_EQ(info.find_field(r.field)->set(p, core::Value(r.value)), "") << r.field;
  // The projector sits on a child of the template, so the copy is made from the parent and reached
  // through child 0.
  auto* copy = w.instantiate(*obstacle)->child(0)->get_component<anim::Projector>();
  EXPECT_FLOAT_EQ(copy->near_clip_plane, 0.1f);
  EXPECT_FLOAT_EQ(copy->far_clip_plane, 0.25f);
  EXPECT_FLOAT_EQ(copy->field_of_view, 1.0f);
  EXPECT_FLOAT_EQ(copy->aspect_ratio, 0.2f);
  EXPECT_FLOAT_EQ(copy->orthographic_size, 2.9f);
  EXPECT_EQ(copy->material, p->material);
}
