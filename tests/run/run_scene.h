// A small play scene built in code for the run's tests: the head ball with the run controller,
// its body and collider, the steering behaviour, the main camera, the menu, the widgets and
// sounds the controller looks up, and a track generator that holds segments made by the test
// (its object stays inactive, so it builds nothing itself).
//
// Usage: fill `prefs` values with `save`, change scene values on the returned pointers, then
// `wake()` to run every creation at once, as a scene load does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lives_ads/timer.h"
#include "menu/menu_ui.h"
#include "platform/anim/animator.h"
#include "platform/anim/clip.h"
#include "platform/anim/particle_system.h"
#include "platform/audio/audio_source.h"
#include "platform/core/camera.h"
#include "platform/core/reflect.h"
#include "platform/core/renderer.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/scene_physics.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/text.h"
#include "platform/ui/text_mesh.h"
#include "run/path_generator.h"
#include "run/player.h"
#include "state/registry.h"
#include "track/pathmaker.h"

namespace runtest {

using platform::core::Object;
using platform::core::World;

// An animator whose states exist but animate nothing: enough to see which state plays.
inline platform::anim::Animator* add_animator(Object& o, std::vector<std::string> states) {
  auto ctrl = std::make_shared<platform::anim::AnimatorController>();
  for (auto& s : states) {
    platform::anim::Clip clip;
    clip.name = s;
    clip.length = 10.0f;
    ctrl->states.push_back(clip);
  }
  auto* a = o.add_component<platform::anim::Animator>();
  a->set_controller(ctrl);
  return a;
}

template <class T>
platform::core::Handle<T> ref(T* c) {
  return state::handle_of(*c);
}

class RunScene : public ::testing::Test {
 protected:
  static constexpr float k_dt = 1.0f / 60.0f;

  // Declared before the world, as hosts do: the physics system outlives what it holds.
  platform::physics::ScenePhysics physics;
  std::unique_ptr<World> world_ptr;
  World* w = nullptr;

  Object* head = nullptr;
  PathgeneratorNS::PathGenerator* gen = nullptr;
  platform::physics::RigidBody* body = nullptr;
  platform::physics::SphereCollider* coll = nullptr;
  Object* model = nullptr;  // child 0 of the head ball: the character model
  platform::anim::Animator* model_anim = nullptr;

  Object* steer_obj = nullptr;
  Player* player = nullptr;
  Object* camera_obj = nullptr;
  platform::core::Camera* camera = nullptr;
  Menu_Ui* menu = nullptr;

  Object* track_obj = nullptr;
  PathMakerDll::pathmaker* track = nullptr;

  platform::anim::ParticleSystem* air = nullptr;
  platform::ui::Text* tap_best = nullptr;
  platform::ui::Text* tap_current = nullptr;
  platform::ui::Text* cur_lvl = nullptr;
  platform::ui::Text* nxt_lvl = nullptr;
  platform::ui::Text* retry_best = nullptr;
  platform::ui::Text* retry_current = nullptr;
  platform::ui::Text* complete_best = nullptr;
  platform::ui::TextMesh* floating = nullptr;
  platform::ui::CanvasGroup* lose_panel = nullptr;
  platform::ui::CanvasGroup* progress = nullptr;
  platform::ui::CanvasGroup* restart = nullptr;
  platform::audio::AudioSource* music = nullptr;
  platform::audio::AudioSource* win_sound = nullptr;
  platform::anim::Animator* complete_anim = nullptr;
  std::vector<platform::anim::ParticleSystem*> cards;

  std::vector<std::string> log;
  std::vector<std::string> loads;

  void SetUp() override {
    cards.clear();
    log.clear();
    loads.clear();
    world_ptr = std::make_unique<World>();
    w = world_ptr.get();
    w->set_physics(&physics);
    w->set_log_sink([this](const std::string& line) { log.push_back(line); });
    w->set_scene_loader([this](World&, const std::string& name) {
      loads.push_back(name);
      return std::string();
    });
    w->begin_batch();
    build();
  }

  void TearDown() override {
    world_ptr.reset();
  }

  void save(const char* key, int value) { w->prefs().set_int(key, value); }
  int saved(const char* key, int fallback = -12345) { return w->prefs().get_int(key, fallback); }

  // Runs every creation (the end of the scene load).
  void wake() { w->end_batch(); }

  void frames(int n, float dt = k_dt) {
    for (int i = 0; i < n; ++i) w->frame(dt);
  }
  void seconds(float s, float dt = k_dt) { frames(static_cast<int>(s / dt + 0.5f), dt); }

  // A path segment of the track generator at `position` with z scale `length`, with two
  // obstacle children that have a renderer and a box collider.
  Object* add_segment(glm::vec3 position, float length) {
    Object* s = w->create_object("Path" + std::to_string(track->_path.size()));
    s->set_tag("Touch");
    s->transform().set_position(position);
    s->transform().set_local_scale({1, 40, length});
    for (int i = 0; i < 2; ++i) {
      Object* ob = w->create_object("Obstacle", s);
      ob->add_component<platform::core::MeshRenderer>();
      ob->add_component<platform::physics::BoxCollider>();
    }
    track->_path.push_back(s->handle());
    return s;
  }

