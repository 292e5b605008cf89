// The renderer drawing real frames under a GL ES 3 context (Mesa under Xvfb in CI): what the sample
// frame shows, batching, the left-handed world, material colours, fog, effects, UI and screenshots.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <set>

#include "gl_fixture.h"
#include "platform/render/ad_card.h"
#include "platform/render/demo_scene.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace present_test {
namespace {

using namespace platform::render;

// The framebuffer pixel a world point lands on (origin top-left).
glm::ivec2 project(const DrawList& list, const Image& image, const glm::vec3& p) {
  const float aspect = static_cast<float>(image.width) / static_cast<float>(image.height);
  const glm::vec4 clip = projection_matrix(list.camera, aspect) * view_matrix(list.camera) * glm::vec4(p, 1.0f);
  const glm::vec3 ndc = glm::vec3(clip) / clip.w;
  return {static_cast<int>((ndc.x * 0.5f + 0.5f) * image.width),
          static_cast<int>((0.5f - ndc.y * 0.5f) * image.height)};
}

Pixel mean_around(const Image& image, glm::ivec2 at, int radius = 2) {
  Pixel sum;
  int n = 0;
  for (int y = at.y - radius; y <= at.y + radius; ++y) {
    for (int x = at.x - radius; x <= at.x + radius; ++x) {
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      const Pixel p = image.at(x, y);
      sum.r += p.r;
      sum.g += p.g;
      sum.b += p.b;
      ++n;
    }
  }
  return n ? Pixel{sum.r / n, sum.g / n, sum.b / n} : Pixel{};
}

glm::ivec2 canvas_to_pixel(const DrawList& list, const Image& image, float x, float y) {
  const float s = canvas_metrics(list.canvas, image.width, image.height).scale;
  return {static_cast<int>(x * s), static_cast<int>(y * s)};
}

// Pixels inside the rect (canvas units) that differ from the backdrop, and their mean x (pixels).
struct Ink {
  int count = 0;
  double mean_x = 0.0;
};
Ink ink_in(const DrawList& list, const Image& image, const CanvasRect& r, Pixel backdrop) {
  const glm::ivec2 a = canvas_to_pixel(list, image, r.x, r.y);
  const glm::ivec2 b = canvas_to_pixel(list, image, r.x + r.width, r.y + r.height);
  Ink ink;
  for (int y = std::max(a.y, 0); y < std::min(b.y, image.height); ++y) {
    for (int x = std::max(a.x, 0); x < std::min(b.x, image.width); ++x) {
      const Pixel p = image.at(x, y);
      if (std::abs(p.r - backdrop.r) + std::abs(p.g - backdrop.g) + std::abs(p.b - backdrop.b) > 60) {
        ++ink.count;
        ink.mean_x += x;
      }
    }
  }
  if (ink.count) ink.mean_x /= ink.count;
  return ink;
}

// Channels that differ between two frames of one size, and by how much at most.
int differing_channels(const Image& a, const Image& b, int* most = nullptr) {
  int differ = 0, largest = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) {
    const int d = std::abs(a.rgba[i] - b.rgba[i]);
    differ += d != 0;
    largest = std::max(largest, d);
  }
  if (most) *most = largest;
  return differ;
}

glm::mat4 at(glm::vec3 p, glm::vec3 s) { return compose_world(p, glm::quat(1, 0, 0, 0), s); }

using RendererTest = GlTest;

