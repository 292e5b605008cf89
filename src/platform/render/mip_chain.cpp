// The 2x2 box filter behind the sprite atlas's mip levels.
#include "platform/render/mip_chain.h"

namespace platform::render {

std::vector<std::uint8_t> halve_rgba(const std::vector<std::uint8_t>& level, int width, int height) {
  const int w = width / 2, h = height / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* top = &level[static_cast<std::size_t>(y) * 2 * row];
    const std::uint8_t* bottom = top + row;
    std::uint8_t* dst = &out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4];
    for (int x = 0; x < w * 4; ++x) {
      // Pixels are interleaved, so c keeps the channel while the pixel index doubles: x = 5 gives
      // c = 1 and i = 9, the green of source pixel 2, and i + 4 is the green of pixel 3.
      const int c = x % 4, i = (x - c) * 2 + c;
      // Adding 2 before dividing by 4 rounds to nearest.
      dst[x] = static_cast<std::uint8_t>((top[i] + top[i + 4] + bottom[i] + bottom[i + 4] + 2) / 4);
    }
  }
  return out;
}

}  // namespace platform::render
