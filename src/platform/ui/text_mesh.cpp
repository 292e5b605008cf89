// Registration of the 3D text.
#include "platform/ui/text_mesh.h"

#include "platform/core/reflect.h"

// Registers the 3D text's fields under their scene names; anchor and alignment are different enums
// with separate name tables, so "center" belongs to alignment and "middleCenter" to anchor.
TAPDRIFT_CLASS(platform::ui::TextMesh, "TextMesh", platform::core::Component) {
  using platform::ui::TextMesh;
  c.field("text", &TextMesh::text);
  c.field("color", &TextMesh::color);
  c.field("characterSize", &TextMesh::character_size);
  c.field("anchor", &TextMesh::anchor);
  c.field("alignment", &TextMesh::alignment);
  c.field("overlay", &TextMesh::overlay);
}