TEST_F(RendererTest, SampleFrameShowsTrackBallObstaclesPickupsAndPanel) {
  DrawList list;
  const DemoLayout layout = build_demo_scene(list, sprites());
  const Image image = render(list);
  keep(image, "sample_frame");

  std::set<int> colours;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    colours.insert((image.rgba[i] >> 3) << 10 | (image.rgba[i + 1] >> 3) << 5 | (image.rgba[i + 2] >> 3));
  }
  EXPECT_GT(colours.size(), 300u) << "the frame is nearly one colour";

  // The ball keeps its amber hue under the light: red strongest, blue weakest.
  const Pixel ball = mean_around(image, project(list, image, layout.ball_center - glm::vec3(0, 0, 0.45f)));
  EXPECT_GT(ball.r, 170);
  EXPECT_GT(ball.r, ball.g + 20);
  EXPECT_LT(ball.b, ball.g / 2 + 10);

  // Open track ahead is teal, an obstacle's top is dark blue, a pickup is pink.
  const Pixel track = mean_around(image, project(list, image, {-1.5f, 0.0f, 6.0f}));
  EXPECT_GT(track.g, track.r + 60);
  EXPECT_GT(track.b, track.r + 60);
  const Pixel obstacle = mean_around(image, project(list, image, {-1.0f, 0.8f, 2.0f}), 1);
  EXPECT_GT(obstacle.b, obstacle.r);
  EXPECT_LT(obstacle.r + obstacle.g + obstacle.b, 400);
  const Pixel pickup = mean_around(image, project(list, image, {1.0f, 0.35f, 3.4f - 0.2f}), 1);
  EXPECT_GT(pickup.r, pickup.g + 60);

  // The panel is near white and the start button red.
  const Pixel panel = mean_around(image, canvas_to_pixel(list, image, layout.panel.x + 40, layout.panel.y + 160));
  EXPECT_GT(std::min({panel.r, panel.g, panel.b}), 225);
  const Pixel play = mean_around(image, canvas_to_pixel(list, image, layout.play_button.x + 30,
                                                        layout.play_button.y + layout.play_button.height / 2));
  EXPECT_GT(play.r, 200);
  EXPECT_LT(play.g, 150);

  // Every mesh kind in the sample is one draw per detail (the far pickups are coarser than the
  // ball); the effects and the canvas are one each.
  EXPECT_LE(renderer().stats().draw_calls, 7);
  EXPECT_GT(renderer().stats().triangles, 5000);
}

TEST_F(RendererTest, MeshesOfOneKindShareOneDrawCall) {
  auto stats_for = [&](int boxes, bool with_spheres) {
    DrawList list = plain_list({1, 1, 1, 1});
    for (int i = 0; i < boxes; ++i)
      list.add_mesh(MeshKind::box, at({float(i % 20) - 10.0f, 0.0f, 10.0f + float(i / 20)}, glm::vec3(0.3f)),
                    {1, 0, 0, 1});
    if (with_spheres) list.add_mesh(MeshKind::sphere, at({0, 2, 10}, glm::vec3(1)), {0, 1, 0, 1});
    render(list);
    return renderer().stats();
  };
  const FrameStats one = stats_for(1, false);
  const FrameStats many = stats_for(300, false);
  const FrameStats mixed = stats_for(300, true);
  EXPECT_EQ(one.draw_calls, many.draw_calls);
  EXPECT_EQ(many.triangles - one.triangles, 299 * 12);
  EXPECT_EQ(mixed.draw_calls, many.draw_calls + 1);
  EXPECT_EQ(many.mesh_instances, 300);
}

TEST_F(RendererTest, WorldIsLeftHandedWithZAheadAndXRight) {
  DrawList list = plain_list({0, 0, 0, 1});
  list.camera.position = {0, 0, 0};
  list.camera.rotation = glm::quat(1, 0, 0, 0);
  list.add_mesh(MeshKind::box, at({2, 0, 8}, glm::vec3(1)), {1, 0, 0, 1}, k_mesh_unlit);   // right
  list.add_mesh(MeshKind::box, at({-2, 0, 8}, glm::vec3(1)), {0, 0, 1, 1}, k_mesh_unlit);  // left
  list.add_mesh(MeshKind::box, at({0, 2, 8}, glm::vec3(1)), {0, 1, 0, 1}, k_mesh_unlit);   // above
  list.add_mesh(MeshKind::box, at({0, 0, -8}, glm::vec3(4)), {1, 1, 1, 1}, k_mesh_unlit);  // behind
  const Image image = render(list);
  const int cx = image.width / 2, cy = image.height / 2;
  int red_right = 0, red_left = 0, blue_left = 0, green_up = 0, white = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Pixel p = image.at(x, y);
      if (p.r > 200 && p.g < 50 && p.b < 50) (x > cx ? red_right : red_left)++;
      if (p.b > 200 && p.r < 50 && x < cx) ++blue_left;
      if (p.g > 200 && p.r < 50 && y < cy) ++green_up;
      if (p.r > 200 && p.g > 200 && p.b > 200) ++white;
    }
  }
  EXPECT_GT(red_right, 100);
  EXPECT_EQ(red_left, 0);
  EXPECT_GT(blue_left, 100);
  EXPECT_GT(green_up, 100);
  EXPECT_EQ(white, 0) << "an object behind the camera was drawn";
}

