// Registration of the projector.
#include "platform/anim/projector.h"

#include <nlohmann/json.hpp>

#include "platform/core/reflect.h"
#include "platform/core/world.h"

TAPDRIFT_CLASS(platform::anim::Projector, "Projector", platform::core::Component) {
  using platform::anim::Projector;
  using namespace platform::core;
  c.field("nearClipPlane", &Projector::near_clip_plane);
  c.field("farClipPlane", &Projector::far_clip_plane);
  c.field("fieldOfView", &Projector::field_of_view);
  c.field("aspectRatio", &Projector::aspect_ratio);
  c.field("orthographic", &Projector::orthographic);
  c.field("orthographicSize", &Projector::orthographic_size);
  c.field("color", &Projector::color);
  // Reading needs the projector's world to resolve the material, hence a custom reader, which
  // passes back the resolver's error text. Writing gives just the material's name, or an empty
  // string when none is set, so the null check must stay.
  c.json_field(
      "material",
      [](Projector& p, const nlohmann::json& j) { return material_use_from_json(p.world(), j, p.material); },
      [](const Projector& p) { return Value(p.material ? p.material->name : std::string()); });
}
