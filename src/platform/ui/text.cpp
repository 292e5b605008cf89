// Registration of the UI text.
#include "platform/ui/text.h"

#include "platform/core/reflect.h"

// Registers the text's fields under their scene names; the alignment goes through the codec built
// on k_text_anchor_names, with names such as "upperLeft".
TAPDRIFT_CLASS(platform::ui::Text, "Text", platform::core::Component) {
  using platform::ui::Text;
  c.field("text", &Text::text);
  c.field("color", &Text::color);
  c.field("fontSize", &Text::font_size);
  c.field("alignment", &Text::alignment);
  c.field("raycastTarget", &Text::raycast_target);
}
