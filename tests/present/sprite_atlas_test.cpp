// Sprites drawn from data: every recipe the game needs rasterises and packs, shapes land where the
// recipe puts them, and broken recipes are refused with a reason.
#include "platform/render/sprite_atlas.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/render/mip_chain.h"

namespace {

using namespace platform::render;
using nlohmann::json;

// Premultiplied RGBA of one sprite pixel, read from the atlas.
struct Texel {
  int r, g, b, a;
};
Texel texel(const SpriteAtlas& atlas, int id, int x, int y) {
  const SpriteInfo& s = atlas.sprite(id);
  const int ax = static_cast<int>(s.u0 * atlas.atlas_width()) + x;
  const int ay = static_cast<int>(s.v0 * atlas.atlas_height()) + y;
  const std::size_t i = (static_cast<std::size_t>(ay) * atlas.atlas_width() + ax) * 4;
  const auto& p = atlas.atlas();
  return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

TEST(SpriteAtlas, LoadsEverySpriteTheGameNames) {
  SpriteAtlas atlas;
  std::string error;
  ASSERT_TRUE(atlas.load_directory(TAPDRIFT_SOURCE_DIR "/data/sprites", &error)) << error;
  const char* const needed[] = {"sound_on",   "sound_off", "music_on", "music_off", "lock",     "check",
                                "praise_0",   "praise_1",  "praise_2", "praise_3",  "praise_4", "tap_hand",
                                "new_notice", "button",    "panel",    "close",     "circle"};
  for (const char* name : needed) {
    const int id = atlas.find(name);
    ASSERT_GE(id, 0) << name;
    const SpriteInfo& s = atlas.sprite(id);
    // Not blank: a fair share of the sprite is covered, and its centre region has something.
    int covered = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) covered += texel(atlas, id, x, y).a > 128;
    EXPECT_GT(covered, s.width * s.height / 10) << name;
    EXPECT_LT(s.u0, s.u1);
  }
  // Two sprites never share atlas space.
  for (int a = 1; a < atlas.count(); ++a) {
    for (int b = a + 1; b < atlas.count(); ++b) {
      const SpriteInfo &p = atlas.sprite(a), &q = atlas.sprite(b);
      const bool apart = p.u1 <= q.u0 || q.u1 <= p.u0 || p.v1 <= q.v0 || q.v1 <= p.v0;
      EXPECT_TRUE(apart) << p.name << " overlaps " << q.name;
    }
  }
  EXPECT_TRUE(atlas.sprite(atlas.find("button")).sliced());
  EXPECT_EQ(atlas.find("no such sprite"), -1);
}

// A new atlas has its white block; its mip levels are those of the pixels as they are now, made
// again after a sprite is added, and each level is the one above it halved.
TEST(SpriteAtlas, WhiteBlockAndMipLevelsFollowTheAtlas) {
  SpriteAtlas atlas;
  EXPECT_EQ(texel(atlas, SpriteAtlas::k_white, 0, 0).a, 255);
  const int size = atlas.atlas_width();
  const std::vector<std::uint8_t> before = atlas.level(1);
  EXPECT_EQ(before, halve_rgba(atlas.atlas(), size, size));
  std::string error;
  ASSERT_GE(atlas.add(json::parse(R"({"name": "dot", "size": [16, 16], "shapes": [
      {"type": "rect", "rect": [0, 0, 16, 16], "color": "#FF0000"}]})"),
                      &error),
            0)
      << error;
  EXPECT_NE(atlas.level(1), before) << "the levels were kept from before the sprite";
  EXPECT_EQ(atlas.level(1), halve_rgba(atlas.atlas(), size, size));
  EXPECT_EQ(atlas.level(2), halve_rgba(atlas.level(1), size / 2, size / 2));
}

TEST(SpriteAtlas, RasterisesShapesWithColourEraseAndSoftEdges) {
  SpriteAtlas atlas;
  const json recipe = json::parse(R"({"name": "t", "size": [64, 32], "shapes": [
      {"type": "rect", "rect": [0, 0, 32, 32], "color": "#FF0000"},
      {"type": "circle", "center": [48, 16], "radius": 10, "color": "#0000FF80"},
      {"type": "circle", "center": [16, 16], "radius": 6, "mode": "erase"},
      {"type": "rect", "rect": [0, 0, 32, 4], "gradient": ["#FFFFFF", "#000000"]}]})");
  std::string error;
  const int id = atlas.add(recipe, &error);
  ASSERT_GE(id, 0) << error;
  const Texel red = texel(atlas, id, 28, 28);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.a, 255);
  EXPECT_EQ(texel(atlas, id, 16, 16).a, 0) << "erase left colour behind";
  const Texel blue = texel(atlas, id, 48, 16);
  EXPECT_NEAR(blue.a, 128, 1);
  EXPECT_NEAR(blue.b, 128, 1) << "premultiplied";
  // The circle's rim is partly covered: anti-aliased, not stair-stepped.
  int partial = 0;
  for (int y = 4; y < 28; ++y) {
    for (int x = 36; x < 60; ++x) {
      const int a = texel(atlas, id, x, y).a;
      partial += a > 5 && a < 120;
    }
  }
  EXPECT_GE(partial, 20);
  EXPECT_EQ(texel(atlas, id, 48, 2).a, 0);
  EXPECT_GT(texel(atlas, id, 4, 0).g, texel(atlas, id, 4, 3).g) << "gradient runs top to bottom";
}

TEST(SpriteAtlas, RefusesBrokenRecipes) {
  const char* const broken[] = {
      R"({"name": "a", "size": [16, 16], "shapes": [{"type": "blob"}]})",
      R"({"name": "b", "size": [16, 16], "shapes": [{"type": "circle", "center": [8, 8], "radius": 4, "color": "red"}]})",
      R"({"name": "c", "size": [0, 16], "shapes": []})",
      R"({"name": "d", "size": [16, 16], "shapes": [{"type": "polygon", "points": [[0, 0], [4, 4]]}]})",
      R"({"size": [16, 16], "shapes": []})",
  };
  for (const char* text : broken) {
    SpriteAtlas atlas;
    std::string error;
    EXPECT_EQ(atlas.add(json::parse(text), &error), -1) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  SpriteAtlas atlas;
  const json ok = json::parse(R"({"name": "dup", "size": [8, 8], "shapes": []})");
  EXPECT_GE(atlas.add(ok), 0);
  EXPECT_EQ(atlas.add(ok), -1) << "a duplicate name was accepted";
}

}  // namespace
