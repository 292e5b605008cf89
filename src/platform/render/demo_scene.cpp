// The sample frame. Segments step down one unit each and are separated by gaps, as the game's
// track is; obstacles alternate sides and pickups come in pairs.
#include "platform/render/demo_scene.h"

#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/sprite_atlas.h"

namespace platform::render {
namespace {

// Takes scale before rotation, so calls for unrotated objects can leave the rotation out; the
// default quaternion (w first) is the identity.
glm::mat4 trs(glm::vec3 p, glm::vec3 s, glm::quat q = glm::quat(1, 0, 0, 0)) { return compose_world(p, q, s); }

}  // namespace

// The returned layout holds the same values the frame is drawn with, so a caller can look for the
// ball, panel or score where they really are. time only widens the particle burst; everything else
// is fixed.
DemoLayout build_demo_scene(DrawList& list, const SpriteAtlas& sprites, float time) {
  DemoLayout layout;
  list.clear();
  // clear() leaves the camera and lighting as they were, so both are reset to their defaults
  // before single fields are set; otherwise values from an earlier use of the list would remain.
  list.camera = Camera{};
  list.camera.position = {0.0f, 6.0f, -7.5f};
  // A positive turn about x tips the view down: forward becomes (0, -0.5, 0.87), which from a
  // height of 6 meets y = 0 near z = 2.9, just ahead of the ball.
  list.camera.rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
  list.camera.fov_y_degrees = 60.0f;
  list.lighting = Lighting{};
  list.lighting.sky_top = {0.62f, 0.84f, 0.98f, 1.0f};
  list.lighting.sky_bottom = {0.99f, 0.90f, 0.95f, 1.0f};
  // The same colour as sky_bottom, so distant track fades into the lower part of the backdrop.
  list.lighting.fog_color = {0.99f, 0.90f, 0.95f};
  list.lighting.fog_start = 25.0f;
  list.lighting.fog_end = 80.0f;

  // The track: segments 4 wide, 30 long, each one unit lower than the one before, with gaps.
  constexpr float k_segment_length = 30.0f;
  constexpr float k_gap = 3.0f;
  for (int s = 0; s < 4; ++s) {
    // Segment 0 runs from z = -6 to 24 with its top at 0, segment 1 from 27 to 57 with its top at
    // -1.
    const float z0 = -6.0f + static_cast<float>(s) * (k_segment_length + k_gap);
    const float top = -static_cast<float>(s);
    // The box mesh is centred on its origin, so its centre goes half the thickness below the top
    // and half the length past z0.
    list.add_mesh(MeshKind::box, trs({0.0f, top - 0.5f, z0 + k_segment_length * 0.5f}, {4.0f, 1.0f, k_segment_length}),
                  layout.track_color);
    for (int o = 0; o < 6; ++o) {
      const float z = z0 + 8.0f + static_cast<float>(o) * 4.0f;
      // An obstacle 2 wide centred at x = -1 or 1 fills exactly one half of the track, which spans
      // -2 to 2.
      const float side = (o % 2 == 0) ? -1.0f : 1.0f;
      list.add_mesh(MeshKind::box, trs({side * 1.0f, top + 0.4f, z}, {2.0f, 0.8f, 0.6f}), layout.obstacle_color);
      // Pickups in pairs on the open half.
      for (int p = 0; p < 2; ++p) {
        const glm::vec3 at{-side * 1.0f, top + 0.35f, z + 1.4f + static_cast<float>(p) * 0.8f};
        list.add_mesh(MeshKind::sphere, trs(at, glm::vec3(0.45f)), layout.pickup_color);
        // The shadow lies at the height of this segment's top, not at zero, because each segment
        // is lower than the last.
        list.shadows.push_back({glm::vec3(at.x, top, at.z), 0.6f, 0.35f});
      }
    }
  }

  // The ball, its shadow and its trail.
  list.add_mesh(MeshKind::sphere, trs(layout.ball_center, glm::vec3(layout.ball_diameter)), layout.ball_color);
  list.shadows.push_back({glm::vec3(layout.ball_center.x, 0.0f, layout.ball_center.z + 0.15f), 1.3f, 0.55f});
  glm::vec3 trail[16];
  for (int i = 0; i < 16; ++i) {
    // Index 0 is at the ball and later points lie further behind, the newest-first order that
    // Trail expects; the last is 5.25 units back.
    const float back = static_cast<float>(i) * 0.35f;
    trail[i] = {std::sin(back * 0.8f) * 0.6f, 0.15f, layout.ball_center.z - back};
  }
  // The points are copied into the list, so the local array may go out of scope.
  list.add_trail(trail, 16, 0.7f, {1.0f, 1.0f, 1.0f, 0.8f});

  // A burst where a pickup was just taken.
  for (int i = 0; i < 24; ++i) {
    const float a = static_cast<float>(i) * 2.3999f;
    // At time 0 the radii run from 0.3 to 0.6, and each second adds 0.2 to all of them.
    const float r = 0.3f + 0.05f * static_cast<float>(i % 7) + 0.2f * time;
    list.particles.push_back({glm::vec3(1.0f + std::cos(a) * r, 0.6f + std::sin(a) * r * 0.8f, 3.0f),
                              0.18f + 0.02f * static_cast<float>(i % 3), glm::vec4(1.0f, 0.85f, 0.3f, 0.9f)});
  }
  // Giving the text the camera's rotation keeps it parallel to the screen, so it reads without
  // slant.
  list.add_world_text("+5", trs({1.0f, 1.7f, 3.0f}, glm::vec3(1.0f), list.camera.rotation), {1.0f, 1.0f, 1.0f, 1.0f},
                      0.9f);

  // HUD: level progress, score, lives.
  const int round = sprites.find("button");
  const int circle = sprites.find("circle");
  const glm::vec4 ink{0.17f, 0.18f, 0.26f, 1.0f};
  const glm::vec4 soft_shadow{0.0f, 0.0f, 0.0f, 0.25f};
  list.add_ui_rect({60, 40, 84, 84}, {1.0f, 0.36f, 0.45f, 1.0f}, circle);
  // The label shares the circle's rectangle and the default alignment centres it there. Bold is
  // set at once because the returned reference lasts only until the next append.
  list.add_ui_text("10", {60, 40, 84, 84}, 40, {1, 1, 1, 1}).bold = true;
  list.add_ui_rect({576, 40, 84, 84}, {1.0f, 1.0f, 1.0f, 1.0f}, circle);
  list.add_ui_text("11", {576, 40, 84, 84}, 40, ink).bold = true;
  list.add_ui_rect({160, 70, 400, 24}, {1.0f, 1.0f, 1.0f, 0.85f}, round);
  // The filled part of the bar starts at the same corner and is drawn over the full one: 170 of
  // 400 units, or 42.5%.
  list.add_ui_rect({160, 70, 170, 24}, {1.0f, 0.36f, 0.45f, 1.0f}, round);
  UiItem& score = list.add_ui_text("128", layout.score_text, 96, {1, 1, 1, 1});
  score.bold = true;
  score.shadow_color = {0.1f, 0.12f, 0.3f, 0.45f};
  list.add_ui_text("Total: 1520", {160, 210, 400, 50}, 34, ink).shadow_color = {1, 1, 1, 0.6f};
  list.add_ui_rect({36, 160, 52, 52}, {1, 1, 1, 1}, sprites.find("heart"));
  list.add_ui_text("19", {96, 160, 80, 52}, 38, ink, HAlign::left).bold = true;

  // Praise popup.
  list.add_ui_rect({500, 300, 120, 120}, {1, 1, 1, 1}, sprites.find("praise_1"));
  UiItem& nice = list.add_ui_text("Nice!", {440, 420, 240, 60}, 52, {1.0f, 0.55f, 0.1f, 1.0f});
  nice.bold = true;
  nice.shadow_color = {1, 1, 1, 0.9f};

  // Menu panel with the start button and the setting toggles.
  list.add_ui_rect({layout.panel.x, layout.panel.y + 10, layout.panel.width, layout.panel.height}, soft_shadow,
                   sprites.find("panel"));
  // Drawn after its shadow, which sits 10 units lower, so the shadow shows below the panel's
  // bottom edge.
  list.add_ui_rect(layout.panel, layout.panel_color, sprites.find("panel"));
  list.add_ui_rect(layout.play_button, layout.play_color, sprites.find("button_shaded"));
  UiItem& play = list.add_ui_text("TAP TO PLAY", layout.play_button, 50, {1, 1, 1, 1});
  play.bold = true;
  const char* const toggles[] = {"sound_on", "music_off", "gear"};
  for (int i = 0; i < 3; ++i) {
    const CanvasRect r{170.0f + static_cast<float>(i) * 150.0f, 1075.0f, 96.0f, 96.0f};
    if (i == 2) {
      list.add_ui_rect(r, {0.45f, 0.42f, 0.85f, 1.0f}, circle);
      // The gear is drawn on the circle just added, inset by 18 on each side: 96 - 2 * 18 = 60.
      list.add_ui_rect({r.x + 18, r.y + 18, 60, 60}, {1, 1, 1, 1}, sprites.find(toggles[i]));
    } else {
      list.add_ui_rect(r, {1, 1, 1, 1}, sprites.find(toggles[i]));
    }
  }
  // Added after the toggles because it overlaps the gear's top-right corner and later items lie on
  // top.
  list.add_ui_rect({560, 1060, 44, 44}, {1, 1, 1, 1}, sprites.find("new_notice"));
  list.add_ui_rect({400, 620, 130, 130}, {1, 1, 1, 1}, sprites.find("tap_hand"));
  return layout;
}

}  // namespace platform::render