TEST_F(RendererTest, SurfaceColourIsColourTimesTint) {
  DrawList list = plain_list({0, 0, 0, 1});
  list.camera.position = {0, 0, 0};
  list.camera.rotation = glm::quat(1, 0, 0, 0);
  MeshInstance& quad =
      list.add_mesh(MeshKind::quad, at({0, 0, 2}, glm::vec3(20)), {1.0f, 0.5f, 1.0f, 1.0f}, k_mesh_unlit);
  quad.tint = {0.5f, 1.0f, 0.8f, 1.0f};
  const Image image = render(list);
  const Pixel p = image.at(image.width / 2, image.height / 2);
  EXPECT_NEAR(p.r, 128, 3);
  EXPECT_NEAR(p.g, 128, 3);
  EXPECT_NEAR(p.b, 204, 3);
}

TEST_F(RendererTest, LightShadesFacesAndFogFadesDistantObjects) {
  DrawList list = plain_list({0, 0, 0, 1});
  list.camera.position = {0, 4, -6};
  list.camera.rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
  list.lighting.light_direction = {0.0f, -1.0f, 0.3f};
  list.lighting.fog_color = {0.0f, 0.0f, 1.0f};
  list.lighting.fog_start = 20.0f;
  list.lighting.fog_end = 60.0f;
  list.add_mesh(MeshKind::box, at({0, 0, 0}, glm::vec3(2)), {1, 1, 1, 1});
  list.add_mesh(MeshKind::box, at({0, -20, 100}, glm::vec3(30)), {1, 1, 1, 1});
  const Image image = render(list);
  const Pixel top = mean_around(image, project(list, image, {0, 1, 0}));
  const Pixel front = mean_around(image, project(list, image, {0, 0, -1}));
  EXPECT_GT(top.r, front.r + 30) << "the face toward the light is not brighter";
  const Pixel far = mean_around(image, project(list, image, {0, -20, 85}));
  EXPECT_LT(far.r, 10);
  EXPECT_GT(far.b, 240) << "the distant box is not in the fog";
}

// A backdrop far beyond the fog's end: a fogged quad there shows only the fog colour, one kept
// out of the fog shows its own colour, shaded by its gradient from bottom to top.
TEST_F(RendererTest, ABackdropOutOfTheFogShowsItsGradient) {
  DrawList list = plain_list({0, 0, 0, 1});
  list.camera.position = {0, 0, 0};
  list.camera.rotation = glm::quat(1, 0, 0, 0);
  list.lighting.fog_color = {0.0f, 0.0f, 1.0f};
  list.lighting.fog_start = 10.0f;
  list.lighting.fog_end = 40.0f;
  // At z 100 the view is about 115 units high; each quad spans y -50 to 50.
  list.add_mesh(MeshKind::quad, at({-20, 0, 100}, {30, 100, 1}), {1, 1, 1, 1}, k_mesh_unlit);
  MeshInstance& sky =
      list.add_mesh(MeshKind::quad, at({20, 0, 100}, {30, 100, 1}), {1, 1, 0.5f, 1}, k_mesh_unlit | k_mesh_no_fog);
  sky.tint = {1.0f, 0.8f, 1.0f, 1.0f};
  sky.gradient_bottom = {1, 0, 1, 1};
  sky.gradient_top = {0, 1, 1, 1};
  const Image image = render(list);
  keep(image, "fogless_gradient");
  for (const float y : {-25.0f, 25.0f}) {
    const Pixel fogged = mean_around(image, project(list, image, {-20, y, 100}));
    EXPECT_LT(fogged.r + fogged.g, 6) << "at y " << y;
    EXPECT_GT(fogged.b, 250) << "at y " << y;
  }
  // A quarter of the way up: colour times tint times the blend, 3/4 of the bottom and 1/4 of the top.
  const Pixel low = mean_around(image, project(list, image, {20, -25, 100}));
  EXPECT_NEAR(low.r, 191, 4);
  EXPECT_NEAR(low.g, 51, 4);
  EXPECT_NEAR(low.b, 128, 4);
  const Pixel high = mean_around(image, project(list, image, {20, 25, 100}));
  EXPECT_NEAR(high.r, 64, 4);
  EXPECT_NEAR(high.g, 153, 4);
  EXPECT_NEAR(high.b, 128, 4);
}

