// Colours: float RGBA with channels 0 to 1 (`Color`) and 8-bit RGBA (`Color32`). Converting a
// float colour to 8 bits clamps to 0..1, multiplies by 255 and truncates: the track's colour drift
// depends on that truncation, so never round here.
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform::core {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Color&) const = default;
};

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color32&) const = default;
};

inline Color to_color(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

inline std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

inline Color32 to_color32(Color c) { return {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)}; }

// Linear interpolation with the factor clamped to 0..1.
inline float lerp01(float a, float b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return a + (b - a) * t;
}

inline Color lerp(Color a, Color b, float t) {
  return {lerp01(a.r, b.r, t), lerp01(a.g, b.g, t), lerp01(a.b, b.b, t), lerp01(a.a, b.a, t)};
}

// 8-bit interpolation goes through floats and truncates back, as the float-to-byte rule says.
inline Color32 lerp(Color32 a, Color32 b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto ch = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t);
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

}  // namespace platform::core
