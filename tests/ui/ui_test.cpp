// The user interface as state: rect layout, canvas scaling, nested canvas groups, buttons bound
// by name, and which element a touch lands on.
#include <gtest/gtest.h>

#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/hit_test.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"

using namespace platform;

namespace uitest {

// A menu with operations a button can call.
class Menu : public core::Behaviour {
 public:
  int starts = 0, retries = 0;
  void StartGame() { ++starts; }
  void Retry() { ++retries; }
};

// A second class with an operation of the same name, to tell targets apart.
class Other : public core::Behaviour {
 public:
  int starts = 0;
  void StartGame() { ++starts; }
};

}  // namespace uitest

TAPDRIFT_CLASS(uitest::Menu, "UiTestMenu", platform::core::Behaviour) {
  c.method("StartGame", &uitest::Menu::StartGame);
  c.method("Retry", &uitest::Menu::Retry);
}
TAPDRIFT_CLASS(uitest::Other, "UiTestOther", platform::core::Behaviour) {
  c.method("StartGame", &uitest::Other::StartGame);
}

namespace {

ui::RectTransform* rect(core::Object* o, glm::vec2 amin, glm::vec2 amax, glm::vec2 pivot, glm::vec2 pos,
                        glm::vec2 size) {
  auto* r = o->add_component<ui::RectTransform>();
  r->anchor_min = amin;
  r->anchor_max = amax;
  r->pivot = pivot;
  r->anchored_position = pos;
  r->size_delta = size;
  return r;
}

void expect_rect(const ui::CanvasRect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 1e-3f);
  EXPECT_NEAR(r.y, y, 1e-3f);
  EXPECT_NEAR(r.width, w, 1e-3f);
  EXPECT_NEAR(r.height, h, 1e-3f);
}

}  // namespace

TEST(RectLayout, AnchorsPivotPositionAndSizeInsideTheParent) {
  const ui::CanvasRect parent{100, 200, 400, 600};
  const struct {
    const char* what;
    glm::vec2 amin, amax, pivot, pos, size;
    ui::CanvasRect expected;
  } cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {250, 475, 100, 50}},
      {"top-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {110, 220, 100, 50}},
      {"bottom-right, pivot at its own corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {390, 740, 100, 50}},
      {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -60}, {120, 230, 360, 540}},
      {"top band", {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {0, 100}, {100, 230, 400, 100}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui::RectTransform r;
    r.anchor_min = c.amin;
    r.anchor_max = c.amax;
    r.pivot = c.pivot;
    r.anchored_position = c.pos;
    r.size_delta = c.size;
    const auto got = r.rect_in(parent);
    expect_rect(got, c.expected.x, c.expected.y, c.expected.width, c.expected.height);
  }
}

TEST(RectLayout, CanvasRectFollowsParentsAndTheirScales) {
  core::World w;
  core::Object* canvas = w.create_object("Canvas");
  canvas->add_component<ui::Canvas>();
  core::Object* panel = w.create_object("panel", canvas);
  rect(panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-120, -280});  // 600 x 1000 in the middle
  core::Object* holder = w.create_object("holder", panel);          // no rect: takes the panel's
  core::Object* button = w.create_object("button", holder);
  rect(button, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -50}, {200, 100});  // bottom centre, 50 up
  const glm::vec2 size{720, 1280};

  expect_rect(ui::canvas_rect(*panel, size), 60, 140, 600, 1000);
  expect_rect(ui::canvas_rect(*holder, size), 60, 140, 600, 1000);
  expect_rect(ui::canvas_rect(*button, size), 260, 990, 200, 100);

  // The popup grows from its pivot, and its children with it.
  panel->transform().set_local_scale({0.5f, 0.5f, 1});
  expect_rect(ui::canvas_rect(*panel, size), 210, 390, 300, 500);
  expect_rect(ui::canvas_rect(*button, size), 310, 815, 100, 50);
  button->transform().set_local_scale({2, 2, 1});  // about its own pivot (bottom centre)
  expect_rect(ui::canvas_rect(*button, size), 260, 765, 200, 100);
}

