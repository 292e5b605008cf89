// Animators: clip timing and exact end values, rebind to the rest pose, speed and switching off,
// play rules, the properties clips can drive, scene-file errors and copies of templates.
#include "platform/anim/animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/world.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"
#include "platform/ui/text_mesh.h"

using namespace platform;
using core::Color;
using nlohmann::json;

namespace animtest {

// A game behaviour with fields a clip may drive through the reflection table.
class Glow : public core::Behaviour {
 public:
  float level = 0.0f;
  bool lit = false;
};

}  // namespace animtest

TAPDRIFT_CLASS(animtest::Glow, "AnimTestGlow", platform::core::Behaviour) {
  c.field("level", &animtest::Glow::level);
  c.field("lit", &animtest::Glow::lit);
}

namespace {

std::string load_states(anim::Animator& a, const json& states) {
  return a.class_info().find_field("states")->set_json(&a, states);
}

// The praise popup: fades in, holds, fades out to nothing.
const json k_popup = json::parse(R"([
  {"name": "Emoji_emotion", "curves": [
    {"path": "", "property": "CanvasGroup.alpha", "keys": [[0, 0], [0.3, 1], [1.7, 0.9], [2.1, 0]]}]},
  {"name": "Idle", "loop": true, "curves": []}])");

struct Popup {
  core::World w;
  core::Object* o = nullptr;
  ui::CanvasGroup* group = nullptr;
  anim::Animator* anim = nullptr;
  Popup() {
    o = w.create_object("emoji");
    group = o->add_component<ui::CanvasGroup>();
    group->alpha = 0.0f;
    anim = o->add_component<anim::Animator>();
    EXPECT_EQ(load_states(*anim, k_popup), "");
  }
};

}  // namespace

TEST(AnimatorTiming, PopupFadesInAndEndsAtExactlyZeroAtAnyFrameRate) {
  for (float dt : {1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 144.0f, 0.037f}) {
    SCOPED_TRACE(dt);
    Popup p;
    p.anim->play("Emoji_emotion");
    EXPECT_EQ(p.anim->state(), "Emoji_emotion");
    float peak = 0.0f;
    int frames = 0;
    while (p.anim->playing() && frames < 1000) {
      p.w.frame(dt);
      peak = std::max(peak, p.group->alpha);
      ++frames;
    }
    EXPECT_GT(peak, 0.9f);
    EXPECT_EQ(p.group->alpha, 0.0f);  // exactly: the game offers the popup only at alpha 0
    EXPECT_NEAR(frames * dt, 2.1f, dt + 1e-4f);
    EXPECT_EQ(p.anim->state(), "Emoji_emotion");
    EXPECT_FLOAT_EQ(p.anim->normalized_time(), 1.0f);
    // A finished clip leaves its properties to the game.
    p.group->alpha = 0.5f;
    p.w.frame(dt);
    EXPECT_EQ(p.group->alpha, 0.5f);
  }
}

TEST(AnimatorTiming, SpeedScalesTimeZeroFreezesAndDisablingPauses) {
  Popup p;
  p.anim->play("Emoji_emotion");
  p.w.frame(0.15f);
  EXPECT_NEAR(p.group->alpha, 0.5f, 1e-5f);

  p.anim->speed = 0.0f;
  for (int i = 0; i < 10; ++i) p.w.frame(0.1f);
  EXPECT_NEAR(p.group->alpha, 0.5f, 1e-5f);
  EXPECT_TRUE(p.anim->playing());

  p.anim->speed = 2.0f;
  p.w.frame(0.05f);  // 0.1 s of clip time
  EXPECT_NEAR(p.group->alpha, 0.25f / 0.3f, 1e-5f);

  p.anim->set_enabled(false);
  for (int i = 0; i < 10; ++i) p.w.frame(0.1f);
  EXPECT_NEAR(p.group->alpha, 0.25f / 0.3f, 1e-5f);
  p.anim->set_enabled(true);
  p.w.frame(0.025f);  // goes on from where it stopped: 0.3 s, the peak
  EXPECT_NEAR(p.group->alpha, 1.0f, 1e-5f);

  // The game's time scale slows animators too.
  p.w.time().time_scale = 0.0f;
  p.w.frame(0.25f);
  EXPECT_NEAR(p.group->alpha, 1.0f, 1e-5f);
}

