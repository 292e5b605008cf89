// 3D text: text placed in the world at its object (the floating "+N" of a pickup), facing along
// the object's forward axis. `character_size` is the height of a line in world units at scale 1.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/color.h"
#include "platform/core/component.h"
#include "platform/ui/text.h"

namespace platform::ui {

enum class TextAlignment : std::uint8_t { left, center, right };
inline constexpr core::EnumName<TextAlignment> k_text_alignment_names[] = {
    {TextAlignment::left, "left"}, {TextAlignment::center, "center"}, {TextAlignment::right, "right"}};

class TextMesh final : public core::Component {
 public:
  std::string text;
  core::Color color{1.0f, 1.0f, 1.0f, 1.0f};
  float character_size = 1.0f;
  // Which point of the text block sits at the object's position.
  TextAnchor anchor = TextAnchor::middle_center;
  // How lines of a block line up with each other.
  TextAlignment alignment = TextAlignment::center;
  // Drawn over the whole world, never hidden behind it (a score popup), or within it like any
  // other surface (lettering on a model).
  bool overlay = false;
};

}  // namespace platform::ui

template <>
struct platform::core::FieldCodec<platform::ui::TextAlignment>
    : platform::core::NamedEnumCodec<platform::ui::TextAlignment, platform::ui::k_text_alignment_names> {};
