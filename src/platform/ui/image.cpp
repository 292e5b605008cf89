// Registration of the UI image.
#include "platform/ui/image.h"

// Registers the image's fields under their scene names; the sprite is set through its FieldCodec,
// from a string or null.
TAPDRIFT_CLASS(platform::ui::Image, "Image", platform::core::Component) {
  using platform::ui::Image;
  c.field("sprite", &Image::sprite);
  c.field("color", &Image::color);
  c.field("raycastTarget", &Image::raycast_target);
  c.field("preserveAspect", &Image::preserve_aspect);
}
