// UI text: a line or block of text drawn in a rect on the canvas. `enabled` is its display
// switch: a disabled text is not drawn and takes no touches.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/color.h"
#include "platform/core/component.h"
#include "platform/core/named_enum.h"

namespace platform::ui {

// Where text sits in its box (UI text) or relative to its object (3D text).
enum class TextAnchor : std::uint8_t {
  upper_left,
  upper_center,
  upper_right,
  middle_left,
  middle_center,
  middle_right,
  lower_left,
  lower_center,
  lower_right
};
inline constexpr core::EnumName<TextAnchor> k_text_anchor_names[] = {
    {TextAnchor::upper_left, "upperLeft"},       {TextAnchor::upper_center, "upperCenter"},
    {TextAnchor::upper_right, "upperRight"},     {TextAnchor::middle_left, "middleLeft"},
    {TextAnchor::middle_center, "middleCenter"}, {TextAnchor::middle_right, "middleRight"},
    {TextAnchor::lower_left, "lowerLeft"},       {TextAnchor::lower_center, "lowerCenter"},
    {TextAnchor::lower_right, "lowerRight"}};

class Text final : public core::Component {
 public:
  std::string text;
  core::Color color{0.196f, 0.196f, 0.196f, 1.0f};
  int font_size = 14;  // canvas units
  TextAnchor alignment = TextAnchor::upper_left;
  // Whether the text takes touches (and so hides what lies under it from them).
  bool raycast_target = true;
};

}  // namespace platform::ui

template <>
struct platform::core::FieldCodec<platform::ui::TextAnchor>
    : platform::core::NamedEnumCodec<platform::ui::TextAnchor, platform::ui::k_text_anchor_names> {};
