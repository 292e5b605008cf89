// The menu in a small world built in code: what the scenario scripts on the real scene cannot
// see (the graphics quality chosen from the device's memory, the score text switched on by the
// start, a long frame in the menu).
#include "menu/menu_ui.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "lives_ads/timer.h"
#include "platform/core/camera.h"
#include "platform/core/services.h"
#include "platform/core/world.h"
#include "platform/ui/text.h"
#include "run/path_generator.h"
#include "run/player.h"
#include "state/registry.h"
#include "track/pathmaker.h"

using platform::core::Object;
using platform::core::World;

namespace {

// Application services of a device with a given amount of graphics memory; they remember the
// quality presets asked for.
class Device final : public platform::core::AppServices {
 public:
  explicit Device(int memory_mb) : memory_mb_(memory_mb) {}
  int graphics_memory_size() override { return memory_mb_; }
  void set_quality_level(int level, bool apply_expensive_changes) override {
    selected.emplace_back(level, apply_expensive_changes);
  }
  std::vector<std::pair<int, bool>> selected;

 private:
  int memory_mb_;
};

class MenuWorld : public ::testing::Test {
 protected:

  Menu_Ui* add_menu() { return w.create_object("Menu")->add_component<Menu_Ui>(); }

  World w;
};

TEST_F(MenuWorld, GraphicsQualityFollowsTheDevicesMemory) {
  // Exactly one preset for any memory size, always applied at once.
  const struct {
    int memory_mb;
    int preset;
  } cases[] = {{0, 1}, {512, 1}, {1023, 1}, {1024, 2}, {4096, 2}};
  for (const auto& c : cases) {
    World world;
    Device device(c.memory_mb);
    world.set_app(&device);
    world.create_object("Menu")->add_component<Menu_Ui>();
    EXPECT_EQ(device.selected, (std::vector<std::pair<int, bool>>{{c.preset, true}})) << c.memory_mb << " MB";
  }
}

TEST_F(MenuWorld, StartSwitchesTheScoreTextOnOnlyWhenARunStarts) {
  Object* score = w.create_object("Score_anim");
  auto* text = score->add_component<platform::ui::Text>();
  text->set_enabled(false);
  Menu_Ui* menu = add_menu();
  menu->internal_score = score->handle();
  w.frame(1.0f / 60.0f);

  state::game(w).LifeCounter = 0;
  menu->StartGame();
  EXPECT_FALSE(text->enabled());
  EXPECT_FALSE(menu->StartgameBool);

  state::game(w).LifeCounter = 1;
  menu->StartGame();
  EXPECT_TRUE(text->enabled());
  EXPECT_TRUE(menu->StartgameBool);
}

TEST_F(MenuWorld, ALongMenuFrameBringsTheCameraToTheMiddleAtOnce) {
  Object* cam = w.create_object("Main Camera");
  cam->set_tag("MainCamera");
  cam->add_component<platform::core::Camera>();
  cam->transform().set_position({1.5f, 21.5f, -25.0f});
  add_menu();

  // 8 x 0.2 s would overshoot; the step stops at the middle.
  w.frame(0.2f);
  EXPECT_EQ(cam->transform().position(), glm::vec3(0.0f, 21.5f, -25.0f));

  // Once a run is on, the menu leaves the camera alone.
  state::game(w).LifeCounter = 1;
  state::game(w).menu_ui_alter->StartGame();
  cam->transform().set_position({1.5f, 21.5f, -25.0f});
  w.frame(0.2f);
  EXPECT_EQ(cam->transform().position(), glm::vec3(1.5f, 21.5f, -25.0f));
}

}  // namespace
