// The desktop presenter set up from the data folder: it draws, saves a screenshot of the frame it
// drew, and has every synthesized clip by name.
#include "host/desktop/presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/render/demo_scene.h"

namespace {

using namespace platform;

// Each test opens a presenter of its own with sound disabled, then either runs frames as
// poll_input, draw and present, and plays a clip through a source made from it, or checks how
// opening fails.
TEST(Presenter, DrawsSavesScreenshotsAndNamesItsClips) {
  app::desktop::Presenter presenter;
  app::desktop::PresenterOptions options;
  options.window.max_fps = 0;
  options.sound = false;
  std::string error;
  // The result is kept rather than asserted at once, so a failure with DISPLAY unset becomes a
  // skip, while one with it set fails with the error text.
  const bool opened = presenter.open(options, &error);
  if (!opened && std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)";
  ASSERT_TRUE(opened) << error;
  EXPECT_FALSE(presenter.audio().audible());

  render::DrawList list;
  render::build_demo_scene(list, presenter.sprites());
  const std::string path = (std::filesystem::temp_directory_path() / "tapdrift_presenter_shot.png").string();
  presenter.poll_input();
  bool saved = false;
  const auto frame = presenter.draw(list, path, &saved);
  presenter.present(1.0 / 60);
  EXPECT_TRUE(saved);
  EXPECT_GT(frame.framebuffer_width, 0);
  EXPECT_GT(presenter.renderer().stats().draw_calls, 2);
  std::ifstream png(path, std::ios::binary);
  char magic[8] = {};
  png.read(magic, 8);
  // A PNG starts with the byte 0x89 and then these letters, hence the offset of 1; a missing file
  // leaves the buffer zeroed and fails here.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  std::filesystem::remove(path);
  // saved is still true from the first draw, so the check below passes only if a failed save
  // writes false.
  presenter.draw(list, "/nonexistent/folder/shot.png", &saved);
  presenter.present(1.0 / 60);
  EXPECT_FALSE(saved);

  for (const char* name : {"pickup", "explosion", "jump", "gate", "lose", "win", "menu_music", "gameplay_music"}) {
    EXPECT_TRUE(presenter.clip(name).valid()) << name;
  }
  EXPECT_FALSE(presenter.clip("no such clip").valid());
  const audio::SourceHandle music = presenter.audio().create_source(presenter.clip("menu_music"));
  presenter.audio().set_loop(music, true);
  presenter.audio().play(music);
  // One long step of 30 against the usual 1/60: the looping source must outlast it.
  presenter.present(30.0);
  EXPECT_TRUE(presenter.audio().playing(music));
}

TEST(Presenter, ReportsAMissingDataFolder) {
  app::desktop::Presenter presenter;
  app::desktop::PresenterOptions options;
  options.window.max_fps = 0;
  options.sound = false;
  options.data_folder = "/nonexistent/data";
  std::string error;
  // Checked before open, because a failure for want of a display would also satisfy EXPECT_FALSE.
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (run under xvfb-run)";
  EXPECT_FALSE(presenter.open(options, &error));
  EXPECT_NE(error.find("/nonexistent/data"), std::string::npos) << error;
}

}  // namespace
