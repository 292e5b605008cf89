// The files the build bakes (font.atlas, sprites.atlas) hold exactly what a launch would make from
// the same fonts and recipes, and anything else in their place is refused, never drawn.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/render/baked_bytes.h"
#include "platform/render/font.h"
#include "platform/render/sprite_atlas.h"

namespace {

using namespace platform::render;
namespace fs = std::filesystem;

// Both folders are compile-time macros holding string literals, so the build has to define them
// for this test. The second is joined to its subfolder by literal concatenation.
const std::string k_baked = TAPDRIFT_BAKED_DIR;
const std::string k_sprites = TAPDRIFT_SOURCE_DIR "/data/sprites";

// A failed read is recorded as a test failure but does not stop the caller, which goes on with
// whatever bytes were read.
std::string file_bytes(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(read_whole_file(path, bytes)) << path;
  return bytes;
}

// Every quad a font lays out for a text, flattened, and the text's measured size.
std::vector<float> laid_out(const Font& font, std::string_view text, bool bold, float wrap) {
  // Plain floats in one vector let two fonts be compared with ==, so the slightest difference in a
  // position or texture coordinate fails, with no tolerance.
  std::vector<float> v;
  font.layout(text, 37.0f, bold, wrap, 300.0f, 0.5f, [&](const GlyphQuad& q) {
    v.insert(v.end(), {q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1});
  });
  const TextSize size = font.measure(text, 37.0f, bold, wrap);
  // The measured size and the line height go in the same vector, so one comparison covers
  // measuring as well as layout.
  v.insert(v.end(), {size.width, size.height, static_cast<float>(size.lines), font.line_height_per_em(bold)});
  return v;
}

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable string
    // and becomes the path only when the call succeeds.
    std::string pattern = (fs::temp_directory_path() / "tapdrift-baked-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    // With an error_code, a failed removal is dropped instead of being thrown out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

TEST(BakedFont, IsTheLaunchsBakeByteForByteAndLaysOutTheSame) {
  Font baked_at_launch;
  std::string error;
  ASSERT_TRUE(baked_at_launch.load(k_font_regular_path, k_font_bold_path, &error)) << error;
  const std::string bytes = file_bytes(k_baked + "/font.atlas");
  ASSERT_EQ(baked_at_launch.baked(), bytes) << "the build's font.atlas is not what this build bakes";

  Font read;
  ASSERT_TRUE(read.load_baked(k_baked + "/font.atlas", &error)) << error;
  EXPECT_EQ(read.atlas(), baked_at_launch.atlas());
  // Kerning pairs (AV, To, Ty), every character the game writes, wrapping, both faces.
  std::string every;
  // Codes 32 to 126 are the printable ASCII characters. The line after adds UTF-8 sequences of
  // two, three and four bytes, so lookups beyond ASCII are compared too.
  for (std::uint32_t c = 32; c < 127; ++c) every += static_cast<char>(c);
  every += "\xC3\xA9\xC3\x97\xE2\x99\xA5\xE2\x98\x85\xE2\x80\xA6\xE2\x80\x94\xE2\x9C\x93\xF0\x9F\x98\x80";
  for (const std::string& text : {std::string("AVAWAY To Ty Yo LT\nWAVE 19 \xC3\x97 3"), every}) {
    for (bool bold : {false, true}) {
      for (float wrap : {0.0f, 180.0f}) {
        EXPECT_EQ(laid_out(read, text, bold, wrap), laid_out(baked_at_launch, text, bold, wrap))
            << text << " bold=" << bold << " wrap=" << wrap;
      }
    }
  }
}

TEST(BakedSprites, AreTheLaunchsRasterisationByteForByte) {
  SpriteAtlas rasterised;
  std::string error;
  ASSERT_TRUE(rasterised.load_directory(k_sprites, &error)) << error;
  // Baking takes the recipe folder as well as the loaded atlas, and load_baked below is given the
  // same folder. That ties the file to its recipes, which the stale-file test further down relies
  // on.
  ASSERT_EQ(rasterised.baked(k_sprites), file_bytes(k_baked + "/sprites.atlas"))
      << "the build's sprites.atlas is not what this build rasterises";
  SpriteAtlas read;
  ASSERT_TRUE(read.load_baked(k_baked + "/sprites.atlas", k_sprites, &error)) << error;
  EXPECT_EQ(read.atlas(), rasterised.atlas());
  // This has to stop the test on a mismatch, because the loop uses the count of one atlas to index
  // both.
  ASSERT_EQ(read.count(), rasterised.count());
  for (int i = 0; i < read.count(); ++i) {
    const SpriteInfo &a = read.sprite(i), &b = rasterised.sprite(i);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(std::vector<float>({a.u0, a.v0, a.u1, a.v1, a.slice_left, a.slice_top, a.slice_right, a.slice_bottom}),
              std::vector<float>({b.u0, b.v0, b.u1, b.v1, b.slice_left, b.slice_top, b.slice_right, b.slice_bottom}))
        << a.name;
  }
  // Recipes added later pack after the baked ones, as they would after a rasterisation.
  const auto extra = nlohmann::json::parse(R"({"name": "dot", "size": [8, 8], "shapes": [
      {"type": "circle", "center": [4, 4], "radius": 3, "color": "#FFFFFF"}]})");
  // The same recipe goes into both atlases. The textures stay equal only if reading the baked file
  // also restored where the next sprite is to be packed, not just the pixels.
  ASSERT_GE(read.add(extra), 0);
  ASSERT_GE(rasterised.add(extra), 0);
  EXPECT_EQ(read.atlas(), rasterised.atlas());
}

