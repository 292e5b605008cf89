// The camera as state: projection settings and the background colour. The object's transform
// places it; it looks along its forward axis (+z) with +y up. The presentation draws the scene
// through the main camera.
#pragma once

#include "platform/core/color.h"
#include "platform/core/component.h"

namespace platform::core {

class World;

class Camera final : public Component {
 public:
  float field_of_view = 60.0f;  // vertical, in degrees (perspective)
  float near_clip_plane = 0.3f;
  float far_clip_plane = 1000.0f;
  bool orthographic = false;
  float orthographic_size = 5.0f;  // half the visible height in world units (orthographic)
  Color background_color{0.19f, 0.30f, 0.47f, 1.0f};
  // Cameras draw in increasing depth; the main camera is usually the only one.
  int depth = 0;

  // The first camera, in scene order, that is active and enabled on an object tagged
  // "MainCamera"; null when there is none. Looks through the scene on every call: cache it.
  static Camera* main(World& world);
};

}  // namespace platform::core
