// The menu's registration and creation.
#include "menu/menu_ui.h"

#include "platform/core/reflect.h"
#include "state/registry.h"

platform::core::Handle<Menu_Ui> Menu_Ui::menu_ui_alter;

void Menu_Ui::on_create() {
  state::register_self(menu_ui_alter, *this);
  StartgameBool = false;
}

void Menu_Ui::on_destroy() { state::unregister_self(menu_ui_alter, *this); }

TAPDRIFT_CLASS(Menu_Ui, "Menu_Ui", platform::core::Behaviour) {
  c.field("StartgameBool", &Menu_Ui::StartgameBool);
  c.static_field("menu_ui_alter", &Menu_Ui::menu_ui_alter);
  c.method("Progress_anim", &Menu_Ui::Progress_anim);
}
