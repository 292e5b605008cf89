// The baked font file: "tapdrift-font", its format, the byte order, the baker's identity, the atlas
// size; per face its metrics, glyphs and kerning pairs; then the atlas rows down to the last one
// that holds a glyph (the rows below are empty), each row stored as its difference from the row
// above (mod 256): a distance field changes smoothly, and its differences pack far smaller.
#include <algorithm>
#include <cmath>

#include "platform/render/baked_bytes.h"
#include "platform/render/font.h"

namespace platform::render {
namespace {

constexpr char k_magic[] = "tapdrift-font";
constexpr std::uint32_t k_format = 3;
// More than any face of ours holds: a count past it is damage.
constexpr std::uint32_t k_max_entries = 1u << 20;

// A glyph's box and place in the atlas are whole atlas pixels: the file keeps those (half the
// bytes of the floats made from them), and reading makes the floats the bake made, bit for bit.
constexpr float k_atlas_to_baked = Font::k_bake_size / Font::k_atlas_line;
struct GlyphPixels {
  std::int16_t x_offset, y_offset, width, height, pen_x, pen_y;
};
// Advances and kerning are whole font units likewise, times the face's scale.
std::int16_t font_units(float baked, float scale) { return static_cast<std::int16_t>(std::lround(baked / scale)); }
float baked_pixels(std::int16_t units, float scale) { return static_cast<float>(units) * scale; }

}  // namespace

std::string Font::baked() const {
  if (!loaded_ || faces_[0].file.empty() || faces_[1].file.empty()) return {};
  ByteWriter out;
  out.header(k_magic, k_format);
  out.value(baker_identity());
  out.value(static_cast<std::int32_t>(atlas_width_));
  out.value(static_cast<std::int32_t>(atlas_height_));
  int used_rows = 0;
  for (const Face& face : faces_) {
    out.value(face.scale);
    out.value(face.ascent);
    out.value(face.line_height);
    out.value(face.line_per_em);
    out.value(static_cast<std::uint32_t>(face.glyphs.size()));
    for (const Glyph& g : face.glyphs) {
      out.value(g.codepoint);
      out.value(font_units(g.advance, face.scale));
      const auto whole = [](float v) { return static_cast<std::int16_t>(std::lround(v)); };
      out.value(GlyphPixels{whole(g.x_offset / k_atlas_to_baked), whole(g.y_offset / k_atlas_to_baked),
                            whole(g.width / k_atlas_to_baked), whole(g.height / k_atlas_to_baked),
                            whole(g.u0 * static_cast<float>(atlas_width_)),
                            whole(g.v0 * static_cast<float>(atlas_height_))});
      if (g.height > 0.0f)
        used_rows = std::max(used_rows, static_cast<int>(g.v1 * static_cast<float>(atlas_height_) + 0.5f));
    }
    // Every pair of the face's glyphs that kerns, as the layout asks for it.
    std::vector<Kern> kerns;
    for (const Glyph& a : face.glyphs) {
      for (const Glyph& b : face.glyphs) {
        const float k = kerning(face, &a, &b);
        if (k != 0.0f) kerns.push_back({static_cast<std::uint64_t>(a.codepoint) << 32 | b.codepoint, k});
      }
    }
    out.value(static_cast<std::uint32_t>(kerns.size()));
    // Both code points of a pair fit 16 bits (the list has none above U+FFFD).
    for (const Kern& k : kerns) {
      out.value(static_cast<std::uint16_t>(k.pair >> 32));
      out.value(static_cast<std::uint16_t>(k.pair));
      out.value(font_units(k.advance, face.scale));
    }
  }
  used_rows = std::min(used_rows + 1, atlas_height_);
  out.value(static_cast<std::int32_t>(used_rows));
  const std::size_t width = static_cast<std::size_t>(atlas_width_);
  std::vector<std::uint8_t> rows(atlas_.begin(), atlas_.begin() + static_cast<std::ptrdiff_t>(used_rows * width));
  for (std::size_t i = rows.size(); i-- > width;) rows[i] = static_cast<std::uint8_t>(rows[i] - rows[i - width]);
  out.raw(rows.data(), rows.size());
  return out.bytes();
}

bool Font::load_baked(const std::string& path, std::string* error) {
  loaded_ = false;
  std::string bytes;
  if (!read_whole_file(path, bytes)) {
    if (error) *error = "cannot read baked font " + path;
    return false;
  }
  auto damaged = [&] {
    if (error) *error = "baked font " + path + " is damaged or made by another build";
    return false;
  };
  ByteReader in(bytes);
  std::uint64_t identity = 0;
  std::int32_t width = 0, height = 0;
  if (!in.header(k_magic, k_format) || !in.value(identity) || identity != baker_identity() || !in.value(width) ||
      !in.value(height) || width != atlas_width_ || height != atlas_height_)
    return damaged();
  for (Face& face : faces_) {
    face.file.clear();
    face.info.clear();
    std::uint32_t glyphs = 0, kerns = 0;
    if (!in.value(face.scale) || !in.value(face.ascent) || !in.value(face.line_height) || !in.value(face.line_per_em) ||
        !in.value(glyphs) || glyphs > k_max_entries)
      return damaged();
    face.glyphs.assign(glyphs, Glyph{});
    for (Glyph& g : face.glyphs) {
      GlyphPixels p{};
      std::int16_t advance = 0;
      if (!in.value(g.codepoint) || !in.value(advance) || !in.value(p)) return damaged();
      g.advance = baked_pixels(advance, face.scale);
      if (p.width < 0 || p.height < 0 || p.pen_x < 0 || p.pen_y < 0 || p.pen_x + p.width > atlas_width_ ||
          p.pen_y + p.height > atlas_height_)
        return damaged();
      // As the bake computes them (font.cpp).
      g.x_offset = static_cast<float>(p.x_offset) * k_atlas_to_baked;
      g.y_offset = static_cast<float>(p.y_offset) * k_atlas_to_baked;
      if (p.width > 0 && p.height > 0) {
        g.width = static_cast<float>(p.width) * k_atlas_to_baked;
        g.height = static_cast<float>(p.height) * k_atlas_to_baked;
        g.u0 = static_cast<float>(p.pen_x) / static_cast<float>(atlas_width_);
        g.v0 = static_cast<float>(p.pen_y) / static_cast<float>(atlas_height_);
        g.u1 = static_cast<float>(p.pen_x + p.width) / static_cast<float>(atlas_width_);
        g.v1 = static_cast<float>(p.pen_y + p.height) / static_cast<float>(atlas_height_);
      }
    }
    if (!in.value(kerns) || kerns > k_max_entries) return damaged();
    face.kerns.assign(kerns, Kern{});
    for (Kern& k : face.kerns) {
      std::uint16_t left = 0, right = 0;
      std::int16_t advance = 0;
      if (!in.value(left) || !in.value(right) || !in.value(advance)) return damaged();
      k.advance = baked_pixels(advance, face.scale);
      k.pair = static_cast<std::uint64_t>(left) << 32 | right;
    }
    // The lookups search both tables: out of order would mean a wrong glyph, not a crash, but it
    // is not a file this baker wrote.
    const auto by_codepoint = [](const Glyph& a, const Glyph& b) { return a.codepoint < b.codepoint; };
    const auto by_pair = [](const Kern& a, const Kern& b) { return a.pair < b.pair; };
    if (!std::is_sorted(face.glyphs.begin(), face.glyphs.end(), by_codepoint) ||
        !std::is_sorted(face.kerns.begin(), face.kerns.end(), by_pair) || !(face.line_height > 0.0f))
      return damaged();
  }
  std::int32_t used_rows = 0;
  if (!in.value(used_rows) || used_rows < 0 || used_rows > atlas_height_) return damaged();
  atlas_.assign(static_cast<std::size_t>(atlas_width_) * static_cast<std::size_t>(atlas_height_), 0);
  if (!in.raw(atlas_.data(), static_cast<std::size_t>(used_rows) * static_cast<std::size_t>(atlas_width_)) ||
      !in.at_end())
    return damaged();
  const std::size_t row = static_cast<std::size_t>(atlas_width_);
  const std::size_t stored = static_cast<std::size_t>(used_rows) * row;
  for (std::size_t i = row; i < stored; ++i) atlas_[i] = static_cast<std::uint8_t>(atlas_[i] + atlas_[i - row]);
  loaded_ = true;
  return true;
}

}  // namespace platform::render
