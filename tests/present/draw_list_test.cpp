// Draw-list values with no GL: canvas placement on screens of several shapes, camera matrices in the
// left-handed world, and list reuse across frames.
#include "platform/render/draw_list.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using namespace platform::render;

TEST(CanvasMetrics, ScalesTheReferenceToTheFramebuffer) {
  struct Case {
    int w, h;
    float match, scale, width, height;
  };
  // The canvas is the framebuffer divided by the scale. In the last case the width ratio is
  // 1440/720 = 2 and the height ratio 1280/1280 = 1. Halfway between them in log space is sqrt(2 *
  // 1) = 1.41421, which gives 1440/1.41421 = 1018.23 by 1280/1.41421 = 905.1.
  const Case cases[] = {
      {720, 1280, 0.5f, 1.0f, 720, 1280},              // the reference itself
      {450, 800, 0.5f, 0.625f, 720, 1280},             // same shape, smaller
      {1440, 2560, 0.5f, 2.0f, 720, 1280},             // high-DPI
      {720, 2560, 0.0f, 1.0f, 720, 2560},              // match width: width stays, the canvas grows tall
      {720, 2560, 1.0f, 2.0f, 360, 1280},              // match height
      {1440, 1280, 0.5f, 1.41421f, 1018.23f, 905.1f},  // landscape, blended in log space
  };
  for (const Case& c : cases) {
    // Only match is set, so the 720 by 1280 reference comes from the defaults of CanvasSettings.
    CanvasSettings s;
    s.match = c.match;
    const CanvasMetrics m = canvas_metrics(s, c.w, c.h);
    EXPECT_NEAR(m.scale, c.scale, 1e-3f) << c.w << "x" << c.h;
    EXPECT_NEAR(m.width, c.width, 0.5f) << c.w << "x" << c.h;
    EXPECT_NEAR(m.height, c.height, 0.5f) << c.w << "x" << c.h;
  }
}

// A phone with a notch: 1170 x 2532 pixels, 141 kept clear at the top and 102 at the bottom. The
// canvas scales to the safe area and starts at its corner; what spans the canvas reaches on to the
// screen's edges, a control stays where it is laid out.
TEST(CanvasMetrics, TheSafeAreaHoldsTheCanvasAndBackdropsReachTheScreensEdges) {
  CanvasSettings s;
  s.safe = {0, 141, 0, 102};
  const CanvasMetrics m = canvas_metrics(s, 1170, 2532);
  EXPECT_FLOAT_EQ(m.origin.x, 0.0f);
  EXPECT_FLOAT_EQ(m.origin.y, 141.0f);
  EXPECT_FLOAT_EQ(m.safe_size.y, 2532.0f - 141.0f - 102.0f);
  EXPECT_NEAR(m.height * m.scale, 2289.0f, 0.01f);
  EXPECT_NEAR(m.width * m.scale, 1170.0f, 0.01f);
  struct Case {
    const char* what;
    CanvasRect rect;
    bool backdrop;
    CanvasRect pixels;
  };
  const float w = m.width, h = m.height, k = m.scale;
  const Case cases[] = {
      {"a backdrop covers the whole screen", {0, 0, w, h}, true, {0, 0, 1170, 2532}},
      {"a strip along the top reaches the screen's top", {0, 0, w, 100}, true, {0, 0, 1170, 141 + 100 * k}},
      {"a strip along the bottom reaches its bottom",
       {0, h - 100, w, 100},
       true,
       {0, 141 + (h - 100) * k, 1170, 100 * k + 102}},
      {"a control in the corner stays in the safe area", {0, 0, 100, 100}, true, {0, 141, 100 * k, 100 * k}},
      {"a text spanning the canvas stays too", {0, 0, w, h}, false, {0, 141, 1170, 2289}},
  };
  for (const Case& c : cases) {
    const CanvasRect r = screen_rect(m, c.rect, c.backdrop);
    EXPECT_NEAR(r.x, c.pixels.x, 0.05f) << c.what;
    EXPECT_NEAR(r.y, c.pixels.y, 0.05f) << c.what;
    EXPECT_NEAR(r.width, c.pixels.width, 0.05f) << c.what;
    EXPECT_NEAR(r.height, c.pixels.height, 0.05f) << c.what;
  }
  // Insets that leave no screen are ignored.
  s.safe = {600, 0, 600, 0};
  EXPECT_FLOAT_EQ(canvas_metrics(s, 1170, 2532).safe_size.x, 1170.0f);
}

