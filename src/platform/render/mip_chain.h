// The sprite atlas's smaller mip levels, made on the processor: a driver's own mipmap generation
// can cost more than all the rest of a launch (Mesa's software rasteriser builds and runs a blit
// pipeline for it), and a 2x2 box filter over premultiplied pixels is what it computes anyway.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::render {

// The level below an RGBA level of width x height (each even): every pixel the rounded mean of
// the 2x2 block above it.
std::vector<std::uint8_t> halve_rgba(const std::vector<std::uint8_t>& level, int width, int height);

}  // namespace platform::render
