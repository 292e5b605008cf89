// The UI and 3D-text font: DejaVu Sans (regular and bold) baked into one signed-distance atlas with
// stb_truetype (by the build, into a file a launch reads back; or at start-up from the fonts), plus the text layout
// (line breaking, measuring, glyph placement) that both the renderer and the UI layout use. No GL here: the renderer
// uploads the atlas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::render {

inline constexpr const char* k_font_regular_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* k_font_bold_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// One glyph placed by the layout: a quad in layout units (origin at the top-left of the text block,
// y down) and its texture coordinates in the atlas (0..1).
struct GlyphQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

struct TextSize {
  float width = 0.0f;
  float height = 0.0f;
  int lines = 0;
};

class Font {
 public:
  // Pixel height the layout measures glyphs at (advances, kerning, line heights: "baked pixels").
  static constexpr float k_bake_size = 48.0f;
  // Pixel height of a line in the atlas: the distance field keeps edges sharp far above it (the
  // title on a 3x phone, six times as tall, keeps its corners), and a smaller atlas is a smaller
  // download. The glyph boxes are given in baked pixels all the same.
  static constexpr float k_atlas_line = 24.0f;
  // Atlas pixels of distance the field spans on each side of an edge (6 baked pixels).
  static constexpr int k_sdf_padding = 3;

  // Reads both font files and bakes the atlas. Returns false (and fills error) when a file is
  // missing or unreadable or the atlas is too small; the font is then unusable.
  bool load(const std::string& regular_path = k_font_regular_path, const std::string& bold_path = k_font_bold_path,
            std::string* error = nullptr);
  bool loaded() const { return loaded_; }

  // The atlas and every metric the layout needs, kerning included, as the bytes of one file: what
  // the build bakes (tools/bake) so that a launch reads it instead of baking. Empty unless the font
  // was loaded from its font files.
  std::string baked() const;
  // Loads a file baked() wrote; the font then lays out and draws exactly as one loaded from the
  // fonts it was baked from. Returns false (and fills error) when the file is missing, damaged or
  // made by a baker other than this build's; the font is then unusable.
  bool load_baked(const std::string& path, std::string* error = nullptr);

  // A line's height (the size measure() and layout() take) per em of the face: a text set in a
  // font size of N units (an em of N) has lines of N * line_height_per_em() units.
  float line_height_per_em(bool bold) const { return faces_[bold ? 1 : 0].line_per_em; }

  // Size of a text block with lines of size units each (size is the line height); a wrap width
  // of 0 or less breaks lines only at '\n'.
  TextSize measure(std::string_view text, float size, bool bold, float wrap_width = 0.0f) const;

  // Calls sink(const GlyphQuad&) for each visible glyph of the text laid out in a box of the given
  // width, each line aligned by align_x (0 left, 0.5 centre, 1 right). Allocates nothing.
  template <class Sink>
  void layout(std::string_view text, float size, bool bold, float wrap_width, float box_width, float align_x,
              Sink&& sink) const;

  // The R8 signed-distance atlas: 128 on a glyph edge, higher inside.
  int atlas_width() const { return atlas_width_; }
  int atlas_height() const { return atlas_height_; }
  const std::vector<std::uint8_t>& atlas() const { return atlas_; }

  // The distance-field value change per atlas pixel.
  static constexpr float k_sdf_per_pixel = 128.0f / k_sdf_padding;

 private:
  struct Glyph {
    std::uint32_t codepoint = 0;
    float advance = 0.0f;                                                 // baked pixels
    float x_offset = 0.0f, y_offset = 0.0f, width = 0.0f, height = 0.0f;  // bitmap box, baked pixels
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    int glyph_index = 0;
  };
  struct Kern {
    std::uint64_t pair = 0;  // left code point << 32 | right code point
    float advance = 0.0f;    // baked pixels
  };
  struct Face {
    std::vector<std::uint8_t> file;  // empty when the face came from a baked file
    std::vector<std::uint8_t> info;  // stbtt_fontinfo storage, kept opaque here
    float scale = 0.0f;
    float ascent = 0.0f;  // baked pixels
    float line_height = 0.0f;
    float line_per_em = 1.0f;
    std::vector<Glyph> glyphs;  // sorted by codepoint
    std::vector<Kern> kerns;    // a baked face's kerning, sorted by pair
  };
  struct Line {
    std::size_t begin = 0, end = 0, next = 0;
    float width = 0.0f;  // baked pixels
  };

  const Glyph* find_glyph(const Face& face, std::uint32_t codepoint) const;
  float kerning(const Face& face, const Glyph* a, const Glyph* b) const;
  Line next_line(const Face& face, std::string_view text, std::size_t begin, float wrap_px) const;
  // What a baked file must have been made with: the baker's version, sizes and character list.
  static std::uint64_t baker_identity();
  bool bake_face(Face& face, const std::string& path, std::string* error, int& pen_x, int& pen_y, int& row_height);

  Face faces_[2];
  std::vector<std::uint8_t> atlas_;
  int atlas_width_ = 1024;
  int atlas_height_ = 1024;
  bool loaded_ = false;
};

// Decodes one UTF-8 code point at text[pos] and advances pos (invalid bytes read as U+FFFD).
std::uint32_t decode_utf8(std::string_view text, std::size_t& pos);

template <class Sink>
void Font::layout(std::string_view text, float size, bool bold, float wrap_width, float box_width, float align_x,
                  Sink&& sink) const {
  if (!loaded_) return;
  const Face& face = faces_[bold ? 1 : 0];
  const float k = size / face.line_height;
  const float wrap_px = wrap_width > 0.0f ? wrap_width / k : 0.0f;
  float line_top = 0.0f;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Line line = next_line(face, text, pos, wrap_px);
    float pen = (box_width - line.width * k) * align_x / k;
    const Glyph* previous = nullptr;
    for (std::size_t i = line.begin; i < line.end;) {
      const Glyph* g = find_glyph(face, decode_utf8(text, i));
      if (g == nullptr) continue;
      pen += kerning(face, previous, g);
      if (g->width > 0.0f) {
        const float x0 = pen + g->x_offset;
        const float y0 = face.ascent + g->y_offset;
        sink(GlyphQuad{x0 * k, line_top + y0 * k, (x0 + g->width) * k, line_top + (y0 + g->height) * k, g->u0, g->v0,
                       g->u1, g->v1});
      }
      pen += g->advance;
      previous = g;
    }
    line_top += size;
    pos = line.next;
  }
}

}  // namespace platform::render
