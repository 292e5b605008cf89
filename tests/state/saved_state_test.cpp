// The saved-state contract: the key names, and the registry fields that always name the live
// instance of the newest scene load (and never an object that is gone).
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "menu/menu_ui.h"
#include "platform/core/world.h"
#include "state/int32.h"
#include "state/prefs_keys.h"
#include "state/registry.h"

TEST(SavedState, TwentyFiveDistinctKeys) {
  std::set<std::string> names(state::k_all_keys.begin(), state::k_all_keys.end());
  EXPECT_EQ(names.size(), 25u);
  for (std::size_t i = 0; i < state::k_chk.size(); ++i)
    EXPECT_EQ(std::string(state::k_chk[i]), "chk" + std::to_string(i + 1));
  for (const char* k :
       {"LifeCounter", "bestrec", "cur_rec", "cur_lvl_txt", "nxt_lvl_txt", "ch_indx", "frsply", "snd", "msc", "vib"})
    EXPECT_EQ(names.count(k), 1u) << k;
}

TEST(SavedState, SumsOfSavedValuesWrap) {
  EXPECT_EQ(state::add_wrapping(3, 7), 10);
  EXPECT_EQ(state::add_wrapping(INT_MAX, 1), INT_MIN);
  EXPECT_EQ(state::add_wrapping(INT_MIN, -1), INT_MAX);
}

// Each creation takes the field over; the removal of an older instance leaves the newer one in
// place; once the owner is gone the field reads empty. Each world keeps a field of its own.
TEST(SceneRegistry, NamesTheNewestLiveInstanceOfItsWorld) {
  platform::core::World w, other;
  auto* first = w.create_object("Menu")->add_component<Menu_Ui>();
  EXPECT_EQ(state::game(w).menu_ui_alter.get(), first);
  auto* second = w.create_object("Menu")->add_component<Menu_Ui>();
  EXPECT_EQ(state::game(w).menu_ui_alter.get(), second);
  auto* elsewhere = other.create_object("Menu")->add_component<Menu_Ui>();
  EXPECT_EQ(state::game(other).menu_ui_alter.get(), elsewhere);
  EXPECT_EQ(state::game(w).menu_ui_alter.get(), second);
  w.destroy(&first->object());
  w.frame(0.02f);
  EXPECT_EQ(state::game(w).menu_ui_alter.get(), second);
  w.destroy(&second->object());
  w.frame(0.02f);
  EXPECT_TRUE(state::game(w).menu_ui_alter.is_null());
  EXPECT_EQ(state::game(other).menu_ui_alter.get(), elsewhere);

  // A new load's menu starts with the flag clear, whatever the scene file says.
  w.begin_batch();
  auto* menu = w.create_object("Menu")->add_component<Menu_Ui>();
  menu->StartgameBool = true;
  w.end_batch();
  EXPECT_FALSE(menu->StartgameBool);
  EXPECT_EQ(state::game(w).menu_ui_alter.get(), menu);
}