TEST(CanvasScale, PortraitReferenceScalesToTheScreen) {
  ui::Canvas c;
  EXPECT_FLOAT_EQ(c.scale_factor({720, 1280}), 1.0f);
  EXPECT_FLOAT_EQ(c.scale_factor({1080, 1920}), 1.5f);
  EXPECT_NEAR(c.scale_factor({1440, 1280}), std::sqrt(2.0f), 1e-5f);  // blend of 2 and 1
  c.match_width_or_height = 0.0f;
  EXPECT_FLOAT_EQ(c.scale_factor({1440, 1280}), 2.0f);
  const glm::vec2 s = c.size_for_screen({1440, 1280});
  EXPECT_FLOAT_EQ(s.x, 720.0f);
  EXPECT_FLOAT_EQ(s.y, 640.0f);
}

TEST(CanvasGroups, NestedGroupsMultiplyAlphaAndAllMustAllow) {
  core::World w;
  core::Object* panel = w.create_object("panel");
  core::Object* frame = w.create_object("frame", panel);
  core::Object* icon = w.create_object("icon", frame);
  auto* outer = panel->add_component<ui::CanvasGroup>();
  auto* inner = frame->add_component<ui::CanvasGroup>();
  outer->alpha = 0.5f;
  inner->alpha = 0.5f;
  EXPECT_FLOAT_EQ(ui::effective_alpha(*icon), 0.25f);
  EXPECT_TRUE(ui::effective_interactable(*icon));

  outer->interactable = false;
  outer->blocks_input = false;
  EXPECT_FALSE(ui::effective_interactable(*icon));
  EXPECT_FALSE(ui::effective_blocks_input(*icon));
  EXPECT_TRUE(ui::effective_blocks_input(*w.create_object("loose")));  // no group: nothing stops it

  inner->ignore_parent_groups = true;
  EXPECT_FLOAT_EQ(ui::effective_alpha(*icon), 0.5f);
  EXPECT_TRUE(ui::effective_interactable(*icon));

  inner->set_enabled(false);  // a switched-off group counts for nothing
  EXPECT_FLOAT_EQ(ui::effective_alpha(*icon), 0.5f);
  EXPECT_FALSE(ui::effective_interactable(*icon));
}

TEST(Buttons, APressRunsTheOperationBoundByNameAtTheNextFrame) {
  core::World w;
  core::Object* menu_obj = w.create_object("Menu");
  auto* other = menu_obj->add_component<uitest::Other>();
  auto* menu = menu_obj->add_component<uitest::Menu>();
  core::Object* canvas = w.create_object("Canvas");
  auto* group = canvas->add_component<ui::CanvasGroup>();
  core::Object* start = w.create_object("start", canvas);
  auto* b = start->add_component<ui::Button>();
  const core::ClassInfo& info = b->class_info();
  ASSERT_EQ(info.find_field("target")->set(b, core::Value(menu_obj->handle())), "");
  ASSERT_EQ(info.find_field("component")->set(b, core::Value("UiTestMenu")), "");
  ASSERT_EQ(info.find_field("method")->set(b, core::Value("StartGame")), "");

  EXPECT_TRUE(b->press());
  EXPECT_EQ(menu->starts, 0);  // not inside the touch
  w.frame(0.016f);
  EXPECT_EQ(menu->starts, 1);
  EXPECT_EQ(other->starts, 0);  // the class named in the binding, not the first with the name

  b->component.clear();  // unnamed: the first component that has the operation
  EXPECT_TRUE(b->press());
  w.frame(0.016f);
  EXPECT_EQ(other->starts, 1);

  b->component = "UiTestMenu";
  b->interactable = false;
  EXPECT_FALSE(b->press());
  b->interactable = true;
  group->interactable = false;
  EXPECT_FALSE(b->press());
  group->interactable = true;
  start->set_active(false);
  EXPECT_FALSE(b->press());
  start->set_active(true);
  w.frame(0.016f);
  EXPECT_EQ(menu->starts, 1);

  std::vector<std::string> log;
  w.set_log_sink([&](const std::string& l) { log.push_back(l); });
  b->method = "Retyr";
  EXPECT_FALSE(b->press());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Retyr"), std::string::npos);
}

