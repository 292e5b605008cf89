// tapdrift-bake: what every launch would otherwise make the same way, made once by the build. It
// bakes the font atlas from the two DejaVu faces and rasterises the sprite recipes, with the very
// code the game runs, and writes the files the hosts read back (font.atlas, sprites.atlas).
//
//   tapdrift-bake REGULAR.ttf BOLD.ttf SPRITE_FOLDER OUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/render/baked_bytes.h"
#include "platform/render/font.h"
#include "platform/render/sprite_atlas.h"

int main(int argc, char** argv) {
  using namespace platform::render;
  if (argc != 5) {
    std::fprintf(stderr, "usage: tapdrift-bake REGULAR.ttf BOLD.ttf SPRITE_FOLDER OUT_FOLDER\n");
    return 2;
  }
  const std::string out = argv[4];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  std::string error;
  Font font;
  if (!font.load(argv[1], argv[2], &error)) {
    std::fprintf(stderr, "tapdrift-bake: %s\n", error.c_str());
    return 1;
  }
  SpriteAtlas sprites;
  if (!sprites.load_directory(argv[3], &error)) {
    std::fprintf(stderr, "tapdrift-bake: %s\n", error.c_str());
    return 1;
  }
  const std::string font_bytes = font.baked(), sprite_bytes = sprites.baked(argv[3]);
  if (font_bytes.empty() || sprite_bytes.empty() || !write_whole_file(out + "/font.atlas", font_bytes) ||
      !write_whole_file(out + "/sprites.atlas", sprite_bytes)) {
    std::fprintf(stderr, "tapdrift-bake: cannot write into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
