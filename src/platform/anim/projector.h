// Projectors as state: the frustum through which a material (a blob shadow) is cast onto what
// lies in front of the object along its forward axis. The game sets the clip planes, field of
// view, aspect ratio and orthographic size of obstacle shadows; the presentation draws them.
#pragma once

#include "platform/core/color.h"
#include "platform/core/component.h"
#include "platform/core/renderer.h"

namespace platform::anim {

class Projector : public core::Component {
 public:
  float near_clip_plane = 0.1f;
  float far_clip_plane = 100.0f;
  float field_of_view = 60.0f;  // vertical, degrees (perspective)
  float aspect_ratio = 1.0f;    // width / height
  bool orthographic = false;
  float orthographic_size = 10.0f;  // half the height of the projected area (orthographic)
  // The projected colour (a shadow: dark and partly transparent); multiplies the material's.
  core::Color color{0.0f, 0.0f, 0.0f, 0.5f};
  // Shared as assigned: projectors never make per-object copies.
  core::MaterialRef material;
};

}  // namespace platform::anim
