// The sprite atlas's mip levels: each pixel the rounded mean of its own 2x2 block, channel by
// channel, rows and columns never mixed up.
#include "platform/render/mip_chain.h"

#include <gtest/gtest.h>

namespace {

using platform::render::halve_rgba;

TEST(MipChain, EachPixelIsTheRoundedMeanOfItsBlock) {
  // 4x2 pixels: the left block ramps every channel differently, the right block is one colour
  // with one odd pixel.
  const std::vector<std::uint8_t> level = {
      0,   10, 200, 255, 4, 10, 200, 255, 9, 9, 9, 9, 9, 9, 9, 9,  // row 0
      255, 11, 100, 0,   5, 11, 100, 0,   9, 9, 9, 9, 1, 2, 3, 4,  // row 1
  };
  const std::vector<std::uint8_t> expected = {
      (0 + 4 + 255 + 5 + 2) / 4,
      (10 + 10 + 11 + 11 + 2) / 4,
      150,
      128,  // 66, 11, 150, 128
      (9 * 3 + 1 + 2) / 4,
      (9 * 3 + 2 + 2) / 4,
      (9 * 3 + 3 + 2) / 4,
      (9 * 3 + 4 + 2) / 4,
  };
  EXPECT_EQ(halve_rgba(level, 4, 2), expected);
  // A flat atlas stays flat through every level.
  const std::vector<std::uint8_t> flat(16 * 8 * 4, 77);
  EXPECT_EQ(halve_rgba(halve_rgba(flat, 16, 8), 8, 4), std::vector<std::uint8_t>(4 * 2 * 4, 77));
}

}  // namespace
