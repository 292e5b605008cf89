// Font baking with stb_truetype (the one translation unit that holds its implementation) and the
// line breaking behind measure() and layout().
#include "platform/render/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/core/content_hash.h"
#include "platform/render/baked_bytes.h"

// The stb headers are third-party code: their warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace platform::render {
namespace {

// What the game and its panels write: ASCII (players' names on the board too), the no-break
// space, and a few symbols (hearts for lives, stars, a multiplication sign, a middle dot, a check
// mark, typographic quotes and dashes, the ellipsis). Nothing writes other letters, and each
// glyph is bytes of every download. The build bakes this list into font.atlas (tools/bake); a
// character added here is baked there too.
std::vector<std::uint32_t> baked_codepoints() {
  std::vector<std::uint32_t> cps;
  for (std::uint32_t c = 32; c < 127; ++c) cps.push_back(c);
  for (std::uint32_t c : {0xA0u, 0xB7u, 0xD7u, 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u,
                          0x2605u, 0x2606u, 0x2665u, 0x2713u, 0x2715u, 0xFFFDu}) {
    cps.push_back(c);
  }
  return cps;
}

// Raised whenever the bake's output changes for the same fonts, so that a file an older baker
// made is baked again instead of being read.
constexpr std::uint32_t k_baker_version = 2;

// The lowest distance the atlas keeps. Nothing is drawn below 0.28 of the field (the soft shadow's
// edge, 71 of 255), and a texel of 28 has neighbours one texel of distance (43) higher at most, so
// no filtered sample that could be drawn ever reads one: the field below is all the same to every
// shader, and a flat floor packs into far fewer bytes than the rest of the slope.
constexpr std::uint8_t k_field_floor = 28;

// The byte vector serves as storage for the stb struct, so it must already be sized to
// sizeof(stbtt_fontinfo), as bake_face does.
stbtt_fontinfo* info_of(std::vector<std::uint8_t>& storage) {
  return reinterpret_cast<stbtt_fontinfo*>(storage.data());
}
const stbtt_fontinfo* info_of(const std::vector<std::uint8_t>& storage) {
  return reinterpret_cast<const stbtt_fontinfo*>(storage.data());
}

}  // namespace

// pos must be inside text. Each call moves it forward by at least one byte, so loops over a string
// end even on malformed input, which yields 0xFFFD. Example: E2 99 A5 gives 2, then 0x99, then
// 0x2665, the heart.
std::uint32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<std::uint8_t>(text[pos]);
  // Gives the six payload bits of a continuation byte, or -1 when the text ends first or the byte
  // is not of the form 10xxxxxx.
  auto cont = [&](std::size_t i) -> int {
    if (pos + i >= text.size()) return -1;
    const auto b = static_cast<std::uint8_t>(text[pos + i]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    pos += 1;
    return b0;
  }
  int n = 0;
  std::uint32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 3;
    cp = b0 & 0x07;
  } else {
    pos += 1;
    return 0xFFFD;
  }
  for (int i = 1; i <= n; ++i) {
    const int c = cont(static_cast<std::size_t>(i));
    if (c < 0) {
      // Skips the lead byte and the continuations accepted so far but not the byte that failed, so
      // in E2 41 the letter A is still read by the next call.
      pos += static_cast<std::size_t>(i);
      return 0xFFFD;
    }
    cp = (cp << 6) | static_cast<std::uint32_t>(c);
  }
  pos += static_cast<std::size_t>(n) + 1;
  return cp;
}

std::uint64_t Font::baker_identity() {
  std::uint64_t h = core::k_fnv1a_start;
  const std::uint32_t fixed[] = {k_baker_version, static_cast<std::uint32_t>(k_bake_size),
                                   static_cast<std::uint32_t>(k_atlas_line), k_sdf_padding, 1024, 1024};
  h = core::fnv1a(h, fixed, sizeof fixed);
  const std::vector<std::uint32_t> cps = baked_codepoints();
  return core::fnv1a(h, cps.data(), cps.size() * sizeof cps[0]);
}