TEST(AnimatorPlay, SameStateGoesOnAnotherStartsAndATimeRestarts) {
  Popup p;
  p.anim->play("Emoji_emotion");
  p.w.frame(0.15f);
  p.anim->play("Emoji_emotion");  // as a game does every frame: no restart
  EXPECT_NEAR(p.anim->normalized_time(), 0.15f / 2.1f, 1e-5f);
  p.w.frame(0.15f);
  EXPECT_NEAR(p.group->alpha, 1.0f, 1e-5f);

  p.anim->play("Emoji_emotion", 0.0f);  // an explicit time restarts and writes the start at once
  EXPECT_EQ(p.group->alpha, 0.0f);
  EXPECT_TRUE(p.anim->playing());

  p.anim->play("Idle");
  EXPECT_EQ(p.anim->state(), "Idle");
  p.w.frame(0.2f);
  EXPECT_EQ(p.group->alpha, 0.0f);  // Idle animates nothing, so alpha stays where it was
  p.anim->play("Emoji_emotion");    // another state starts from its beginning
  EXPECT_EQ(p.anim->normalized_time(), 0.0f);

  std::vector<std::string> log;
  p.w.set_log_sink([&](const std::string& l) { log.push_back(l); });
  p.anim->play("Nope");
  p.anim->play("Nope");
  EXPECT_EQ(p.anim->state(), "Emoji_emotion");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Nope"), std::string::npos);
}

TEST(AnimatorPlay, AFinishedStateHandsOverToItsNextSoPlayingItAgainRestartsIt) {
  // The popup's fade hands over to an idle state; its last keys are written first.
  const json states = json::parse(R"([
    {"name": "Idle"},
    {"name": "Emoji_emotion", "next": "Idle", "curves": [
      {"path": "", "property": "CanvasGroup.alpha", "keys": [[0, 0], [0.3, 1], [1.2, 0]]}]}])");
  for (float dt : {1.0f / 60.0f, 0.25f}) {
    SCOPED_TRACE(dt);
    Popup p;
    ASSERT_EQ(load_states(*p.anim, states), "");
    p.anim->play("Emoji_emotion");
    int frames = 0;
    while (p.anim->state() == "Emoji_emotion" && frames < 1000) {
      p.w.frame(dt);
      ++frames;
    }
    EXPECT_NEAR(frames * dt, 1.2f, dt + 1e-4f);
    EXPECT_EQ(p.anim->state(), "Idle");
    EXPECT_EQ(p.group->alpha, 0.0f);

    // Played again (the lose popup after a praise), it starts over and shows.
    p.anim->play("Emoji_emotion");
    EXPECT_EQ(p.anim->normalized_time(), 0.0f);
    p.w.frame(0.3f);
    EXPECT_NEAR(p.group->alpha, 1.0f, 1e-5f);
  }

  // Without a next state a finished state stays current, and playing it again does nothing.
  Popup p;
  p.anim->play("Emoji_emotion");
  for (int i = 0; i < 30; ++i) p.w.frame(0.1f);
  p.anim->play("Emoji_emotion");
  EXPECT_FALSE(p.anim->playing());
  EXPECT_FLOAT_EQ(p.anim->normalized_time(), 1.0f);
}

TEST(AnimatorTiming, LoopingStateWrapsAndKeepsPlaying) {
  core::World w;
  core::Object* o = w.create_object("hand");
  auto* a = o->add_component<anim::Animator>();
  ASSERT_EQ(load_states(*a, json::parse(R"([{"name": "hand", "loop": true, "curves": [
      {"property": "localPosition.y", "keys": [[0, 0], [1, 1]]}]}])")),
            "");
  o->transform().set_local_position({3, 5, 7});
  a->play("hand");
  for (int i = 0; i < 5; ++i) w.frame(0.25f);
  EXPECT_NEAR(o->transform().local_position().y, 0.25f, 1e-5f);
  EXPECT_EQ(o->transform().local_position().x, 3.0f);  // one channel: the others stay
  EXPECT_EQ(o->transform().local_position().z, 7.0f);
  EXPECT_TRUE(a->playing());
}

