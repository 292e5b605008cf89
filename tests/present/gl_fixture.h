// A window with a GL ES 3 context, the font, the sprites and a renderer, shared by the tests of one
// suite; plus helpers that render a draw list and read the pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/desktop/desktop_window.h"
#include "platform/render/draw_list.h"
#include "platform/render/font.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/screenshot.h"
#include "platform/render/sprite_atlas.h"

namespace present_test {

struct Pixel {
  int r = 0, g = 0, b = 0;
};

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  Pixel at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

class GlTest : public ::testing::Test {
 protected:
  struct Shared {
    platform::app::desktop::DesktopWindow window;
    platform::render::Font font;
    platform::render::SpriteAtlas sprites;
    platform::render::Renderer renderer;
    std::string error;
    bool ready = false;
  };

  static void SetUpTestSuite() {
    shared_ = new Shared;
    platform::app::desktop::WindowOptions options;
    options.max_fps = 0;
    if (!shared_->window.open(options, &shared_->error)) return;
    if (!shared_->font.load(platform::render::k_font_regular_path, platform::render::k_font_bold_path,
                            &shared_->error)) {
      return;
    }
    if (!shared_->sprites.load_directory(TAPDRIFT_SOURCE_DIR "/data/sprites", &shared_->error)) return;
    shared_->ready = shared_->renderer.init(shared_->font, shared_->sprites, &shared_->error);
  }

  static void TearDownTestSuite() {
    shared_->renderer.shutdown();
    delete shared_;
    shared_ = nullptr;
  }

  void SetUp() override {
    if (!shared_->ready && std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)";
    ASSERT_TRUE(shared_->ready) << shared_->error;
    shared_->window.make_current();
  }

  // Renders the list at the window's framebuffer size and reads the frame back (with the suite's
  // renderer, or another one).
  Image render(const platform::render::DrawList& list) { return render(shared_->renderer, list); }
  Image render(platform::render::Renderer& with, const platform::render::DrawList& list) {
    shared_->window.poll_input();
    const auto frame = shared_->window.begin_frame();
    with.render(list, frame.framebuffer_width, frame.framebuffer_height);
    Image image;
    image.width = frame.framebuffer_width;
    image.height = frame.framebuffer_height;
    EXPECT_TRUE(platform::render::read_framebuffer(image.width, image.height, image.rgba));
    shared_->window.present();
    return image;
  }

  // Saves an image for looking at when TAPDRIFT_SCREENSHOT_DIR names a folder.
  static void keep(const Image& image, const std::string& name) {
    if (const char* dir = std::getenv("TAPDRIFT_SCREENSHOT_DIR")) {
      platform::render::write_png(std::string(dir) + "/" + name + ".png", image.width, image.height, image.rgba);
    }
  }

  // A list with a flat backdrop of one colour and nothing else.
  static platform::render::DrawList plain_list(const glm::vec4& backdrop) {
    platform::render::DrawList list;
    list.lighting.sky_top = backdrop;
    list.lighting.sky_bottom = backdrop;
    list.lighting.fog_end = 0.0f;  // no fog
    return list;
  }

  static platform::render::Renderer& renderer() { return shared_->renderer; }
  static platform::render::SpriteAtlas& sprites() { return shared_->sprites; }
  static platform::render::Font& font() { return shared_->font; }
  static platform::app::desktop::DesktopWindow& window() { return shared_->window; }

  static inline Shared* shared_ = nullptr;
};

}  // namespace present_test
