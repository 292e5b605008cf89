// The run's test scene with its feedback: the praise popup (animator, picture, word, canvas
// group), the score counter, the sounds, effects and pictures that the jumps, the loss and the
// pickups use, and the menu's progress bar. Built on RunScene: change values, then `wake()`.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "run_scene.h"

namespace runtest {

class FeedbackScene : public RunScene {
 protected:
  Object* popup = nullptr;
  platform::anim::Animator* popup_anim = nullptr;
  platform::ui::Image* popup_img = nullptr;
  platform::ui::Text* popup_word = nullptr;
  platform::ui::CanvasGroup* popup_group = nullptr;
  Object* counter = nullptr;
  platform::anim::Animator* counter_anim = nullptr;
  platform::ui::Text* counter_text = nullptr;
  platform::audio::AudioSource* gain = nullptr;
  platform::audio::AudioSource* lose_sound = nullptr;
  platform::audio::AudioSource* jump_sound = nullptr;
  platform::anim::ParticleSystem* landing_fx = nullptr;
  platform::anim::ParticleSystem* pickup_fx = nullptr;
  Object* speed_lines = nullptr;
  platform::ui::RectTransform* bar = nullptr;

  void SetUp() override {
    RunScene::SetUp();
    using namespace platform;
    // The popup's clip fades it in and back out to alpha 0, as the scene's does.
    popup = w->create_object("emoji");
    popup->add_component<ui::RectTransform>();
    popup_img = popup->add_component<ui::Image>();
    popup_group = popup->add_component<ui::CanvasGroup>();
    popup_group->alpha = 0.0f;
    popup_anim = popup->add_component<anim::Animator>();
    auto ctrl = std::make_shared<anim::AnimatorController>();
    EXPECT_EQ(anim::controller_from_json(nlohmann::json::parse(R"([
        {"name": "Emoji_emotion", "length": 1.2,
         "curves": [{"path": "", "property": "CanvasGroup.alpha", "keys": [[0, 0], [0.2, 1], [0.9, 1], [1.2, 0]]}]}])"),
                                         *ctrl),
              "");
    popup_anim->set_controller(ctrl);
    popup_word = w->create_object("word", popup)->add_component<ui::Text>();

    counter = w->create_object("Score_anim");
    counter_text = counter->add_component<ui::Text>();
    counter_anim = add_animator(*counter, {"Score_crown"});

    gain = w->create_object("Gain_catch")->add_component<audio::AudioSource>();
    lose_sound = w->create_object("Lose")->add_component<audio::AudioSource>();
    jump_sound = w->find("Jump")->get_component<audio::AudioSource>();
    landing_fx = w->create_object("CollisionEffect")->add_component<anim::ParticleSystem>();
    landing_fx->play_on_awake = false;
    landing_fx->loop = false;
    landing_fx->duration = 0.3f;
    pickup_fx = w->create_object("destroyballeffect")->add_component<anim::ParticleSystem>();
    pickup_fx->play_on_awake = false;
    pickup_fx->loop = false;
    pickup_fx->duration = 0.3f;
    speed_lines = w->create_object("Speed_lines");
    bar = w->create_object("progress_anim")->add_component<ui::RectTransform>();
    bar->size_delta = {0.0f, 100.0f};

    gen->emoji = popup->handle();
    gen->Score_anim = counter->handle();
    gen->Ball_gain = ref(gain);
    gen->CollisionEffect = ref(landing_fx);
    gen->destroyballeffect = ref(pickup_fx);
    gen->emojies = {{"praise_0"}, {"praise_1"}, {"praise_2"}, {"praise_3"}, {"praise_4"}};
  }
};

}  // namespace runtest