TEST_F(RendererTest, ShadowsParticlesTrailsAndWorldTextAreDrawn) {
  DrawList list = plain_list({0, 0, 0, 1});
  list.camera.position = {0, 0, -5};
  list.camera.rotation = glm::quat(1, 0, 0, 0);
  // A white wall facing the camera carries the shadow test; the effects float in front of it.
  list.add_mesh(MeshKind::quad, at({0, 0, 5}, glm::vec3(40)), {1, 1, 1, 1}, k_mesh_unlit);
  const Image bare = render(list);
  // The view is 3.2 units wide and 5.8 tall at the effects' depth.
  list.particles.push_back({{-0.8f, 1.5f, 0}, 0.8f, {1, 0, 0, 1}});
  const glm::vec3 trail[] = {{0.8f, 2.0f, 0}, {0.8f, 1.5f, 0}, {0.8f, 1.0f, 0}, {0.8f, 0.5f, 0}};
  list.add_trail(trail, 4, 0.6f, {0, 1, 0, 1});
  list.add_world_text("HI", at({0, -1.5f, 0}, glm::vec3(1)), {0, 0, 1, 1}, 1.2f);
  const Image image = render(list);
  keep(image, "effects");
  const Pixel particle = mean_around(image, project(list, image, {-0.8f, 1.5f, 0}));
  EXPECT_GT(particle.r, 200);
  EXPECT_LT(particle.g, 60);
  const Pixel trail_head = mean_around(image, project(list, image, {0.8f, 1.8f, 0}), 1);
  EXPECT_GT(trail_head.g, 150);
  EXPECT_LT(trail_head.r, 120);
  int text_ink = 0;
  const glm::ivec2 a = project(list, image, {-1.2f, -0.8f, 0}), b = project(list, image, {1.2f, -2.2f, 0});
  for (int y = a.y; y < b.y; ++y)
    for (int x = a.x; x < b.x; ++x)
      if (image.at(x, y).b > 200 && image.at(x, y).r < 80) ++text_ink;
  EXPECT_GT(text_ink, 200);
  EXPECT_EQ(bare.at(5, 5).r, image.at(5, 5).r) << "effects leaked outside their places";

  // A shadow on a floor: darkest at its centre, fading out to the floor colour.
  DrawList floor = plain_list({0, 0, 0, 1});
  floor.camera.position = {0, 6, 0};
  floor.camera.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
  floor.add_mesh(MeshKind::box, at({0, -0.5f, 0}, {20, 1, 20}), {1, 1, 1, 1}, k_mesh_unlit);
  floor.shadows.push_back({{0, 0, 0}, 3.0f, 0.8f});
  const Image shadowed = render(floor);
  const Pixel centre = mean_around(shadowed, project(floor, shadowed, {0, 0, 0}));
  // The view is about 3.9 units wide and 6.9 tall (screen up is +z).
  const Pixel rim = mean_around(shadowed, project(floor, shadowed, {0, 0, 1.2f}));
  const Pixel outside = mean_around(shadowed, project(floor, shadowed, {0, 0, 2.8f}));
  EXPECT_LT(centre.r, 90);
  EXPECT_GT(rim.r, centre.r + 40);
  EXPECT_GT(outside.r, 250);
}

