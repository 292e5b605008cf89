// The font: baking DejaVu Sans, measuring, wrapping and laying out text.
#include "platform/render/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::render;

class FontTest : public ::testing::Test {
 protected:
  // The font is baked once and shared by the tests of this suite. The outcome is kept in ok_ and
  // error_, and SetUp asserts it before each test, so a failed load stops them with its message.
  static void SetUpTestSuite() {
    font_ = new Font;
    ok_ = font_->load(k_font_regular_path, k_font_bold_path, &error_);
  }
  static void TearDownTestSuite() { delete font_; }
  void SetUp() override { ASSERT_TRUE(ok_) << error_; }
  static inline Font* font_ = nullptr;
  static inline bool ok_ = false;
  static inline std::string error_;
};

TEST_F(FontTest, MeasuresWidthByGlyphsSizeAndWeight) {
  const TextSize ii = font_->measure("iiii", 40, false);
  const TextSize ww = font_->measure("WWWW", 40, false);
  EXPECT_GT(ww.width, ii.width * 2);
  EXPECT_EQ(ww.lines, 1);
  // A single line is exactly as tall as the requested size.
  EXPECT_FLOAT_EQ(ww.height, 40.0f);
  EXPECT_NEAR(font_->measure("WWWW", 80, false).width, ww.width * 2, 0.5f);
  EXPECT_GT(font_->measure("Score", 40, true).width, font_->measure("Score", 40, false).width);
  EXPECT_EQ(font_->measure("", 40, false).lines, 0);
  // Kerning pulls "AV" tighter than its two letters apart.
  EXPECT_LT(font_->measure("AV", 100, false).width,
            font_->measure("A", 100, false).width + font_->measure("V", 100, false).width - 1.0f);
}

TEST_F(FontTest, BreaksLinesAtNewlinesAndWrapsAtSpaces) {
  EXPECT_EQ(font_->measure("Level\n10", 30, false).lines, 2);
  const float one_line = font_->measure("tap to play the game", 30, false).width;
  // At 60 % of the full width, two lines offer 1.2 times the room the text needs, which leaves
  // slack for breaking at a space.
  const TextSize wrapped = font_->measure("tap to play the game", 30, false, one_line * 0.6f);
  EXPECT_EQ(wrapped.lines, 2);
  EXPECT_LE(wrapped.width, one_line * 0.6f);
  // A single word wider than the box still breaks, and nothing is lost.
  const TextSize long_word = font_->measure("Fantastic!", 30, false, 60.0f);
  EXPECT_GT(long_word.lines, 1);
  int glyphs = 0;
  // The word has ten characters, so ten quads mean that breaking inside it neither dropped nor
  // repeated a glyph.
  font_->layout("Fantastic!", 30, false, 60.0f, 60.0f, 0.0f, [&](const GlyphQuad&) { ++glyphs; });
  EXPECT_EQ(glyphs, 10);
}

TEST_F(FontTest, LayoutAlignsLinesInTheBoxAndMapsIntoTheAtlas) {
  // Returns the leftmost and rightmost edges of the drawn glyphs for one alignment, and checks
  // each quad's texture coordinates and height on the way.
  auto extent = [&](float align) {
    float lo = 1e9f, hi = -1e9f;
    // The wrap width is 0 while the box is 400 wide: alignment works from the box width, which is
    // a separate argument.
    font_->layout("+5", 50, true, 0.0f, 400.0f, align, [&](const GlyphQuad& g) {
      lo = std::min(lo, g.x0);
      hi = std::max(hi, g.x1);
      EXPECT_GE(g.u0, 0.0f);
      EXPECT_LE(g.u1, 1.0f);
      EXPECT_LT(g.v0, g.v1);
      EXPECT_GE(g.y0, -10.0f);
      EXPECT_LE(g.y1, 60.0f);
    });
    return std::pair(lo, hi);
  };
  const auto left = extent(0.0f), centre = extent(0.5f), right = extent(1.0f);
  EXPECT_LT(left.first, 10.0f);
  EXPECT_GT(right.second, 390.0f);
  EXPECT_NEAR((centre.first + centre.second) / 2, 200.0f, 8.0f);
  // Symbols the game writes are in the atlas, not replacement marks.
  int marks = 0;
  // The text has six characters, but the two spaces produce no quad, which leaves four.
  font_->layout("\xE2\x99\xA5 19 \xC3\x97", 40, false, 0, 200, 0, [&](const GlyphQuad&) { ++marks; });
  EXPECT_EQ(marks, 4);
}

TEST(FontLoad, FailsCleanlyOnAMissingFile) {
  Font font;
  std::string error;
  EXPECT_FALSE(font.load("/nonexistent/font.ttf", k_font_bold_path, &error));
  EXPECT_FALSE(font.loaded());
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
  // A font that failed to load can still be asked to measure, and it answers with zero width.
  EXPECT_EQ(font.measure("abc", 20, false).width, 0.0f);
}

TEST(Utf8, DecodesAndReplacesBrokenSequences) {
  const std::string text = "A\xC3\xA9\xE2\x99\xA5\xF0\x9F\x98\x80\xFF";
  std::vector<std::uint32_t> cps;
  // The loop has no increment: decode_utf8 moves pos itself. It must advance by at least one byte
  // even on broken input, or this would never end.
  for (std::size_t pos = 0; pos < text.size();) cps.push_back(decode_utf8(text, pos));
  // The eleven bytes split as 1 + 2 + 3 + 4 + 1. The last, 0xFF, can never occur in UTF-8, so it
  // decodes to the replacement character U+FFFD.
  EXPECT_EQ(cps, (std::vector<std::uint32_t>{'A', 0xE9, 0x2665, 0x1F600, 0xFFFD}));
  // The first byte announces three bytes but only two are there, so the decoder must notice the
  // end of the text and not move pos beyond it.
  const std::string cut = "\xE2\x99";
  std::size_t pos = 0;
  EXPECT_EQ(decode_utf8(cut, pos), 0xFFFDu);
  EXPECT_LE(pos, cut.size());
}

}  // namespace
