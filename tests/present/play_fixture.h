// What the window tests share: a play session run in this process (options for a fixture scene,
// scripts written to a temporary folder, the output kept), PNG reading, and the checks every
// screenshot of the game must pass.
#pragma once

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/glm.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/desktop/play_host.h"
#include "platform/render/draw_list.h"
#include "test_hooks.h"

namespace present_test {

namespace fs = std::filesystem;
namespace render = platform::render;
using platform::app::desktop::PlayOptions;

inline const std::string k_fixtures = TAPDRIFT_TESTS_DIR "/present/fixtures/";

struct Png {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  bool load(const std::string& path) {
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &n, 3);
    if (data == nullptr) return false;
    rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(data);
    return true;
  }
  glm::ivec3 at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  // Pixels of the canvas rect (reference units of a 720 x 1280 canvas) that pass `test`.
  template <class Test>
  int count_in(float x, float y, float w, float h, Test&& test) const {
    const float s = static_cast<float>(width) / 720.0f;
    int n = 0;
    for (int py = static_cast<int>(y * s); py < static_cast<int>((y + h) * s) && py < height; ++py)
      for (int px = static_cast<int>(x * s); px < static_cast<int>((x + w) * s) && px < width; ++px)
        n += test(at(px, py));
    return n;
  }
};

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)";
    folder_ = fs::temp_directory_path() / ("tapdrift_play_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

  PlayOptions options(const std::string& scene) const {
    PlayOptions o;
    o.scene_file = k_fixtures + scene;
    o.sound = false;
    o.max_fps = 0;
    return o;
  }

  std::string file(const std::string& name) const { return (folder_ / name).string(); }

  std::string write_script(const std::string& name, const std::string& text) const {
    std::ofstream(file(name)) << text;
    return file(name);
  }

  int play(const PlayOptions& o) {
    std::ostringstream out, err;
    const int status = platform::app::desktop::run_play(o, out, err);
    out_ = out.str();
    err_ = err.str();
    return status;
  }

  // Copies a screenshot where TAPDRIFT_SCREENSHOT_DIR says, for looking at.
  void keep(const std::string& path, const std::string& name) const {
    if (const char* dir = std::getenv("TAPDRIFT_SCREENSHOT_DIR")) {
      std::error_code ec;
      fs::copy_file(path, fs::path(dir) / (name + ".png"), fs::copy_options::overwrite_existing, ec);
    }
  }

  fs::path folder_;
  std::string out_, err_;
};

inline int colour_distance(glm::ivec3 a, glm::ivec3 b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

inline glm::ivec3 to_pixel(glm::vec4 c) { return glm::ivec3(glm::clamp(glm::vec3(c), 0.0f, 1.0f) * 255.0f); }
// What every screenshot of the game must show, checked against the scene walk's record of the
// same moment: many colours; the ball (when `ball` is asked for) standing out from the track
// where the camera puts it, on a track that is not sky; and ink in every text that should be
// seen (opaque enough, on screen, not under a later opaque element).
inline void check_frame(const Png& png, const Capture& c, bool ball, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(c.taken);
  ASSERT_EQ(png.width, c.width);
  ASSERT_EQ(png.height, c.height);
  std::set<int> colours;
  for (int y = 0; y < png.height; y += 3)
    for (int x = 0; x < png.width; x += 3) {
      const glm::ivec3 p = png.at(x, y);
      colours.insert(p.r << 16 | p.g << 8 | p.b);
    }
  EXPECT_GT(colours.size(), 100u) << "a blank or nearly single-coloured frame";

  const render::DrawList& list = c.list;
  if (ball) {
    ASSERT_TRUE(c.has_player);
    const float aspect = static_cast<float>(png.width) / static_cast<float>(png.height);
    const glm::mat4 vp = render::projection_matrix(list.camera, aspect) * render::view_matrix(list.camera);
    auto project = [&](glm::vec3 p) {
      const glm::vec4 q = vp * glm::vec4(p, 1);
      return glm::ivec2(static_cast<int>((q.x / q.w * 0.5f + 0.5f) * png.width),
                        static_cast<int>((0.5f - q.y / q.w * 0.5f) * png.height));
    };
    const glm::vec3 at = c.player_position;
    const float r = c.player_size * 0.5f;
    const glm::ivec2 centre = project(at);
    ASSERT_TRUE(centre.x >= 0 && centre.y >= 0 && centre.x < png.width && centre.y < png.height)
        << "the ball is off screen at " << centre.x << "," << centre.y;
    // The ground just beside and just ahead of the ball.
    const glm::ivec2 left = project(at + glm::vec3(-3 * r, -r, 0)), right = project(at + glm::vec3(3 * r, -r, 0));
    const glm::ivec2 ahead = project(at + glm::vec3(0, -r, 6 * r));
    const glm::ivec3 ball_colour = png.at(centre.x, centre.y);
    const int differs = std::max(colour_distance(ball_colour, png.at(left.x, left.y)),
                                 colour_distance(ball_colour, png.at(right.x, right.y)));
    EXPECT_GT(differs, 60) << "the ball does not stand out at " << centre.x << "," << centre.y;
    const float row = static_cast<float>(ahead.y) / static_cast<float>(png.height);
    const glm::ivec3 sky = to_pixel(glm::mix(list.lighting.sky_top, list.lighting.sky_bottom, row));
    EXPECT_GT(colour_distance(png.at(ahead.x, ahead.y), sky), 60)
        << "no track under the ball at " << ahead.x << "," << ahead.y;
  }

  const float scale = render::canvas_metrics(list.canvas, png.width, png.height).scale;
  int checked = 0;
  for (std::size_t i = 0; i < list.ui.size(); ++i) {
    const render::UiItem& t = list.ui[i];
    const std::string text(list.text_of(t.text_offset, t.text_length));
    if (t.kind != render::UiItem::Kind::text || t.color.a < 0.9f || text.find_first_not_of(' ') == std::string::npos)
      continue;
    const int x0 = static_cast<int>(t.rect.x * scale), y0 = static_cast<int>(t.rect.y * scale);
    const int x1 = static_cast<int>((t.rect.x + t.rect.width) * scale),
              y1 = static_cast<int>((t.rect.y + t.rect.height) * scale);
    if (x0 < 0 || y0 < 0 || x1 > png.width || y1 > png.height || x1 - x0 < 4 || y1 - y0 < 4) continue;
    const float cx = t.rect.x + t.rect.width / 2, cy = t.rect.y + t.rect.height / 2;
    // What lies over the text after it: an opaque element hides it (not checked), a see-through
    // one (a dimming overlay) tints the ink.
    bool covered = false;
    glm::vec3 seen = glm::vec3(t.color);
    for (std::size_t j = i + 1; j < list.ui.size() && !covered; ++j) {
      const render::UiItem& over = list.ui[j];
      if (over.kind != render::UiItem::Kind::rect || !over.rect.contains(cx, cy)) continue;
      covered = over.color.a > 0.9f;
      seen = glm::mix(seen, glm::vec3(over.color), over.color.a);
    }
    if (covered) continue;
    const glm::ivec3 ink = to_pixel(glm::vec4(seen, 1.0f));
    int on = 0, off = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const int d = colour_distance(png.at(x, y), ink);
        on += d < 60;
        off += d > 150;
      }
    EXPECT_GE(on, 12) << "no ink of the text \"" << text << "\"";
    EXPECT_GE(off, 12) << "the text \"" << text << "\" has nothing to stand out from";
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no text to be seen";
}

}  // namespace present_test