// A damaged or foreign file is refused and the font stays unusable rather than drawing wrong glyphs.
TEST(BakedFont, RefusesFilesItDidNotWrite) {
  const std::string good = file_bytes(k_baked + "/font.atlas");
  // Guards the edits below, which write at fixed offsets 5 and 25 of copies of this file.
  ASSERT_GT(good.size(), 64u);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string other_baker = good, other_magic = good;
  // The offset comes to 25. Flipping the lowest bit makes the byte differ whatever its value was,
  // while the size and all other bytes stay as they were.
  other_baker[4 + 13 + 8] ^= 1;  // the baker's identity, after the magic, format and byte order
  other_magic[5] = 'X';
  const Case cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 1)},
      {"cut in the tables", good.substr(0, 200)},
      {"a byte too long", good + "x"},
      {"another baker", other_baker},
      {"another kind of file", other_magic},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    // Each case overwrites the same file, so the name expected in the error message is the same
    // for all of them.
    ASSERT_TRUE(write_whole_file(dir / "font.atlas", c.bytes));
    Font font;
    std::string error;
    EXPECT_FALSE(font.load_baked(dir / "font.atlas", &error)) << c.what;
    EXPECT_FALSE(font.loaded()) << c.what;
    EXPECT_NE(error.find("font.atlas"), std::string::npos) << c.what << ": " << error;
  }
  Font font;
  // The error argument may be left out, and a file that does not exist is refused just as a
  // damaged one is.
  EXPECT_FALSE(font.load_baked(dir / "missing.atlas"));
}

// Sprites baked from other recipes are stale: refused, and the atlas keeps what it held.
TEST(BakedSprites, RefuseStaleOrDamagedFiles) {
  TempFolder dir;
  const std::string recipes = dir / "sprites";
  // The recipes are edited below, so the test works on a copy and leaves the source tree alone.
  // Called without options, fs::copy takes the files directly inside the folder and does not
  // descend into subfolders.
  fs::copy(k_sprites, recipes);
  const std::string good = file_bytes(k_baked + "/sprites.atlas");
  ASSERT_TRUE(write_whole_file(dir / "cut.atlas", good.substr(0, good.size() / 2)));
  {
    SpriteAtlas atlas;
    // The copied folder is accepted although its path differs from the one the build used, so
    // where the recipes lie does not make a baked file stale.
    EXPECT_TRUE(atlas.load_baked(k_baked + "/sprites.atlas", recipes));
    EXPECT_FALSE(atlas.load_baked(dir / "cut.atlas", recipes));
    // A new atlas already holds something before any recipe is loaded, so the expected count is
    // that start plus one per recipe file. It is checked after the refused file to show that the
    // earlier load survived.
    EXPECT_EQ(atlas.count(), SpriteAtlas().count() + static_cast<int>(std::distance(fs::directory_iterator(recipes),
                                                                                    fs::directory_iterator())));
  }
  struct Change {
    const char* what;
    const char* file;
    const char* text;  // nullptr: removed
  };
  const Change changes[] = {
      {"a recipe edited", "star.json", R"({"name": "star", "size": [8, 8], "shapes": []})"},
      {"a recipe added", "zz_new.json", R"({"name": "zz_new", "size": [8, 8], "shapes": []})"},
      {"a recipe removed", "star.json", nullptr},
  };
  for (const Change& c : changes) {
    const std::string path = recipes + "/" + c.file;
    // An empty string marks a file that did not exist before the change. The end of the loop uses
    // it to choose between deleting the file and writing the old bytes back.
    const std::string before = fs::exists(path) ? file_bytes(path) : std::string();
    if (c.text)
      ASSERT_TRUE(write_whole_file(path, c.text));
    else
      fs::remove(path);
    SpriteAtlas atlas;
    std::string error;
    EXPECT_FALSE(atlas.load_baked(k_baked + "/sprites.atlas", recipes, &error)) << c.what;
    // One sprite is what a new atlas starts with, so a refused file added nothing.
    EXPECT_EQ(atlas.count(), 1) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    // Undoing the change leaves the folder matching the baked file again, so each case is refused
    // for its own change and not for an earlier one.
    if (before.empty())
      fs::remove(path);
    else
      ASSERT_TRUE(write_whole_file(path, before));
  }
}

}  // namespace
