// Sprites drawn from data: each data/sprites/*.json recipe (circles, ellipses, rounded rectangles,
// polygons, strokes and arcs in the sprite's own pixels) is rasterised with anti-aliased edges at
// start-up and packed into one premultiplied RGBA atlas. No GL here: the renderer uploads the atlas.
//
// Recipe format:
//   {"name": "lock", "size": [128, 128], "slice": [l, t, r, b] (optional, pixels kept unstretched),
//    "shapes": [{"type": "circle", "center": [x, y], "radius": r, "color": "#RRGGBB[AA]"}, ...]}
// Shape types: circle (center, radius), ellipse (center, radii [rx, ry]), rect (rect [x, y, w, h],
// optional radius for rounded corners), polygon (points [[x, y], ...]), line (points, width: a
// stroke with round caps and joins), arc (center, radius, width, from, to: degrees clockwise from
// +x), ring (center, radius, width). Any shape may add "stroke": w to draw only its outline, "mode":
// "erase" to cut it out of what is below, and "gradient": ["#top", "#bottom"] in place of "color"
// (a vertical gradient over the shape's bounds). y grows downward.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace platform::render {

struct SpriteInfo {
  std::string name;
  int width = 0;  // pixels
  int height = 0;
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;                                    // atlas coordinates (0..1)
  float slice_left = 0.0f, slice_top = 0.0f, slice_right = 0.0f, slice_bottom = 0.0f;  // pixels
  bool sliced() const { return slice_left + slice_top + slice_right + slice_bottom > 0.0f; }
};

// A rasterised sprite before packing: premultiplied RGBA, 4 bytes per pixel, rows top to bottom.
struct SpriteImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Rasterises one recipe. Returns false and fills error on a malformed recipe.
bool rasterize_sprite(const nlohmann::json& recipe, SpriteImage& image, SpriteInfo& info, std::string* error);

class SpriteAtlas {
 public:
  // Sprite 0 is a small opaque white square, used for plain colour fills.
  static constexpr int k_white = 0;

  // Rasterises every *.json in the folder (in name order) and packs them. Returns false and fills
  // error when a recipe is malformed or the atlas cannot hold them all; the atlas keeps the sprites
  // that loaded.
  bool load_directory(const std::string& folder, std::string* error = nullptr);

  // The atlas after load_directory(folder), as the bytes of one file that names what it was made
  // from (the rasteriser's version and every recipe's name and bytes): what the build bakes
  // (tools/bake) so that a launch reads it instead of rasterising. Empty when the folder cannot be read.
  std::string baked(const std::string& folder) const;
  // Loads a file baked() wrote from the recipes now in `folder`; the atlas is then exactly what
  // load_directory(folder) makes. Returns false (and fills error) when the file is missing, damaged,
  // or made from other recipes or by another rasteriser; the atlas is then left as it was.
  bool load_baked(const std::string& path, const std::string& folder, std::string* error = nullptr);

  // Adds one recipe (for tests and generated sprites); returns its id or -1.
  int add(const nlohmann::json& recipe, std::string* error = nullptr);

  // The id of a sprite by name, or -1.
  int find(std::string_view name) const;
  const SpriteInfo& sprite(int id) const { return sprites_[static_cast<std::size_t>(id)]; }
  int count() const { return static_cast<int>(sprites_.size()); }

  int atlas_width() const { return k_size; }
  int atlas_height() const { return k_size; }
  const std::vector<std::uint8_t>& atlas() const { return pixels(); }
  // Mip level 1 or 2 of the atlas (each level the 2x2 box filter of the one above), kept until the
  // atlas changes. A launch asks for them on its loading thread, so that the thread that draws
  // only uploads them.
  const std::vector<std::uint8_t>& level(int n) const;
  // True after a change the renderer has not uploaded yet; the renderer clears it.
  bool dirty() const { return dirty_; }
  void mark_uploaded() const { dirty_ = false; }

  SpriteAtlas();

 private:
  static constexpr int k_size = 1024;
  static constexpr int k_gap = 2;
  static constexpr int k_white_size = 4;
  // Finds the next free box of this size and sets info's atlas coordinates; x, y: its corner.
  bool reserve(int width, int height, SpriteInfo& info, int& x, int& y, std::string* error);
  bool place(const SpriteImage& image, SpriteInfo& info, std::string* error);
  // The atlas's pixels, made at their first use: most launches replace the atlas whole with the
  // baked one, so a new atlas costs nothing (no 4 MB to clear) until something is drawn into it.
  std::vector<std::uint8_t>& pixels() const;

  std::vector<SpriteInfo> sprites_;
  mutable std::vector<std::uint8_t> atlas_;
  mutable std::vector<std::uint8_t> levels_[2];
  mutable bool levels_current_ = false;
  int pen_x_ = k_gap, pen_y_ = k_gap, row_height_ = 0;
  mutable bool dirty_ = true;
};

}  // namespace platform::render