TEST(AnimatorRebind, RestoresTheRestPoseTakenWhenFirstEnabledAndStops) {
  core::World w;
  w.begin_batch();  // as the scene loader does: everything exists before the animator wakes
  core::Object* panel = w.create_object("panel");
  core::Object* word = w.create_object("Word", panel);
  core::Object* spark = w.create_object("Spark", panel);
  spark->set_active(false);
  panel->transform().set_local_position({1, 2, 3});
  word->transform().set_local_scale({0.5f, 0.5f, 1});
  auto* text = word->add_component<ui::Text>();
  text->color = {1, 0, 0, 0.25f};
  auto* a = panel->add_component<anim::Animator>();
  ASSERT_EQ(load_states(*a, json::parse(R"([{"name": "Score_crown", "curves": [
      {"property": "localPosition", "keys": [[0, [0, 0, 0]], [1, [10, 20, 30]]]},
      {"path": "Word", "property": "localScale", "keys": [[0, [1, 1, 1]], [1, [2, 2, 2]]]},
      {"path": "Word", "property": "Text.color.a", "keys": [[0, 1], [1, 0]]},
      {"path": "Spark", "property": "active", "keys": [[0, true]]}]}])")),
            "");
  w.end_batch();
  // The game moves the panel after the animator woke: the rest pose is the one from waking.
  panel->transform().set_local_position({9, 9, 9});

  a->play("Score_crown");
  w.frame(0.25f);
  w.frame(0.25f);
  EXPECT_NEAR(word->transform().local_scale().x, 1.5f, 1e-5f);
  EXPECT_NEAR(text->color.a, 0.5f, 1e-5f);
  EXPECT_TRUE(spark->active_self());

  a->rebind();
  EXPECT_EQ(panel->transform().local_position(), glm::vec3(1, 2, 3));
  EXPECT_EQ(word->transform().local_scale(), glm::vec3(0.5f, 0.5f, 1));
  EXPECT_EQ(text->color, (Color{1, 0, 0, 0.25f}));
  EXPECT_FALSE(spark->active_self());
  EXPECT_EQ(a->state(), "");
  EXPECT_FALSE(a->playing());
  w.frame(0.25f);
  w.frame(0.25f);
  EXPECT_EQ(word->transform().local_scale(), glm::vec3(0.5f, 0.5f, 1));

  // Rebind then play, as the score counter does at each pickup: the clip starts afresh.
  a->play("Score_crown");
  EXPECT_EQ(word->transform().local_scale(), glm::vec3(1, 1, 1));
}

TEST(AnimatorRebind, DefaultStatePlaysOnWakingAndAfterEachRebind) {
  core::World w;
  w.begin_batch();
  core::Object* o = w.create_object("plane");
  auto* a = o->add_component<anim::Animator>();
  ASSERT_EQ(load_states(*a, json::parse(R"([
      {"name": "bob", "loop": true, "curves": [{"property": "localPosition.y", "keys": [[0, 0], [1, 1]]}]},
      {"name": "roll", "curves": [{"property": "localRotation.z", "keys": [[0, 0], [1, 90]]}]}])")),
            "");
  a->default_state = "bob";
  w.end_batch();
  EXPECT_EQ(a->state(), "bob");
  w.frame(0.25f);
  w.frame(0.25f);
  a->play("roll");
  w.frame(0.25f);
  w.frame(0.25f);
  EXPECT_NEAR(o->transform().local_euler_angles().z, 45.0f, 1e-3f);
  a->rebind();
  EXPECT_EQ(a->state(), "bob");
  EXPECT_NEAR(o->transform().local_euler_angles().z, 0.0f, 1e-3f);
  EXPECT_EQ(o->transform().local_position().y, 0.0f);
}

TEST(AnimatorTargets, EveryKindOfPropertyIsDrivenOnTheRightObject) {
  core::World w;
  core::MaterialRef shared = w.materials().define(core::Material("Body"));
  core::Object* root = w.create_object("model");
  core::Object* icon = w.create_object("Icon", root);
  core::Object* label = w.create_object("Label", icon);  // a path two levels down
  core::Object* body = w.create_object("Body", root);
  core::Object* twin = w.create_object("twin");
  auto* image = icon->add_component<ui::Image>();
  auto* rect = icon->add_component<ui::RectTransform>();
  auto* mesh_text = label->add_component<ui::TextMesh>();
  auto* body_r = body->add_component<core::MeshRenderer>();
  auto* twin_r = twin->add_component<core::MeshRenderer>();
  body_r->set_shared_material(shared);
  twin_r->set_shared_material(shared);
  auto* glow = body->add_component<animtest::Glow>();
  auto* a = root->add_component<anim::Animator>();
  ASSERT_EQ(load_states(*a, json::parse(R"([{"name": "all", "curves": [
      {"path": "Icon", "property": "Image.color", "keys": [[0, [0, 0, 0, 0]], [1, "#FF0000FF"]]},
      {"path": "Icon", "property": "RectTransform.sizeDelta", "keys": [[0, [0, 100]], [1, [200, 100]]]},
      {"path": "Icon/Label", "property": "TextMesh.color", "keys": [[0, [1, 1, 1]], [1, [0, 0, 1]]]},
      {"path": "Body", "property": "material._Color", "keys": [[0, [1, 1, 1, 1]], [1, [0, 1, 0, 1]]]},
      {"path": "Body", "property": "AnimTestGlow.level", "keys": [[0, 0], [1, 4]]},
      {"path": "Body", "property": "AnimTestGlow.lit", "keys": [[0, false], [0.75, true]]},
      {"path": "Body", "property": "AnimTestGlow.enabled", "keys": [[0, true], [0.5, false]]}]}])")),
            "");
  a->play("all");
  w.frame(0.25f);
  w.frame(0.25f);
  EXPECT_NEAR(image->color.r, 0.5f, 1e-5f);
  EXPECT_NEAR(image->color.a, 0.5f, 1e-5f);
  EXPECT_NEAR(rect->size_delta.x, 100.0f, 1e-4f);
  EXPECT_NEAR(mesh_text->color.r, 0.5f, 1e-5f);
  EXPECT_NEAR(mesh_text->color.a, 1.0f, 1e-5f);  // three channels given: opaque
  EXPECT_NEAR(body_r->color().r, 0.5f, 1e-5f);
  EXPECT_NEAR(glow->level, 2.0f, 1e-5f);
  EXPECT_FALSE(glow->lit);  // booleans hold until their next key
  EXPECT_FALSE(glow->enabled());
  // The animated material is the body's own copy: the twin sharing it keeps its colour.
  EXPECT_NE(body_r->shared_material(), shared);
  EXPECT_EQ(twin_r->color(), (Color{1, 1, 1, 1}));
  EXPECT_EQ(shared->color(), (Color{1, 1, 1, 1}));
  w.frame(0.25f);
  w.frame(0.25f);
  EXPECT_TRUE(glow->lit);
  EXPECT_EQ(image->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(rect->size_delta, glm::vec2(200, 100));

  // A target that is gone is skipped, not dereferenced.
  w.destroy(icon);
  w.frame(0.0f);
  a->play("all", 0.0f);
  w.frame(0.25f);
  EXPECT_NEAR(glow->level, 1.0f, 1e-5f);
}