TEST_F(RendererTest, AnOverlayWorldTextShowsThroughWhatStandsBeforeIt) {
  // A red box stands between the camera and two blue texts; only the overlay one shows.
  DrawList list = plain_list({0, 0, 0, 1});
  list.camera.position = {0, 0, -5};
  list.camera.rotation = glm::quat(1, 0, 0, 0);
  list.add_mesh(MeshKind::box, at({0, 0, -2}, {3, 4, 0.2f}), {1, 0, 0, 1}, k_mesh_unlit);
  list.add_world_text("HI", at({-0.6f, 1.0f, 0}, glm::vec3(1)), {0, 0, 1, 1}, 1.0f);
  list.add_world_text("HI", at({-0.6f, -1.0f, 0}, glm::vec3(1)), {0, 0, 1, 1}, 1.0f).overlay = true;
  const Image image = render(list);
  keep(image, "overlay_text");
  auto blue_ink = [&](float y) {
    int n = 0;
    const glm::ivec2 a = project(list, image, {-1.3f, y + 0.5f, 0}), b = project(list, image, {0.1f, y - 0.5f, 0});
    for (int py = a.y; py < b.y; ++py)
      for (int px = a.x; px < b.x; ++px)
        if (image.at(px, py).b > 200 && image.at(px, py).r < 80) ++n;
    return n;
  };
  EXPECT_EQ(blue_ink(1.0f), 0);
  EXPECT_GT(blue_ink(-1.0f), 100);
}

TEST_F(RendererTest, UiTextIsDrawnAndAligned) {
  const CanvasRect box{60, 500, 600, 120};
  auto ink_for = [&](const char* text, HAlign align) {
    DrawList list = plain_list({1, 1, 1, 1});
    list.add_ui_text(text, box, 60, {0, 0, 0, 1}, align);
    return ink_in(list, render(list), box, {255, 255, 255});
  };
  const Ink left = ink_for("Level 10", HAlign::left);
  const Ink centre = ink_for("Level 10", HAlign::center);
  const Ink right = ink_for("Level 10", HAlign::right);
  EXPECT_GT(centre.count, 800);
  EXPECT_LT(left.mean_x, centre.mean_x - 50);
  EXPECT_GT(right.mean_x, centre.mean_x + 50);
  EXPECT_EQ(ink_for("", HAlign::center).count, 0);
  EXPECT_GT(ink_for("Total: 1520", HAlign::center).count, centre.count) << "a longer text drew less";
}

TEST_F(RendererTest, UiOpacitySpritesAndNineSlices) {
  DrawList list = plain_list({0, 0, 0, 1});
  list.add_ui_rect({0, 0, 200, 200}, {1, 1, 1, 0.5f});
  list.add_ui_rect({300, 0, 200, 200}, {1, 1, 1, 1}, sprites().find("check"));
  const CanvasRect wide{60, 400, 600, 100};
  list.add_ui_rect(wide, {1, 0.2f, 0.2f, 1}, sprites().find("button"));
  list.add_ui_rect({0, 700, 200, 200}, {1, 1, 1, 0.0f});  // fully faded: not drawn
  const Image image = render(list);
  keep(image, "ui");
  const Pixel half = mean_around(image, canvas_to_pixel(list, image, 100, 100));
  EXPECT_NEAR(half.r, 128, 3);
  const Pixel check = mean_around(image, canvas_to_pixel(list, image, 330, 100), 1);
  EXPECT_GT(check.g, check.r + 80) << "the check mark sprite is not green at its left side";
  const Pixel middle = mean_around(image, canvas_to_pixel(list, image, 360, 450));
  EXPECT_GT(middle.r, 240);
  EXPECT_LT(middle.g, 70);
  // The stretched button keeps round corners: its very corner stays backdrop, its edge is filled.
  const Pixel corner = image.at(canvas_to_pixel(list, image, wide.x + 2, wide.y + 2).x,
                                canvas_to_pixel(list, image, wide.x + 2, wide.y + 2).y);
  EXPECT_LT(corner.r, 30);
  const Pixel edge = mean_around(image, canvas_to_pixel(list, image, wide.x + 300, wide.y + 4), 0);
  EXPECT_GT(edge.r, 200);
  EXPECT_LT(mean_around(image, canvas_to_pixel(list, image, 100, 800)).r, 5);
}

