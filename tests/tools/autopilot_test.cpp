// The autopilot in a small world of its own: a start button, a track of obstacles on
// alternating sides that scrolls toward a ball steered by taps (a tap reverses the drift), and a
// lose panel with a retry button. It presses what it can see and nothing covered, steers only
// by taps on free screen, and counts the lose panel and retries it.
#include "tools/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"

using namespace platform;

namespace autopilot_fixture {

// Scrolls the track toward the ball while rolling and slides the ball one way until its limit;
// a touch reverses the way. Touching an obstacle stops everything and shows the lose panel.
class Roller : public core::Behaviour {
 public:
  core::ObjectRef ball, track, lose_panel;
  int drift = 1;
  bool rolling = false;
  int hits = 0;

  void on_update() override {
    if (!rolling) return;
    const float dt = time().delta_time;
    if (input().any_touch_began()) drift = -drift;
    core::Object* b = ball.get();
    glm::vec3 p = b->transform().position();
    if (drift > 0 && p.x < 0.24f) p.x += 2.0f * dt;
    if (drift < 0 && p.x > -0.24f) p.x -= 2.0f * dt;
    b->transform().set_position(p);
    core::Object* t = track.get();
    t->transform().set_position(t->transform().position() - glm::vec3(0.0f, 0.0f, 8.0f * dt));
    for (core::Object* o : t->children()) {
      const glm::vec3 c = o->transform().position();
      const glm::vec3 half = o->transform().lossy_scale() * 0.5f;
      if (std::fabs(p.x - c.x) < half.x + 0.075f && std::fabs(p.z - c.z) < half.z + 0.075f) {
        ++hits;
        rolling = false;
        auto* g = lose_panel.get()->get_component<ui::CanvasGroup>();
        g->alpha = 1.0f;
        g->blocks_input = true;
        return;
      }
    }
  }
};

class Menu : public core::Behaviour {
 public:
  core::ObjectRef start_button;
  core::Handle<Roller> roller;
  core::ObjectRef lose_panel;
  int starts = 0, retries = 0;
  void StartGame() {
    ++starts;
    start_button.get()->set_active(false);
    roller.get()->rolling = true;
  }
  // Hides the lose panel, as the game's reload does.
  void Retry() {
    ++retries;
    lose_panel.get()->get_component<ui::CanvasGroup>()->alpha = 0.0f;
  }
};

}  // namespace autopilot_fixture

TAPDRIFT_CLASS(autopilot_fixture::Roller, "AutopilotFixtureRoller", platform::core::Behaviour) {}
TAPDRIFT_CLASS(autopilot_fixture::Menu, "AutopilotFixtureMenu", platform::core::Behaviour) {
  c.method("StartGame", &autopilot_fixture::Menu::StartGame);
  c.method("Retry", &autopilot_fixture::Menu::Retry);
}

namespace {

using autopilot_fixture::Menu;
using autopilot_fixture::Roller;

core::Object* panel(core::World& w, const char* name, core::Object* parent, glm::vec2 size, glm::vec4 color) {
  core::Object* o = w.create_object(name, parent);
  auto* r = o->add_component<ui::RectTransform>();
  if (size.x <= 0.0f) {
    r->anchor_min = {0.0f, 0.0f};
    r->anchor_max = {1.0f, 1.0f};
    r->size_delta = {0.0f, 0.0f};
  } else {
    r->size_delta = size;
  }
  o->add_component<ui::Image>()->color = core::Color(color.r, color.g, color.b, color.a);
  return o;
}

ui::Button* bind(core::Object* o, core::Object* menu, const char* method) {
  auto* b = o->add_component<ui::Button>();
  b->target = menu->handle();
  b->component = "AutopilotFixtureMenu";
  b->method = method;
  return b;
}

struct Fixture {
  core::World w;
  Menu* menu = nullptr;
  Roller* roller = nullptr;
  core::Object* cover = nullptr;    // over the start button at first
  core::Object* blocker = nullptr;  // a screen-wide picture, off at first
  tools::Autopilot pilot;