TEST(CameraMatrices, LookAlongPlusZWithXToTheRight) {
  Camera cam;
  cam.position = {0, 0, 0};
  cam.rotation = glm::quat(1, 0, 0, 0);
  // The matrices act on column vectors, so the view applies first and the projection second.
  const glm::mat4 vp = projection_matrix(cam, 1.0f) * view_matrix(cam);
  auto ndc = [&](glm::vec3 p) {
    const glm::vec4 c = vp * glm::vec4(p, 1);
    return glm::vec3(c) / c.w;
  };
  EXPECT_GT(ndc({1, 0, 5}).x, 0.0f);
  EXPECT_GT(ndc({0, 1, 5}).y, 0.0f);
  EXPECT_LT(std::abs(ndc({0, 0, 5}).z), 1.0f);
  EXPECT_LT(ndc({0, 0, 5}).z, ndc({0, 0, 50}).z) << "farther must be deeper";
  // Turning the camera 90 degrees about y (yaw right) makes +x the view direction.
  cam.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  // The point lies 5 units along +x, so after the turn it is 5 straight ahead. Depth in view space
  // is positive here, unlike the usual OpenGL convention.
  const glm::vec4 v = view_matrix(cam) * glm::vec4(5, 0, 0, 1);
  EXPECT_NEAR(v.z, 5.0f, 1e-4f);
  EXPECT_NEAR(v.x, 0.0f, 1e-4f);
  cam.orthographic = true;
  cam.ortho_half_height = 4.0f;
  // The camera is still turned, so this point is 5 ahead and 4 up. With a half height of 4 that is
  // the top edge of the view, y = 1.
  const glm::vec4 o = projection_matrix(cam, 1.0f) * view_matrix(cam) * glm::vec4(5, 4, 0, 1);
  EXPECT_NEAR(o.y / o.w, 1.0f, 1e-4f);
}

TEST(ComposeWorld, AppliesScaleThenRotationThenTranslation) {
  const glm::quat q = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  // Scaling takes (1, 0, 0) to (2, 0, 0), the turn takes that to (0, 0, -2), and the translation
  // ends at (1, 2, 1). Rotating before scaling would end at (1, 2, 2) instead.
  const glm::mat4 m = compose_world({1, 2, 3}, q, {2, 1, 1});
  const glm::vec3 p = glm::vec3(m * glm::vec4(1, 0, 0, 1));
  const glm::vec3 expected = glm::vec3(1, 2, 3) + q * glm::vec3(2, 0, 0);
  EXPECT_NEAR(glm::distance(p, expected), 0.0f, 1e-5f);
}

TEST(DrawList, ClearKeepsCapacityAndTextsPointIntoTheArena) {
  DrawList list;
  // The second pass refills a cleared list, so ui[0] and the text offsets must start afresh and
  // not refer to the first frame.
  for (int frame = 0; frame < 2; ++frame) {
    list.clear();
    for (int i = 0; i < 50; ++i) list.add_mesh(MeshKind::box, glm::mat4(1), {1, 1, 1, 1});
    list.add_ui_text("Level 10", {0, 0, 100, 50}, 30, {1, 1, 1, 1});
    const WorldText& t = list.add_world_text("+5", glm::mat4(1), {1, 1, 1, 1}, 1.0f);
    EXPECT_EQ(list.text_of(t.text_offset, t.text_length), "+5");
    EXPECT_EQ(list.text_of(list.ui[0].text_offset, list.ui[0].text_length), "Level 10");
  }
  // Capacities are taken once the list has been filled, so a clear that gave memory back would
  // show as a smaller number.
  const auto mesh_capacity = list.meshes.capacity();
  const auto arena_capacity = list.text_arena.capacity();
  list.clear();
  EXPECT_TRUE(list.meshes.empty());
  EXPECT_TRUE(list.text_arena.empty());
  EXPECT_EQ(list.meshes.capacity(), mesh_capacity);
  EXPECT_EQ(list.text_arena.capacity(), arena_capacity);
}

}  // namespace
