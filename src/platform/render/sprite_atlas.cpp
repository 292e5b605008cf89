// Sprite recipes rasterised through signed distances (one distance per pixel gives an anti-aliased
// edge of about one pixel) and packed row by row into the atlas.
#include "platform/render/sprite_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "platform/render/mip_chain.h"

namespace platform::render {
namespace {

using nlohmann::json;
// Turns JSON recipes into small RGBA images and packs them into one square atlas. A recipe's
// shapes are parsed and checked first, then painted in list order from their signed distances, in
// premultiplied colour. The atlas then reserves a box on the current row, copies the pixels in and
// records the sprite, whose index is its id. Pixels and their two halved levels are made on first
// use, and placing a sprite marks the levels as stale. Failures come back as false or -1, with a
// reason when the caller passes an error string.
constexpr float k_pi = 3.14159265358979f;

// Accepts "#rrggbb" or "#rrggbbaa"; six digits leave alpha at 255. "#FF8000" gives 255, 128, 0,
// 255, so about (1, 0.5, 0, 1).
bool parse_color(const json& j, glm::vec4& out) {
  if (!j.is_string()) return false;
  const std::string s = j.get<std::string>();
  if (s.size() != 7 && s.size() != 9) return false;
  if (s[0] != '#') return false;
  unsigned v[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
    v[i] = static_cast<unsigned>(std::stoul(s.substr(1 + i * 2, 2), nullptr, 16));
  }
  out = glm::vec4(v[0], v[1], v[2], v[3]) / 255.0f;
  return true;
}

// Throws a json exception on a short array or a non-number; callers must run it inside a try
// block, as parse_shape does.
glm::vec2 vec2_of(const json& j) { return {j.at(0).get<float>(), j.at(1).get<float>()}; }

// Unsigned distance to the nearest point of the segment. From (0, 0) to (10, 0), the point (13, 4)
// projects to 1.3, is clamped to the end and gives 5. A zero-length segment counts as a point.
float sd_segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
  const glm::vec2 pa = p - a, ba = b - a;
  const float len2 = glm::dot(ba, ba);
  const float h = len2 > 0.0f ? glm::clamp(glm::dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
  return glm::length(pa - ba * h);
}

// Signed distance to a polygon (negative inside; even-odd rule).
float sd_polygon(glm::vec2 p, const std::vector<glm::vec2>& v) {
  // Distances stay squared until the single root at the end. v must not be empty, which
  // parse_shape ensures by asking for three points.
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1.0f;
  // j trails i and starts at the last point, so the closing edge is covered too.
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const glm::vec2 e = v[j] - v[i];
    const glm::vec2 w = p - v[i];
    const glm::vec2 b = w - e * glm::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    // Flips the sign when the edge crosses the horizontal line through p on one chosen side. One
    // end is tested with >= and the other with <, so a corner shared by two edges is not counted
    // twice.
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

float sd_round_rect(glm::vec2 p, glm::vec2 centre, glm::vec2 half, float r) {
  // Caps the radius at the shorter half side, so an oversized one gives a pill: a 40 x 20 box with
  // radius 50 uses 10.
  r = std::min(r, std::min(half.x, half.y));
  const glm::vec2 q = glm::abs(p - centre) - half + glm::vec2(r);
  return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// One drawing step of a recipe, in sprite pixels with y growing downwards and angles in degrees
// from +x towards +y. radius is also the corner radius of a rect, and width is the full thickness
// of a ring, line or arc.
struct Shape {
  std::string type;
  glm::vec2 center{0.0f}, radii{0.0f};
  float radius = 0.0f, width = 0.0f, stroke = 0.0f;
  float from = 0.0f, to = 360.0f;
  glm::vec4 rect{0.0f};
  std::vector<glm::vec2> points;
  glm::vec4 color{1.0f}, color_bottom{1.0f};
  bool gradient = false, erase = false;
  float top = 0.0f, bottom = 1.0f;  // bounds of the gradient

  // Negative inside, positive outside, about one unit per pixel, which the coverage step in
  // rasterize_sprite relies on.
  float distance(glm::vec2 p) const {
    float d = 0.0f;
    if (type == "circle") {
      d = glm::length(p - center) - radius;
    } else if (type == "ring") {
      // Radius 10 and width 4 cover distances 8 to 12 from the centre; a point at 13 gives 1.
      d = std::abs(glm::length(p - center) - radius) - width * 0.5f;
    } else if (type == "ellipse") {
      // Scaled circle distance: exact on the axes, close enough elsewhere for gentle ellipses.
      const glm::vec2 q = (p - center) / radii;
      d = (glm::length(q) - 1.0f) * std::min(radii.x, radii.y);
    } else if (type == "rect") {
      const glm::vec2 half(rect.z * 0.5f, rect.w * 0.5f);
      d = sd_round_rect(p, glm::vec2(rect.x, rect.y) + half, half, radius);
    } else if (type == "polygon") {
      d = sd_polygon(p, points);
    } else if (type == "line") {
      // Starts far away so the first segment wins. Taking half the width off the nearest distance
      // rounds the caps and joints.
      d = 1e9f;
      for (std::size_t i = 0; i + 1 < points.size(); ++i) d = std::min(d, sd_segment(p, points[i], points[i + 1]));
      d -= width * 0.5f;
    } else if (type == "arc") {
      const glm::vec2 q = p - center;
      float a = std::atan2(q.y, q.x) * 180.0f / k_pi;
      // atan2 gives -180 to 180, so an angle below from is raised by whole turns: with from 200
      // and to 340, -90 becomes 270 and lies on the arc.
      if (a < from) a += 360.0f * std::ceil((from - a) / 360.0f);
      if (a <= to) {
        d = std::abs(glm::length(q) - radius) - width * 0.5f;
      } else {
        const glm::vec2 e0 =
            center + radius * glm::vec2(std::cos(from * k_pi / 180.0f), std::sin(from * k_pi / 180.0f));
        const glm::vec2 e1 = center + radius * glm::vec2(std::cos(to * k_pi / 180.0f), std::sin(to * k_pi / 180.0f));
        // Beyond the sweep the nearer end point counts, which gives the arc round caps.
        d = std::min(glm::length(p - e0), glm::length(p - e1)) - width * 0.5f;
      }
    }
    // Keeps a band of the stroke's thickness just inside the edge, so the outline does not grow.
    // With stroke 4, a depth of 2 gives -2 (inside) and a depth of 10 gives 6 (outside).
    if (stroke > 0.0f) d = std::abs(d + stroke * 0.5f) - stroke * 0.5f;
    return d;
  }
};

// On failure s may be partly filled and must be dropped. The checks after parsing protect
// distance(), which does not test its input.
bool parse_shape(const json& j, Shape& s, std::string* error) {
  try {
    s.type = j.at("type").get<std::string>();
    if (j.contains("center")) s.center = vec2_of(j["center"]);
    if (j.contains("radii")) s.radii = vec2_of(j["radii"]);
    s.radius = j.value("radius", 0.0f);
    s.width = j.value("width", 0.0f);
    s.stroke = j.value("stroke", 0.0f);
    s.from = j.value("from", 0.0f);
    s.to = j.value("to", 360.0f);
    if (j.contains("rect")) {
      const json& r = j["rect"];
      s.rect = {r.at(0).get<float>(), r.at(1).get<float>(), r.at(2).get<float>(), r.at(3).get<float>()};
    }
    if (j.contains("points")) {
      for (const json& p : j["points"]) s.points.push_back(vec2_of(p));
    }
    s.erase = j.value("mode", std::string("over")) == "erase";
    // A gradient wins over a plain colour; its first entry is the top, its second the bottom.
    if (j.contains("gradient")) {
      s.gradient = true;
      if (!parse_color(j["gradient"].at(0), s.color) || !parse_color(j["gradient"].at(1), s.color_bottom)) {
        if (error) *error = "bad gradient colour";
        return false;
      }
    } else if (j.contains("color") && !parse_color(j["color"], s.color)) {
      if (error) *error = "bad colour " + j["color"].dump();
      return false;
    }
  } catch (const json::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  static const char* const k_types[] = {"circle", "ring", "ellipse", "rect", "polygon", "line", "arc"};
  if (std::none_of(std::begin(k_types), std::end(k_types), [&](const char* t) { return s.type == t; })) {
    if (error) *error = "unknown shape type " + s.type;
    return false;
  }
  if ((s.type == "polygon" && s.points.size() < 3) || (s.type == "line" && s.points.size() < 2)) {
    if (error) *error = s.type + " needs more points";
    return false;
  }
  // distance() divides by the radii.
  if (s.type == "ellipse" && (s.radii.x <= 0.0f || s.radii.y <= 0.0f)) {
    if (error) *error = "ellipse needs positive radii";
    return false;
  }
  // Gradient bounds: the vertical extent the shape can cover.
  switch (s.type[0]) {
    // The first letter is enough to tell the types apart here, except for rect and ring.
    case 'r':
      if (s.type == "rect") {
        s.top = s.rect.y;
        s.bottom = s.rect.y + s.rect.w;
      } else {
        s.top = s.center.y - s.radius - s.width;
        s.bottom = s.center.y + s.radius + s.width;
      }
      break;
    case 'p':
    case 'l': {
      s.top = 1e9f;
      s.bottom = -1e9f;
      for (const glm::vec2& p : s.points) {
        s.top = std::min(s.top, p.y);
        s.bottom = std::max(s.bottom, p.y);
      }
      break;
    }
    case 'e':
      s.top = s.center.y - s.radii.y;
      s.bottom = s.center.y + s.radii.y;
      break;
    default:
      s.top = s.center.y - s.radius;
      s.bottom = s.center.y + s.radius;
  }
  // A level line has no height, and rasterize_sprite divides by bottom - top. Points at y = 8 get
  // the bounds 8 to 9.
  if (s.bottom <= s.top) s.bottom = s.top + 1.0f;
  return true;
}

}  // namespace

// Drawing starts after the whole recipe has parsed, but image and info may already be partly
// written when it returns false.
bool rasterize_sprite(const json& recipe, SpriteImage& image, SpriteInfo& info, std::string* error) {
  std::vector<Shape> shapes;
  try {
    info.name = recipe.at("name").get<std::string>();
    image.width = recipe.at("size").at(0).get<int>();
    image.height = recipe.at("size").at(1).get<int>();
    if (recipe.contains("slice")) {
      const json& s = recipe["slice"];
      // A single number sets the four borders alike; an array gives left, top, right, bottom.
      if (s.is_number()) {
        info.slice_left = info.slice_top = info.slice_right = info.slice_bottom = s.get<float>();
      } else {
        info.slice_left = s.at(0).get<float>();
        info.slice_top = s.at(1).get<float>();
        info.slice_right = s.at(2).get<float>();
        info.slice_bottom = s.at(3).get<float>();
      }
    }
    for (const json& j : recipe.at("shapes")) {
      Shape& s = shapes.emplace_back();
      if (!parse_shape(j, s, error)) {
        if (error) *error = info.name + ": " + *error;
        return false;
      }
    }
  } catch (const json::exception& e) {
    if (error) *error = std::string("sprite recipe: ") + e.what();
    return false;
  }
  // Must come before the buffer is sized, since a negative size would turn into a huge unsigned
  // one.
  if (image.width <= 0 || image.height <= 0 || image.width > 512 || image.height > 512) {
    if (error) *error = info.name + ": size must be 1 to 512 pixels";
    return false;
  }
  info.width = image.width;
  info.height = image.height;
  std::vector<glm::vec4> pixels(static_cast<std::size_t>(image.width) * image.height, glm::vec4(0.0f));
  for (const Shape& s : shapes) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        // Distance is taken at the pixel's centre: -0.5 or less covers it fully, 0 covers half,
        // 0.5 or more nothing.
        const float coverage = glm::clamp(0.5f - s.distance(p), 0.0f, 1.0f);
        if (coverage <= 0.0f) continue;
        glm::vec4& dst = pixels[static_cast<std::size_t>(y) * image.width + x];
        if (s.erase) {
          // Scales alpha along with colour, so the pixel stays premultiplied while it fades to
          // transparent.
          dst *= 1.0f - coverage;
          continue;
        }
        glm::vec4 c = s.color;
        if (s.gradient)
          c = glm::mix(s.color, s.color_bottom, glm::clamp((p.y - s.top) / (s.bottom - s.top), 0.0f, 1.0f));
        const float a = c.a * coverage;
        // Premultiplied "over": half-covered white on opaque black gives grey 0.5 with alpha still
        // 0.5 + 0.5 = 1.
        dst = glm::vec4(glm::vec3(c) * a, a) + dst * (1.0f - a);
      }
    }
  }
  image.rgba.resize(pixels.size() * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    for (int c = 0; c < 4; ++c) {
      image.rgba[i * 4 + static_cast<std::size_t>(c)] =
          static_cast<std::uint8_t>(std::lround(glm::clamp(pixels[i][c], 0.0f, 1.0f) * 255.0f));
    }
  }
  return true;
}

// Makes "white" sprite 0, so a recipe with that name is refused as a duplicate.
SpriteAtlas::SpriteAtlas() {
  // The white block takes the first box; pixels() paints it when it makes the pixels.
  SpriteInfo info;
  info.name = "white";
  int x = 0, y = 0;
  reserve(k_white_size, k_white_size, info, x, y, nullptr);
  // Plain fills sample the centre of the block, away from the filtered border.
  info.u0 = info.u1 = (info.u0 + info.u1) * 0.5f;
  info.v0 = info.v1 = (info.v0 + info.v1) * 0.5f;
  sprites_.push_back(info);
}

// Allocates on first use, even from const callers. The white block is painted at (k_gap, k_gap),
// so it must hold the first reservation.
std::vector<std::uint8_t>& SpriteAtlas::pixels() const {
  if (atlas_.empty()) {
    atlas_.assign(static_cast<std::size_t>(k_size) * k_size * 4, 0);
    for (int row = 0; row < k_white_size; ++row) {
      std::memset(&atlas_[(static_cast<std::size_t>(k_gap + row) * k_size + k_gap) * 4], 255, k_white_size * 4);
    }
  }
  return atlas_;
}

// Level 1 is half the atlas size and level 2 a quarter; other values of n are clamped to these.
// Level 2 is built from level 1, so the order matters.
const std::vector<std::uint8_t>& SpriteAtlas::level(int n) const {
  if (!levels_current_) {
    levels_[0] = halve_rgba(pixels(), k_size, k_size);
    levels_[1] = halve_rgba(levels_[0], k_size / 2, k_size / 2);
    levels_current_ = true;
  }
  return levels_[std::clamp(n, 1, 2) - 1];
}

// Claims a box without touching pixels. Rows fill left to right, and a row is as tall as its
// tallest sprite. Boxes are not given back.
bool SpriteAtlas::reserve(int width, int height, SpriteInfo& info, int& x, int& y, std::string* error) {
  // Wraps when the box and its gap would pass the right edge. The gap keeps neighbours from
  // bleeding in when the atlas is filtered.
  if (pen_x_ + width + k_gap > k_size) {
    pen_x_ = k_gap;
    pen_y_ += row_height_ + k_gap;
    row_height_ = 0;
  }
  if (pen_y_ + height + k_gap > k_size) {
    if (error) *error = "sprite atlas full at " + info.name;
    return false;
  }
  x = pen_x_;
  y = pen_y_;
  info.u0 = static_cast<float>(x) / k_size;
  info.v0 = static_cast<float>(y) / k_size;
  info.u1 = static_cast<float>(x + width) / k_size;
  info.v1 = static_cast<float>(y + height) / k_size;
  pen_x_ += width + k_gap;
  row_height_ = std::max(row_height_, height);
  return true;
}

bool SpriteAtlas::place(const SpriteImage& image, SpriteInfo& info, std::string* error) {
  int x = 0, y = 0;
  if (!reserve(image.width, image.height, info, x, y, error)) return false;
  std::vector<std::uint8_t>& atlas = pixels();
  for (int row = 0; row < image.height; ++row) {
    // Copies row by row, because an atlas row is longer than a sprite row.
    std::memcpy(&atlas[(static_cast<std::size_t>(y + row) * k_size + x) * 4],
                &image.rgba[static_cast<std::size_t>(row) * image.width * 4],
                static_cast<std::size_t>(image.width) * 4);
  }
  dirty_ = true;
  // Makes the next level() call rebuild the halved copies, which lack the new sprite.
  levels_current_ = false;
  return true;
}

int SpriteAtlas::add(const json& recipe, std::string* error) {
  SpriteImage image;
  SpriteInfo info;
  if (!rasterize_sprite(recipe, image, info, error)) return -1;
  // Checked before place(), so a duplicate takes up no atlas space.
  if (find(info.name) >= 0) {
    if (error) *error = "duplicate sprite " + info.name;
    return -1;
  }
  if (!place(image, info, error)) return -1;
  sprites_.push_back(std::move(info));
  return count() - 1;
}

// A bad file does not stop the rest from loading; the result is then false, and error keeps the
// first failure.
bool SpriteAtlas::load_directory(const std::string& folder, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  if (ec) {
    if (error) *error = "cannot read sprite folder " + folder;
    return false;
  }
  // Directory order is unspecified; sorting keeps ids and packing the same from run to run.
  std::sort(files.begin(), files.end());
  bool ok = true;
  for (const fs::path& file : files) {
    std::ifstream in(file);
    // Parses without exceptions, so bad text yields a discarded value, as does a file that cannot
    // be opened.
    json recipe = json::parse(in, nullptr, false);
    std::string why;
    if (recipe.is_discarded()) {
      why = "not JSON";
    } else if (add(recipe, &why) >= 0) {
      continue;
    }
    if (ok && error) *error = file.filename().string() + ": " + why;
    ok = false;
  }
  return ok;
}

// Linear search by exact name, -1 when absent; the index found is the id that add() returned.
int SpriteAtlas::find(std::string_view name) const {
  for (std::size_t i = 0; i < sprites_.size(); ++i) {
    if (sprites_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace platform::render