  // A field read through the reflection table (private fields included).
  template <class C>
  platform::core::Value field(const C* c, const char* name) {
    const auto* f = c->class_info().find_field(name);
    EXPECT_NE(f, nullptr) << name;
    return f ? f->get(c) : platform::core::Value();
  }
  template <class C>
  void set_field(C* c, const char* name, const platform::core::Value& v) {
    const auto* f = c->class_info().find_field(name);
    ASSERT_NE(f, nullptr) << name;
    ASSERT_EQ(f->set(c, v), "") << name;
  }
  template <class C>
  void call(C* c, const char* name) {
    const auto* m = c->class_info().find_method(name);
    ASSERT_NE(m, nullptr) << name;
    m->call(*c);
  }

 private:
  template <class C>
  C* with(const char* name, Object* parent = nullptr) {
    return w->create_object(name, parent)->add_component<C>();
  }

  void build() {
    using namespace platform;
    head = w->create_object("HeadBall");
    head->set_tag("Player");
    head->transform().set_position({0.0f, 20.075f, -19.9f});
    body = head->add_component<physics::RigidBody>();
    body->set_use_gravity(false);
    body->set_freeze_rotation(true);
    coll = head->add_component<physics::SphereCollider>();
    gen = head->add_component<PathgeneratorNS::PathGenerator>();
    head->add_component<core::MeshRenderer>();
    model = w->create_object("Model", head);
    model_anim = add_animator(
        *model, {"heart_bit", "vlc_anim", "P_left", "P_right", "ufo_left", "ufo_right", "droid_left", "droid_right"});

    camera_obj = w->create_object("Main Camera");
    camera_obj->set_tag("MainCamera");
    camera_obj->transform().set_position({0.0f, 21.5f, -25.0f});
    camera = camera_obj->add_component<core::Camera>();

    steer_obj = w->create_object("Player");
    player = steer_obj->add_component<Player>();
    player->BallPlayer = head->handle();
    player->TranslateSpeed = 2.0f;
    player->camera_Up_look = 21.8f;
    player->camera_behind_ball_z = -1.0f;
    player->Plr_ball_child_anim = ref(model_anim);

    menu = with<Menu_Ui>("Menu");

    // Inactive, so it never builds a track; the tests give it segments and register it.
    track_obj = w->create_object("Track");
    track_obj->set_active(false);
    track = track_obj->add_component<PathMakerDll::pathmaker>();
    state::game(*w).pathmaker_alter = ref(track);

    air = with<anim::ParticleSystem>("AirSpeed");
    tap_best = with<ui::Text>("TapBest");
    tap_best->text = "scene best";
    tap_current = with<ui::Text>("TapCurrent");
    tap_current->text = "scene current";
    cur_lvl = with<ui::Text>("CurLevel");
    nxt_lvl = with<ui::Text>("NextLevel");
    retry_best = with<ui::Text>("RetryBest");
    retry_current = with<ui::Text>("RetryCurrent");
    complete_best = with<ui::Text>("CompleteBest");
    floating = w->create_template("FloatingScore")->add_component<ui::TextMesh>();
    floating->color = {0, 0, 0, 1};
    Object* panel = w->create_object("RetryMenu");
    lose_panel = panel->add_component<ui::CanvasGroup>();
    lose_panel->alpha = 0.0f;
    lose_panel->blocks_input = false;
    progress = with<ui::CanvasGroup>("progress");
    restart = with<ui::CanvasGroup>("restart_Game");
    restart->interactable = false;
    restart->blocks_input = false;
    music = with<audio::AudioSource>("Gameplay Music");
    win_sound = with<audio::AudioSource>("Win");
    with<audio::AudioSource>("Jump");
    Object* complete = w->create_object("CompleteLevel");
    complete_anim = add_animator(*complete, {"Comp_lvl"});
    Object* card_root = w->create_object("cards");
    for (int i = 0; i < 4; ++i) {
      auto* fx = with<anim::ParticleSystem>("card", card_root);
      fx->play_on_awake = false;
      cards.push_back(fx);
    }

    gen->AirSpeed = ref(air);
    gen->Tap_TP_best_Score = tap_best->object().handle();
    gen->Tap_TP_currnet_Score = tap_current->object().handle();
    gen->cur_lvl_txt_obj = ref(cur_lvl);
    gen->nxt_lvl_txt_obj = ref(nxt_lvl);
    gen->Retry_best_Score_txt = retry_best->object().handle();
    gen->Retry_current_Score_txt = retry_current->object().handle();
    gen->Compelet_best_rec = ref(complete_best);
    gen->floting_Score_txt = floating->object().handle();
    gen->Retry_menu = panel->handle();
    gen->CompeleteLevel = complete->handle();
    gen->Main_camera_to_right = ref(camera);
  }
};

}  // namespace runtest
