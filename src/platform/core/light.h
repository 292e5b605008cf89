// The scene's lighting as state: the directional light (it shines along its object's forward
// axis) and the scene-wide settings the presentation draws with: ambient light, linear fog by
// distance from the camera, and the backdrop gradient behind everything.
#pragma once

#include "platform/core/color.h"
#include "platform/core/component.h"

namespace platform::core {

class World;

class Light final : public Component {
 public:
  Color color{1.0f, 0.96f, 0.84f, 1.0f};
  float intensity = 1.0f;
};

// One per scene, usually on the object that carries the light.
class RenderSettings final : public Component {
 public:
  Color ambient_color{0.4f, 0.43f, 0.5f, 1.0f};
  bool fog = false;
  Color fog_color{0.93f, 0.95f, 1.0f, 1.0f};
  float fog_start = 30.0f;
  float fog_end = 120.0f;
  // The backdrop: a vertical gradient from the top of the screen to the bottom.
  Color sky_top{0.78f, 0.88f, 1.0f, 1.0f};
  Color sky_bottom{0.98f, 0.92f, 0.96f, 1.0f};

  // The first enabled settings of the scene (active or not), or null.
  static RenderSettings* find(World& world);
};

}  // namespace platform::core