bool Font::load(const std::string& regular_path, const std::string& bold_path, std::string* error) {
  // Cleared first, so that after a failure in either face measure() gives an empty result rather
  // than using half-made data.
  loaded_ = false;
  atlas_.assign(static_cast<std::size_t>(atlas_width_) * atlas_height_, 0);
  // Both faces share one atlas and one pen: the bold glyphs continue where the regular ones
  // stopped. Starting at 1 leaves an empty border at the top and left.
  int pen_x = 1, pen_y = 1, row_height = 0;
  if (!bake_face(faces_[0], regular_path, error, pen_x, pen_y, row_height)) return false;
  if (!bake_face(faces_[1], bold_path, error, pen_x, pen_y, row_height)) return false;
  loaded_ = true;
  return true;
}

bool Font::bake_face(Face& face, const std::string& path, std::string* error, int& pen_x, int& pen_y, int& row_height) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read font " + path;
    return false;
  }
  face.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  face.info.assign(sizeof(stbtt_fontinfo), 0);
  stbtt_fontinfo* info = info_of(face.info);
  if (!stbtt_InitFont(info, face.file.data(), stbtt_GetFontOffsetForIndex(face.file.data(), 0))) {
    if (error) *error = "not a TrueType font: " + path;
    return false;
  }
  face.scale = stbtt_ScaleForPixelHeight(info, k_bake_size);
  const float atlas_scale = stbtt_ScaleForPixelHeight(info, k_atlas_line);
  constexpr float atlas_to_baked = k_bake_size / k_atlas_line;
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(info, &ascent, &descent, &gap);
  face.ascent = static_cast<float>(ascent) * face.scale;
  face.line_height = static_cast<float>(ascent - descent) * face.scale;
  face.line_per_em = static_cast<float>(ascent - descent) * stbtt_ScaleForMappingEmToPixels(info, 1.0f);
  face.glyphs.clear();
  face.kerns.clear();

  for (std::uint32_t cp : baked_codepoints()) {
    const int index = stbtt_FindGlyphIndex(info, static_cast<int>(cp));
    if (index == 0 && cp != 0xFFFD) continue;
    Glyph g;
    g.codepoint = cp;
    g.glyph_index = index;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(info, index, &advance, &lsb);
    g.advance = static_cast<float>(advance) * face.scale;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* sdf =
        stbtt_GetGlyphSDF(info, atlas_scale, index, k_sdf_padding, 128, k_sdf_per_pixel, &w, &h, &xoff, &yoff);
    if (sdf != nullptr) {
      if (pen_x + w + 1 > atlas_width_) {
        pen_x = 1;
        pen_y += row_height + 1;
        row_height = 0;
      }
      if (pen_y + h + 1 > atlas_height_) {
        stbtt_FreeSDF(sdf, nullptr);
        if (error) *error = "font atlas full";
        return false;
      }
      for (int row = 0; row < h; ++row) {
        std::uint8_t* to = &atlas_[static_cast<std::size_t>(pen_y + row) * atlas_width_ + pen_x];
        const unsigned char* from = sdf + static_cast<std::size_t>(row) * w;
        for (int x = 0; x < w; ++x) to[x] = std::max(from[x], k_field_floor);
      }
      stbtt_FreeSDF(sdf, nullptr);
      g.x_offset = static_cast<float>(xoff) * atlas_to_baked;
      g.y_offset = static_cast<float>(yoff) * atlas_to_baked;
      g.width = static_cast<float>(w) * atlas_to_baked;
      g.height = static_cast<float>(h) * atlas_to_baked;
      g.u0 = static_cast<float>(pen_x) / atlas_width_;
      g.v0 = static_cast<float>(pen_y) / atlas_height_;
      g.u1 = static_cast<float>(pen_x + w) / atlas_width_;
      g.v1 = static_cast<float>(pen_y + h) / atlas_height_;
      pen_x += w + 1;
      row_height = std::max(row_height, h);
    }
    face.glyphs.push_back(g);
  }
  std::sort(face.glyphs.begin(), face.glyphs.end(),
            [](const Glyph& a, const Glyph& b) { return a.codepoint < b.codepoint; });
  return true;
}