  Fixture() {
    core::Object* ball = w.create_object("Ball");
    ball->set_tag("Player");
    ball->transform().set_local_scale(glm::vec3(0.15f));
    ball->transform().set_position({0.3f, 0.6f, 0.0f});

    // One long segment; obstacles 3 long with gaps of 4, left and right in turn, from z 10.
    core::Object* track = w.create_object("Track");
    track->set_tag("Touch");
    track->transform().set_position({0.0f, 0.0f, 95.0f});
    track->transform().set_local_scale({1.0f, 1.0f, 200.0f});
    for (int k = 0; k < 12; ++k) {
      core::Object* o = w.create_object("Obstacle", track);
      o->set_tag("Obstacle");
      o->add_component<core::MeshRenderer>();
      o->transform().set_local_scale({0.35f, 0.1f, 3.0f / 200.0f});
      o->transform().set_local_position({k % 2 == 0 ? -0.3f : 0.3f, 0.5f, (11.5f + 7.0f * k - 95.0f) / 200.0f});
    }

    core::Object* canvas = w.create_object("Canvas");
    canvas->add_component<ui::Canvas>();
    core::Object* menu_object = w.create_object("Menu");
    menu = menu_object->add_component<Menu>();
    roller = w.create_object("Roller")->add_component<Roller>();

    core::Object* start = panel(w, "Start", canvas, {400.0f, 140.0f}, {1, 0.5f, 0.1f, 1});
    bind(start, menu_object, "StartGame");
    cover = panel(w, "Cover", canvas, {0.0f, 0.0f}, {0, 0, 0, 1});
    blocker = panel(w, "Blocker", canvas, {0.0f, 0.0f}, {0, 0, 0, 0.2f});
    blocker->set_active(false);
    core::Object* lose = panel(w, "LosePanel", canvas, {0.0f, 0.0f}, {0, 0, 0, 0.5f});
    auto* group = lose->add_component<ui::CanvasGroup>();
    group->alpha = 0.0f;
    group->blocks_input = false;
    bind(panel(w, "RetryBtn", lose, {300.0f, 120.0f}, {1, 0.6f, 0.1f, 1}), menu_object, "Retry");

    menu->start_button = start->handle();
    menu->roller = core::handle_cast<Roller>(roller->handle());
    menu->lose_panel = lose->handle();
    roller->ball = ball->handle();
    roller->track = track->handle();
    roller->lose_panel = lose->handle();
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      pilot.before_frame(w);
      w.frame(1.0f / 60.0f);
    }
  }
};

TEST(Autopilot, TapsTheStartButtonOnlyOnceNothingCoversIt) {
  Fixture f;
  f.frames(20);
  EXPECT_EQ(f.pilot.starts(), 0);
  EXPECT_EQ(f.menu->starts, 0);
  f.cover->set_active(false);
  f.frames(2);
  EXPECT_EQ(f.pilot.starts(), 1);
  EXPECT_EQ(f.menu->starts, 1);
  EXPECT_TRUE(f.roller->rolling);
}

TEST(Autopilot, SteersClearOfObstaclesOnAlternatingSides) {
  Fixture f;
  f.cover->set_active(false);
  // Twelve obstacles pass within twelve seconds at 8 units a second.
  f.frames(12 * 60);
  EXPECT_EQ(f.roller->hits, 0);
  EXPECT_TRUE(f.roller->rolling);
  EXPECT_EQ(f.pilot.losses(), 0);
  // One reversal per change of side at least: eleven after the first obstacle.
  EXPECT_GE(f.pilot.taps(), 11);
}

TEST(Autopilot, WithNoFreeScreenItCannotSteerAndThenRetries) {
  Fixture f;
  f.cover->set_active(false);
  f.frames(2);
  ASSERT_TRUE(f.roller->rolling);
  // A picture over the whole play area: every tap would land on it.
  f.blocker->set_active(true);
  int frames = 0;
  while (f.roller->hits == 0 && frames < 3 * 60) {
    f.frames(1);
    ++frames;
  }
  EXPECT_EQ(f.roller->hits, 1);
  EXPECT_EQ(f.pilot.taps(), 0);
  // It sees the lose panel at once, waits a second on it, then taps retry once.
  f.frames(1);
  EXPECT_EQ(f.pilot.losses(), 1);
  f.frames(50);
  EXPECT_EQ(f.menu->retries, 0);
  f.frames(20);
  EXPECT_EQ(f.menu->retries, 1);
  f.frames(3 * 60);
  EXPECT_EQ(f.menu->retries, 1);
  EXPECT_EQ(f.pilot.retries(), 1);
  EXPECT_EQ(f.pilot.losses(), 1);
}

}  // namespace