// A world drawn at a share of the framebuffer's size is stretched over all of it, the right way up,
// its edges softened by the stretch, while the UI on top keeps edges one pixel sharp.
TEST_F(RendererTest, AWorldDrawnSmallerIsStretchedSmoothlyUnderFullSizeUi) {
  DrawList list = plain_list({0, 0, 0, 1});
  list.camera.position = {0, 0, 0};
  list.camera.rotation = glm::quat(1, 0, 0, 0);
  // The world: white over the view's upper left quarter, its edges through the middle.
  list.add_mesh(MeshKind::quad, at({-10, 10, 2}, glm::vec3(20)), {1, 1, 1, 1}, k_mesh_unlit);
  // The UI: a white square in the lower right.
  const CanvasRect square{420, 800, 200, 200};
  list.add_ui_rect(square, {1, 1, 1, 1});
  // Pixels between black and white along a row from x0 to x1: an edge's blur.
  auto soft = [](const Image& image, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += image.at(x, y).r > 25 && image.at(x, y).r < 230;
    return n;
  };
  const int samples = renderer().multisample();
  struct Case {
    int samples;
    float scale;
    int min_world_blur, max_world_blur;
  };
  for (const Case c : {Case{0, 1.0f, 0, 1}, Case{0, 0.25f, 2, 8}, Case{4, 0.25f, 2, 8}, Case{4, 0.5f, 1, 5}}) {
    renderer().set_multisample(c.samples);
    renderer().set_scene_scale(c.scale);
    const Image image = render(list);
    const std::string what = std::to_string(c.samples) + " samples at scale " + std::to_string(c.scale);
    keep(image, "scene_scale_" + std::to_string(c.samples) + "_" + std::to_string(static_cast<int>(c.scale * 100)));
    const int w = image.width, h = image.height;
    EXPECT_GT(image.at(w / 4, h / 4).r, 250) << what;
    EXPECT_GT(image.at(2, 2).r, 250) << what << ": the world does not reach the corner";
    EXPECT_LT(image.at(w / 4, h * 3 / 4).r, 5) << what << ": the world is upside down";
    const int world_blur = soft(image, h / 4, w / 2 - 16, w / 2 + 16);
    EXPECT_GE(world_blur, c.min_world_blur) << what;
    EXPECT_LE(world_blur, c.max_world_blur) << what;
    const glm::ivec2 ui = canvas_to_pixel(list, image, square.x, square.y + square.height / 2);
    EXPECT_GT(image.at(ui.x + 8, ui.y).r, 250) << what;
    EXPECT_LE(soft(image, ui.y, ui.x - 8, ui.x + 8), 1) << what << ": the UI's edge is blurred";
  }
  renderer().set_scene_scale(1.0f);
  renderer().set_multisample(samples);
}

