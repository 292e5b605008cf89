// Registration of the light and the scene's render settings.
#include "platform/core/light.h"

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace platform::core {

// Unlike Camera::main, this does not test whether the object is active, so settings on an inactive
// object still count as long as the component is enabled.
RenderSettings* RenderSettings::find(World& world) {
  RenderSettings* found = nullptr;
  world.for_each_object([&](Object& o) {
    for (auto& c : o.components())
      if (auto* s = dynamic_cast<RenderSettings*>(c.get()); s && s->enabled()) {
        found = s;
        // Ends the component loop, so the first enabled settings on an object win over later ones.
        break;
      }
    // Turns false after a match, which keeps a later object from replacing it.
    return !found;
  });
  return found;
}

}  // namespace platform::core

TAPDRIFT_CLASS(platform::core::Light, "Light", platform::core::Component) {
  using platform::core::Light;
  c.field("color", &Light::color);
  c.field("intensity", &Light::intensity);
}

TAPDRIFT_CLASS(platform::core::RenderSettings, "RenderSettings", platform::core::Component) {
  using platform::core::RenderSettings;
  c.field("ambientColor", &RenderSettings::ambient_color);
  c.field("fog", &RenderSettings::fog);
  c.field("fogColor", &RenderSettings::fog_color);
  c.field("fogStart", &RenderSettings::fog_start);
  c.field("fogEnd", &RenderSettings::fog_end);
  c.field("skyTop", &RenderSettings::sky_top);
  c.field("skyBottom", &RenderSettings::sky_bottom);
}
