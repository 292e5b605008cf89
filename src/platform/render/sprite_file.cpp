// The baked sprite atlas file: "tapdrift-sprites", its format, the byte order, the key of the
// recipes, the packing pen, each sprite's box, then the atlas rows down to the last one in use.
#include <algorithm>

#include "platform/core/content_hash.h"
#include "platform/render/baked_bytes.h"
#include "platform/render/sprite_atlas.h"

namespace platform::render {
namespace {

constexpr char k_magic[] = "tapdrift-sprites";
constexpr std::uint32_t k_format = 1;
// Raised whenever rasterising the same recipes gives other pixels, so that an older file is
// rasterised again instead of being read.
constexpr std::uint32_t k_rasteriser_version = 1;

// What the atlas is made from: the rasteriser and every recipe of the folder, in name order.
bool recipes_key(const std::string& folder, std::uint64_t& key) {
  std::uint64_t h = core::fnv1a(core::k_fnv1a_start, &k_rasteriser_version, sizeof k_rasteriser_version);
  if (!core::fold_folder_files(folder, ".json", h)) return false;
  key = h;
  return true;
}

}  // namespace

std::string SpriteAtlas::baked(const std::string& folder) const {
  std::uint64_t key = 0;
  if (!recipes_key(folder, key)) return {};
  ByteWriter out;
  out.header(k_magic, k_format);
  out.value(key);
  out.value(static_cast<std::int32_t>(k_size));
  for (int v : {pen_x_, pen_y_, row_height_}) out.value(static_cast<std::int32_t>(v));
  out.value(static_cast<std::uint32_t>(sprites_.size()));
  for (const SpriteInfo& s : sprites_) {
    out.text(s.name);
    out.value(static_cast<std::int32_t>(s.width));
    out.value(static_cast<std::int32_t>(s.height));
    for (float v : {s.u0, s.v0, s.u1, s.v1, s.slice_left, s.slice_top, s.slice_right, s.slice_bottom}) out.value(v);
  }
  const int used_rows = std::min(pen_y_ + row_height_ + k_gap, k_size);
  out.value(static_cast<std::int32_t>(used_rows));
  out.raw(atlas_.data(), static_cast<std::size_t>(used_rows) * k_size * 4);
  return out.bytes();
}

bool SpriteAtlas::load_baked(const std::string& path, const std::string& folder, std::string* error) {
  std::string bytes;
  if (!read_whole_file(path, bytes)) {
    if (error) *error = "cannot read baked sprites " + path;
    return false;
  }
  auto refused = [&] {
    if (error) *error = "baked sprites " + path + " are damaged or made from other recipes";
    return false;
  };
  std::uint64_t key = 0;
  if (!recipes_key(folder, key)) return refused();
  ByteReader in(bytes);
  std::uint32_t count = 0;
  std::uint64_t stored = 0;
  std::int32_t size = 0, pen[3] = {};
  if (!in.header(k_magic, k_format) || !in.value(stored) || stored != key || !in.value(size) || size != k_size ||
      !in.value(pen[0]) || !in.value(pen[1]) || !in.value(pen[2]) || !in.value(count) || count > 4096)
    return refused();
  std::vector<SpriteInfo> sprites(count);
  for (SpriteInfo& s : sprites) {
    std::int32_t w = 0, h = 0;
    if (!in.text(s.name, 1024) || !in.value(w) || !in.value(h)) return refused();
    s.width = w;
    s.height = h;
    for (float* v : {&s.u0, &s.v0, &s.u1, &s.v1, &s.slice_left, &s.slice_top, &s.slice_right, &s.slice_bottom})
      if (!in.value(*v)) return refused();
  }
  std::int32_t used_rows = 0;
  if (!in.value(used_rows) || used_rows < 0 || used_rows > k_size) return refused();
  std::vector<std::uint8_t> atlas(static_cast<std::size_t>(k_size) * k_size * 4, 0);
  if (!in.raw(atlas.data(), static_cast<std::size_t>(used_rows) * k_size * 4) || !in.at_end()) return refused();
  if (pen[0] < 0 || pen[0] > k_size || pen[1] < 0 || pen[1] > k_size || pen[2] < 0 || pen[2] > k_size) return refused();
  sprites_ = std::move(sprites);
  atlas_ = std::move(atlas);
  levels_current_ = false;
  pen_x_ = pen[0];
  pen_y_ = pen[1];
  row_height_ = pen[2];
  dirty_ = true;
  return true;
}

}  // namespace platform::render
