// A sample frame for checking the renderer by eye and in tests: a stretch of track with obstacles
// and pickups, the ball with its shadow and trail, a burst of particles, a floating "+5", the HUD
// and a menu panel with buttons. It stands in for the game's scene until that exists.
#pragma once

#include <glm/glm.hpp>

#include "platform/render/draw_list.h"

namespace platform::render {

class SpriteAtlas;

// Where the sample puts things, so that tests can look for them on screen.
struct DemoLayout {
  glm::vec3 ball_center{0.0f, 0.5f, 0.0f};
  float ball_diameter = 1.0f;
  glm::vec4 ball_color{1.0f, 0.70f, 0.0f, 1.0f};
  glm::vec4 track_color{0.25f, 0.76f, 0.79f, 1.0f};
  glm::vec4 obstacle_color{0.21f, 0.31f, 0.42f, 1.0f};
  glm::vec4 pickup_color{0.99f, 0.32f, 0.52f, 1.0f};
  CanvasRect panel{60.0f, 900.0f, 600.0f, 300.0f};  // the menu panel (canvas units)
  CanvasRect play_button{150.0f, 940.0f, 420.0f, 110.0f};
  CanvasRect score_text{160.0f, 110.0f, 400.0f, 110.0f};
  glm::vec4 panel_color{1.0f, 1.0f, 1.0f, 0.94f};
  glm::vec4 play_color{1.0f, 0.36f, 0.45f, 1.0f};
};

// Fills list (after clearing it) with the sample frame at time seconds (the pickups spin and the
// particles drift with it). Sprites are looked up by name in sprites; missing ones draw as fills.
DemoLayout build_demo_scene(DrawList& list, const SpriteAtlas& sprites, float time = 0.0f);

}  // namespace platform::render