TEST(Buttons, ACopiedButtonCallsItsCopysOperation) {
  core::World w;
  core::Object* tpl = w.create_template("card");
  auto* tpl_menu = tpl->add_component<uitest::Menu>();
  core::Object* tpl_btn = w.create_template("pick", tpl);
  auto* tb = tpl_btn->add_component<ui::Button>();
  tb->target = tpl->handle();
  tb->method = "Retry";
  core::Object* copy = w.instantiate(*tpl);
  EXPECT_TRUE(copy->child(0)->get_component<ui::Button>()->press());
  w.frame(0.016f);
  EXPECT_EQ(copy->get_component<uitest::Menu>()->retries, 1);
  EXPECT_EQ(tpl_menu->retries, 0);
}

namespace {

// A portrait menu: a full-screen backdrop, a play button with a label, and a panel that can
// cover the button.
struct Screen {
  core::World w;
  core::Object* canvas;
  core::Object* backdrop;
  core::Object* play;
  core::Object* label;
  core::Object* panel;
  uitest::Menu* menu;
  ui::CanvasGroup* panel_group;
  Screen() {
    core::Object* m = w.create_object("Menu_Ui");
    menu = m->add_component<uitest::Menu>();
    canvas = w.create_object("Canvas");
    canvas->add_component<ui::Canvas>();
    backdrop = w.create_object("backdrop", canvas);
    rect(backdrop, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    backdrop->add_component<ui::Image>();
    play = w.create_object("play", canvas);
    rect(play, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 120});  // 210..510 x 580..700
    play->add_component<ui::Image>();
    auto* b = play->add_component<ui::Button>();
    b->target = m->handle();
    b->method = "StartGame";
    label = w.create_object("label", play);
    rect(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    label->add_component<ui::Text>()->text = "PLAY";
    panel = w.create_object("panel", canvas);
    rect(panel, {0, 0.4f}, {1, 0.6f}, {0.5f, 0.5f}, {0, 0}, {0, 0});  // a band across the middle
    panel->add_component<ui::Image>();
    panel_group = panel->add_component<ui::CanvasGroup>();
  }
  ui::TapResult tap(glm::vec2 screen_point, glm::vec2 screen = {720, 1280}) {
    auto r = ui::tap(w, screen_point, screen);
    w.frame(0.016f);
    return r;
  }
};

}  // namespace

TEST(HitTest, TheTopmostElementTakesTheTouchAndPanelsBlockAtAnyOpacity) {
  Screen s;
  // The panel lies over the button: the touch stops there.
  auto r = s.tap({360, 640});
  EXPECT_EQ(r.hit, s.panel);
  EXPECT_EQ(r.button, nullptr);
  EXPECT_EQ(s.menu->starts, 0);

  // Hidden by opacity alone it still catches touches.
  s.panel_group->alpha = 0.0f;
  EXPECT_EQ(s.tap({360, 640}).hit, s.panel);
  EXPECT_EQ(s.menu->starts, 0);

  // Once it stops blocking input, the button's label takes the touch and presses its button.
  s.panel_group->blocks_input = false;
  r = s.tap({360, 640});
  EXPECT_EQ(r.hit, s.label);
  EXPECT_TRUE(r.pressed);
  EXPECT_EQ(s.menu->starts, 1);

  // The same spot on a screen twice the size, and a miss that lands on the backdrop.
  EXPECT_TRUE(s.tap({720, 1280}, {1440, 2560}).pressed);
  EXPECT_EQ(s.menu->starts, 2);
  r = s.tap({20, 20});
  EXPECT_EQ(r.hit, s.backdrop);
  EXPECT_EQ(r.button, nullptr);
  // Beyond the screen of the user interface (a touch under a phone's notch, above its safe area)
  // only what covers the whole canvas is there, as it is drawn; the band across the middle is not.
  EXPECT_EQ(s.tap({20, -30}).hit, s.backdrop);
  EXPECT_EQ(s.tap({-10, 640}).hit, s.backdrop);
  s.backdrop->set_active(false);
  EXPECT_EQ(s.tap({-10, 640}).hit, nullptr);
  s.backdrop->set_active(true);

  // A text that takes no touches lets them through to the button's image.
  s.label->get_component<ui::Text>()->raycast_target = false;
  EXPECT_EQ(s.tap({360, 640}).hit, s.play);
  // A hidden button is not there at all.
  s.play->set_active(false);
  EXPECT_EQ(s.tap({360, 640}).hit, s.backdrop);
  EXPECT_EQ(s.menu->starts, 3);
}
