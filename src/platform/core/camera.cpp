// The camera's registration and the main-camera lookup.
#include "platform/core/camera.h"

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace platform::core {

// The object's active state and the component's own switch are separate, so both are tested; a
// disabled camera does not hide a later enabled one on the same object.
Camera* Camera::main(World& world) {
  Camera* found = nullptr;
  world.for_each_object([&](Object& o) {
    if (o.active_in_hierarchy() && o.compare_tag("MainCamera"))
      for (auto& c : o.components())
        if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && cam->enabled()) {
          found = cam;
          // Leaves only the component loop; the lambda's result then reports that the search is
          // over.
          break;
        }
    return !found;
  });
  return found;
}

}  // namespace platform::core

TAPDRIFT_CLASS(platform::core::Camera, "Camera", platform::core::Component) {
  using platform::core::Camera;
  // The registered name is independent of the member's, so renaming the member leaves it
  // unchanged.
  c.field("fieldOfView", &Camera::field_of_view);
  c.field("nearClipPlane", &Camera::near_clip_plane);
  c.field("farClipPlane", &Camera::far_clip_plane);
  c.field("orthographic", &Camera::orthographic);
  c.field("orthographicSize", &Camera::orthographic_size);
  c.field("backgroundColor", &Camera::background_color);
  c.field("depth", &Camera::depth);
}