TEST(AnimatorScene, BadStatesAreRefusedWithAReasonAndKeepThePreviousOnes) {
  Popup p;
  const struct {
    const char* states;
    const char* reason;
  } cases[] = {
      {R"({"name": "x"})", "list"},
      {R"([{"curves": []}])", "name"},
      {R"([{"name": "a"}, {"name": "a"}])", "twice"},
      {R"([{"name": "a", "lop": true}])", "lop"},
      {R"([{"name": "a", "curves": [{"property": "CanvasGroup.alpah", "keys": [[0, 1]]}]}])", "alpah"},
      {R"([{"name": "a", "curves": [{"property": "localScale", "keys": [[0, [1, 1]]]}]}])", "3 numbers"},
      {R"([{"name": "a", "curves": [{"property": "localScale.q", "keys": [[0, 1]]}]}])", "localScale.q"},
      {R"([{"name": "a", "curves": [{"property": "active", "keys": [[1, true], [0.5, false]]}]}])", "decrease"},
      {R"([{"name": "a", "curves": [{"property": "active", "keys": []}]}])", "keys"},
      {R"([{"name": "a", "curves": [{"property": "Image.color", "keys": [[0, "red"]]}]}])", "colour"},
      {R"([{"name": "a", "next": "b"}])", "no state \"b\""},
      {R"([{"name": "a", "next": 3}, {"name": "b"}])", "state name"},
      {R"([{"name": "a", "loop": true, "next": "b"}, {"name": "b"}])", "never ends"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.states);
    const std::string err = load_states(*p.anim, json::parse(c.states));
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  EXPECT_TRUE(p.anim->has_state("Emoji_emotion"));
}

TEST(AnimatorCopies, ACopyKeepsTheStatesAndDrivesItsOwnChildren) {
  core::World w;
  core::Object* tpl = w.create_template("Heart");
  core::Object* tpl_child = w.create_template("Beat", tpl);
  auto* a = tpl->add_component<anim::Animator>();
  a->speed = 0.5f;
  ASSERT_EQ(load_states(*a, json::parse(R"([{"name": "heart_bit", "curves": [
      {"path": "Beat", "property": "localScale", "keys": [[0, [1, 1, 1]], [1, [3, 3, 3]]]}]}])")),
            "");
  core::Object* one = w.instantiate(*tpl);
  core::Object* two = w.instantiate(*tpl);
  auto* a1 = one->get_component<anim::Animator>();
  auto* a2 = two->get_component<anim::Animator>();
  EXPECT_EQ(a1->controller(), a->controller());  // shared, not re-read
  EXPECT_EQ(a1->speed, 0.5f);

  a1->play("heart_bit");
  w.frame(1.0f / 3.0f);
  w.frame(1.0f / 3.0f);  // 2/3 s at half speed: a third of the way
  EXPECT_NEAR(one->child(0)->transform().local_scale().x, 1.0f + 2.0f / 3.0f, 1e-4f);
  EXPECT_EQ(two->child(0)->transform().local_scale(), glm::vec3(1));
  EXPECT_EQ(tpl_child->transform().local_scale(), glm::vec3(1));

  // A copy made mid-play starts afresh: no state, bound to its own child.
  core::Object* three = w.instantiate(*one);
  auto* a3 = three->get_component<anim::Animator>();
  EXPECT_EQ(a3->state(), "");
  a3->rebind();
  EXPECT_NEAR(one->child(0)->transform().local_scale().x, 1.0f + 2.0f / 3.0f, 1e-4f);
  (void)a2;
}