// Drawn into a framebuffer with no depth buffer (the page's canvas has none), the world still
// hides what stands behind, at full size and smaller, and comes out the right way up.
TEST_F(RendererTest, AFramebufferWithoutDepthStillHidesWhatIsBehind) {
  const int w = 200, h = 300;
  GLuint fbo = 0, colour = 0;
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  DrawList list = plain_list({0, 0, 0, 1});
  list.camera.position = {0, 0, 0};
  list.camera.rotation = glm::quat(1, 0, 0, 0);
  // Red in the upper left quarter, near; green over the whole view, farther and drawn after it.
  list.add_mesh(MeshKind::quad, at({-10, 10, 2}, glm::vec3(20)), {1, 0, 0, 1}, k_mesh_unlit);
  list.add_mesh(MeshKind::quad, at({0, 0, 4}, glm::vec3(100)), {0, 1, 0, 1}, k_mesh_unlit);
  const int samples = renderer().multisample();
  for (const int s : {0, 4}) {
    for (const float scale : {1.0f, 0.5f}) {
      renderer().set_multisample(s);
      renderer().set_scene_scale(scale);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      renderer().render(list, w, h);
      Image image{w, h, {}};
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
      ASSERT_TRUE(read_framebuffer(w, h, image.rgba));
      const std::string what = std::to_string(s) + " samples at scale " + std::to_string(scale);
      const Pixel near = image.at(w / 4, h / 4), below = image.at(w / 4, h * 3 / 4);
      EXPECT_GT(near.r, 250) << what << ": the far quad covers the near one";
      EXPECT_LT(near.g, 5) << what;
      EXPECT_GT(below.g, 250) << what << ": the world is upside down";
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &colour);
  renderer().set_scene_scale(1.0f);
  renderer().set_multisample(samples);
}

// Where the context has multisampled textures, the renderer resolves with its own shader; it
// averages the samples as the driver's blit does, so the frame is the same either way, at full
// size and with the world drawn smaller, and its edges are softened against a frame without
// multisampling.
TEST_F(RendererTest, TheShaderResolveGivesTheBlitsFrame) {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major * 10 + minor < 31) GTEST_SKIP() << "GL ES " << major << "." << minor << " has no multisampled textures";
  DrawList list;
  build_demo_scene(list, sprites());
  const int samples = renderer().multisample();
  for (const float scale : {1.0f, 0.5f}) {
    const std::string what = "at scale " + std::to_string(scale);
    renderer().set_scene_scale(scale);
    renderer().set_multisample(0);
    const Image plain = render(list);
    renderer().set_multisample(4);
    renderer().set_shader_resolve(false);
    const Image blit = render(list);
    EXPECT_FALSE(renderer().resolved_by_shader()) << what;
    renderer().set_shader_resolve(true);
    const Image shader = render(list);
    ASSERT_TRUE(renderer().resolved_by_shader()) << what;
    ASSERT_EQ(shader.rgba.size(), blit.rgba.size());
    int most = 0;
    const int differ = differing_channels(shader, blit, &most);
    EXPECT_LE(most, 1) << what << ": the shader averages the samples otherwise";
    EXPECT_LT(differ, static_cast<int>(blit.rgba.size() / 1000)) << what;
    const int softened = differing_channels(shader, plain, &most);
    EXPECT_GT(softened, 500) << what << ": the edges are not antialiased";
    EXPECT_LT(softened, static_cast<int>(plain.rgba.size() / 10)) << what;
  }
  renderer().set_scene_scale(1.0f);
  renderer().set_multisample(samples);
}

// A renderer that keeps its programs in a file takes them back at its next start, where the
// driver can hand them out, and draws the same frame with them; a damaged file is compiled over
// and written anew.
TEST_F(RendererTest, ProgramsKeptInAFileDrawTheSameFrame) {
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  if (formats == 0) GTEST_SKIP() << "this driver hands no programs out";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tapdrift-programs-test";
  std::filesystem::remove_all(folder);
  const std::string path = (folder / "cache" / "programs.bin").string();
  DrawList list;
  build_demo_scene(list, sprites());
  const Image expected = render(list);
  struct Case {
    const char* launch;
    bool damage_first;
    int reused;  // the three programs of every frame and the multisampled frame's resolve
  };
  for (const Case c : {Case{"the first", false, 0}, Case{"the next", false, 4}, Case{"a damaged file's", true, 0},
                       Case{"the one after", false, 4}}) {
    if (c.damage_first) {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(200);
      file.put('\x5a');
    }
    Renderer second;
    second.set_program_cache(path);
    ASSERT_TRUE(second.init(font(), sprites()));
    const Image image = render(second, list);
    EXPECT_EQ(second.programs_reused(), c.reused) << c.launch << " launch";
    EXPECT_TRUE(std::filesystem::exists(path)) << c.launch << " launch";
    EXPECT_EQ(differing_channels(image, expected), 0) << c.launch << " launch";
    second.shutdown();
  }
  std::filesystem::remove_all(folder);
}

