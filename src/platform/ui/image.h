// UI images: a sprite (or a plain fill without one) tinted by a colour, drawn in the object's
// rect. Sprites are named; the presentation looks the names up in its sprite atlas.
#pragma once

#include <string>

#include "platform/core/color.h"
#include "platform/core/component.h"
#include "platform/core/reflect.h"

namespace platform::ui {

// A sprite by name; an empty name is no sprite (the image draws a plain fill).
struct Sprite {
  std::string name;
  bool empty() const { return name.empty(); }
  bool operator==(const Sprite&) const = default;
};

class Image final : public core::Component {
 public:
  Sprite sprite;
  core::Color color{1.0f, 1.0f, 1.0f, 1.0f};
  // Whether the image takes touches (and so hides what lies under it from them).
  bool raycast_target = true;
  // Keep the sprite's proportions inside the rect (letterboxed) instead of stretching it.
  bool preserve_aspect = false;
};

}  // namespace platform::ui

// Sprites read from a sprite name (or null for none) and print as their name.
template <>
struct platform::core::FieldCodec<platform::ui::Sprite> {
  static std::string type_name() { return "sprite"; }
  static Value get(const platform::ui::Sprite& m) { return Value(m.name); }
  static std::string set(platform::ui::Sprite& m, const Value& v) {
    if (v.is_null()) return m.name.clear(), "";
    if (!v.is<std::string>()) return std::string("expected a sprite name, got ") + v.kind_name();
    m.name = v.as<std::string>();
    return "";
  }
};
