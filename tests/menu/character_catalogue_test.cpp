// The character panel in a small world whose frames start out not interactable: what the real
// scene (every frame interactable) cannot show, namely which frames the unlock pass makes
// interactable, and the routine that opens every frame after a wait.
#include "menu/character_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menu/menu_ui.h"
#include "platform/core/world.h"
#include "platform/ui/canvas_group.h"
#include "state/prefs_keys.h"

using platform::core::Object;
using platform::core::World;
using platform::ui::CanvasGroup;

namespace {

class CharacterPanel : public ::testing::Test {
 protected:
  // Every frame of the catalogue and the back button, hidden, not interactable, blocking.
  void make_frames(World& w) {
    std::vector<const char*> names{menu::k_back_frame};
    for (const auto& c : menu::k_characters) names.push_back(c.frame);
    for (const char* n : names) {
      Object* f = w.create_object(n);
      f->set_tag(menu::k_frame_tag);
      auto* g = f->add_component<CanvasGroup>();
      g->alpha = 0.0f;
      g->interactable = false;
    }
  }

  static CanvasGroup& group(World& w, const char* name) { return *w.find(name)->get_component<CanvasGroup>(); }
};

TEST_F(CharacterPanel, ThePassMakesFramesInteractableOnlyForALowRecordAndFromLevel55) {
  const struct {
    int record;
    int level;
    std::vector<std::string> interactable;
  } cases[] = {
      // A low record opens the plain ball's frame for pressing; the droid's step does not.
      {3, 0, {"Blackball"}},
      {3, 4, {"Blackball"}},
      // Bands below 55 leave the scene's state alone.
      {50, 54, {}},
      // From 55 every frame the band opens, the back button included.
      {50,
       55,
       {"back_to_mmenu", "Blackball", "Football", "Droid", "Basketball", "Ragbi", "8ball", "Lightwave", "Redlineball"}},
      {50,
       1000,
       {"back_to_mmenu", "Blackball", "Football", "Droid", "Basketball", "Ragbi", "8ball", "Lightwave", "Redlineball",
        "Beeball", "Gem_stone", "Diamond", "Heart", "VLC", "UFO", "PlaneToy"}},
  };
  for (const auto& c : cases) {
    SetUp();
    World w;
    w.prefs().set_int(state::k_bestrec, c.record);
    w.prefs().set_int(state::k_cur_lvl_txt, c.level);
    make_frames(w);
    w.create_object("Menu")->add_component<Menu_Ui>();

    std::vector<std::string> seen;
    std::vector<Object*> frames;
    w.find_with_tag(menu::k_frame_tag, frames);
    for (Object* f : frames)
      if (f->get_component<CanvasGroup>()->interactable) seen.push_back(f->name());
    std::vector<std::string> expected = c.interactable;
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << "record " << c.record << ", level " << c.level;
  }
}

TEST_F(CharacterPanel, ThePassNeverMakesAFrameUninteractable) {
  World w;
  w.prefs().set_int(state::k_bestrec, 50);
  w.prefs().set_int(state::k_cur_lvl_txt, 60);
  make_frames(w);
  group(w, "PlaneToy").interactable = true;
  w.create_object("Menu")->add_component<Menu_Ui>();
  EXPECT_TRUE(group(w, "PlaneToy").interactable);
  EXPECT_FALSE(group(w, "PlaneToy").blocks_input);
}

TEST_F(CharacterPanel, ShowingTheFramesOpensEveryOneAfterItsWait) {
  World w;
  w.prefs().set_int(state::k_bestrec, 0);
  make_frames(w);
  Menu_Ui* menu = w.create_object("Menu")->add_component<Menu_Ui>();
  ASSERT_FALSE(group(w, "PlaneToy").blocks_input);

  menu->start_routine(menu->show_charactor_frames(0.5f));
  for (int i = 0; i < 20; ++i) w.frame(0.02f);
  EXPECT_EQ(group(w, "PlaneToy").alpha, 0.0f);
  EXPECT_FALSE(group(w, "PlaneToy").blocks_input);

  for (int i = 0; i < 10; ++i) w.frame(0.02f);
  std::vector<Object*> frames;
  w.find_with_tag(menu::k_frame_tag, frames);
  ASSERT_EQ(frames.size(), 16u);
  for (Object* f : frames) {
    EXPECT_EQ(f->get_component<CanvasGroup>()->alpha, 1.0f) << f->name();
    EXPECT_TRUE(f->get_component<CanvasGroup>()->blocks_input) << f->name();
  }
}

}  // namespace