TEST_F(RendererTest, ScreenshotPngHoldsTheFrame) {
  DrawList list;
  build_demo_scene(list, sprites());
  const Image image = render(list);
  // Draw again so the back buffer holds this frame when saving.
  window().poll_input();
  const auto frame = window().begin_frame();
  renderer().render(list, frame.framebuffer_width, frame.framebuffer_height);
  const std::string path = (std::filesystem::temp_directory_path() / "tapdrift_present_shot.png").string();
  ASSERT_TRUE(save_screenshot(path, frame.framebuffer_width, frame.framebuffer_height));
  window().present();
  int w = 0, h = 0, channels = 0;
  unsigned char* png = stbi_load(path.c_str(), &w, &h, &channels, 4);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(w, image.width);
  EXPECT_EQ(h, image.height);
  int differing = 0;
  for (int i = 0; i < w * h * 4; ++i) differing += std::abs(png[i] - image.rgba[static_cast<std::size_t>(i)]) > 2;
  stbi_image_free(png);
  std::filesystem::remove(path);
  EXPECT_LT(differing, w * h / 100);
}

TEST_F(RendererTest, ResizedWindowRendersAtItsNewSizeAndMapsClicksToCanvas) {
  window().set_size(300, 600);
  DrawList list;
  build_demo_scene(list, sprites());
  const Image small = render(list);
  EXPECT_EQ(small.width * 2, small.height);
  EXPECT_EQ(small.width, window().framebuffer_width());
  // A 1:2 screen is taller than the 9:16 reference: the canvas grows in height, the centre maps to
  // the middle of the canvas.
  const CanvasMetrics m = canvas_metrics(list.canvas, small.width, small.height);
  window().poll_input();
  window().queue_touch(150, 300);
  window().queue_back();
  const auto& input = window().poll_input();
  ASSERT_EQ(input.touch_count, 1);
  EXPECT_NEAR(input.touches[0].canvas_x, m.width / 2, 1.0);
  EXPECT_NEAR(input.touches[0].canvas_y, m.height / 2, 1.0);
  EXPECT_TRUE(input.back_pressed);
  const auto& next = window().poll_input();
  EXPECT_EQ(next.touch_count, 0) << "a click was seen in two frames";
  EXPECT_FALSE(next.back_pressed);
  window().set_size(450, 800);
  const Image restored = render(list);
  EXPECT_EQ(restored.width * 16, restored.height * 9);
}

}  // namespace
}  // namespace present_test

namespace present_test {
namespace {

using namespace platform::render;

TEST_F(RendererTest, AdCardCoversTheScreenWithCountdownAndCloseButton) {
  for (const bool rewarded : {false, true}) {
    DrawList list;
    build_demo_scene(list, sprites());
    const auto& fb = window();
    const CanvasMetrics m = canvas_metrics(list.canvas, fb.framebuffer_width(), fb.framebuffer_height());
    const AdCardLayout layout = append_ad_card(list, sprites(), m.width, m.height, {rewarded, 3.2, 5.0});
    const Image image = render(list);
    keep(image, rewarded ? "ad_rewarded" : "ad_interstitial");
    // The game behind is dimmed everywhere outside the card.
    const Pixel corner = mean_around(image, {4, image.height - 5});
    EXPECT_LT(corner.r + corner.g + corner.b, 160);
    // The close button sits inside the canvas, away from the card, and shows its white cross.
    EXPECT_GE(layout.close_button.x, 0.0f);
    EXPECT_LE(layout.close_button.x + layout.close_button.width, m.width);
    EXPECT_LT(layout.close_button.y + layout.close_button.height, layout.card.y);
    const Pixel cross =
        mean_around(image, canvas_to_pixel(list, image, layout.close_button.x + 55, layout.close_button.y + 55), 1);
    EXPECT_GT(cross.r + cross.g + cross.b, 600);
    // The countdown shows "4" (3.2 s left, rounded up) in its ring.
    const Ink digits = ink_in(list, image, {60, 80, 70, 70}, {255, 255, 255});
    EXPECT_GT(digits.count, 100);
    const Pixel card = mean_around(
        image, canvas_to_pixel(list, image, layout.card.x + 12, layout.card.y + layout.card.height * 0.75f));
    EXPECT_GT(std::min({card.r, card.g, card.b}), 240);
  }
}

}  // namespace
}  // namespace present_test