const Font::Glyph* Font::find_glyph(const Face& face, std::uint32_t codepoint) const {
  auto it = std::lower_bound(face.glyphs.begin(), face.glyphs.end(), codepoint,
                             [](const Glyph& g, std::uint32_t cp) { return g.codepoint < cp; });
  if (it != face.glyphs.end() && it->codepoint == codepoint) return &*it;
  // Line breaks have no image and must not show as the replacement mark; callers have to accept
  // null.
  if (codepoint == '\n' || codepoint == '\r') return nullptr;
  // Characters outside the atlas show as the replacement mark rather than vanishing.
  return codepoint == 0xFFFD ? nullptr : find_glyph(face, 0xFFFD);
}

float Font::kerning(const Face& face, const Glyph* a, const Glyph* b) const {
  if (a == nullptr || b == nullptr) return 0.0f;
  // A face without font bytes uses its own kern table, which must be sorted by pair and whose
  // advances are already in baked pixels. Otherwise stb is asked, and its font units are scaled
  // here.
  if (face.file.empty()) {
    // The left character fills the high 32 bits, so A then V is a different key from V then A.
    const std::uint64_t pair = static_cast<std::uint64_t>(a->codepoint) << 32 | b->codepoint;
    auto it = std::lower_bound(face.kerns.begin(), face.kerns.end(), pair,
                               [](const Kern& k, std::uint64_t p) { return k.pair < p; });
    return it != face.kerns.end() && it->pair == pair ? it->advance : 0.0f;
  }
  return static_cast<float>(stbtt_GetGlyphKernAdvance(info_of(face.info), a->glyph_index, b->glyph_index)) * face.scale;
}

// Finds one line starting at begin: its text ends at line.end and the following line starts at
// line.next. Widths are in baked pixels, and a wrap_px of 0 breaks only at newlines.
Font::Line Font::next_line(const Face& face, std::string_view text, std::size_t begin, float wrap_px) const {
  Line line;
  line.begin = begin;
  float width = 0.0f;
  std::size_t last_space = std::string_view::npos;
  float width_at_space = 0.0f;
  const Glyph* previous = nullptr;
  std::size_t i = begin;
  while (i < text.size()) {
    const std::size_t at = i;
    const std::uint32_t cp = decode_utf8(text, i);
    if (cp == '\n') {
      line.end = at;
      line.next = i;
      line.width = width;
      return line;
    }
    const Glyph* g = find_glyph(face, cp);
    // A character without a glyph, such as a carriage return, adds no width and leaves previous
    // alone, so kerning applies across it.
    if (g == nullptr) continue;
    const float advanced = width + kerning(face, previous, g) + g->advance;
    // Spaces never cause a break, so they may hang past the edge, and at > begin keeps at least
    // one character on the line so that callers always advance. With 10-pixel characters and a
    // wrap of 50, "abc defg" overflows at e and breaks at the space, with width 30.
    if (wrap_px > 0.0f && cp != ' ' && advanced > wrap_px && at > begin) {
      if (last_space != std::string_view::npos) {
        line.end = last_space;
        line.next = last_space + 1;
        line.width = width_at_space;
      } else {
        // A word longer than the box breaks where it overflows.
        line.end = at;
        line.next = at;
        line.width = width;
      }
      return line;
    }
    if (cp == ' ') {
      last_space = at;
      // The width before the space, so the space a line breaks at does not count toward its width.
      width_at_space = width;
    }
    width = advanced;
    previous = g;
  }
  line.end = text.size();
  line.next = text.size();
  line.width = width;
  return line;
}

TextSize Font::measure(std::string_view text, float size, bool bold, float wrap_width) const {
  TextSize result;
  if (!loaded_) return result;
  const Face& face = faces_[bold ? 1 : 0];
  // size is a line height, so k turns baked pixels into the caller's units and the wrap width is
  // divided by it. With a line height of 48 and size 24, k is 0.5 and a wrap of 100 becomes 200
  // pixels.
  const float k = size / face.line_height;
  const float wrap_px = wrap_width > 0.0f ? wrap_width / k : 0.0f;
  std::size_t pos = 0;
  // Empty text has no lines and no height, and a newline at the very end adds no further line,
  // though one between two others does: "a\n\nb" counts three.
  while (pos < text.size()) {
    const Line line = next_line(face, text, pos, wrap_px);
    result.width = std::max(result.width, line.width * k);
    ++result.lines;
    pos = line.next;
  }
  result.height = static_cast<float>(result.lines) * size;
  return result;
}

}  // namespace platform::render
