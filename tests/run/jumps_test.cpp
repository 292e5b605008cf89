// The head ball's contacts in a scene built in code: the take-off when a segment contact ends,
// the landing when the next one begins, the loss on an obstacle and the level's finish from the
// last segment. The contacts are handed to the run controller as the physics would deliver them;
// the real physics of a jump is tried on the real scene in jump_physics_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "feedback_scene.h"
#include "state/prefs_keys.h"
#include "state/registry.h"

using namespace runtest;
using platform::core::Color;
using platform::core::Color32;

namespace {

class JumpsTest : public FeedbackScene {
 protected:
  std::vector<Object*> segments;

  void make_track(int count) {
    for (int i = 0; i < count; ++i) segments.push_back(add_segment({0.0f, -1.0f * i, 75.0f * i}, 40.0f));
  }
  // The slot of a palette colour, or -1.
  static int slot_of(const std::array<Color32, 5>& palette, Color32 c) {
    for (int i = 0; i < 5; ++i)
      if (palette[i] == c) return i;
    return -1;
  }
  void take_off(int i) { gen->on_contact_end(*segments[static_cast<std::size_t>(i)]); }
  void land(int i) { gen->on_contact_begin(*segments[static_cast<std::size_t>(i)]); }
};

}  // namespace

TEST_F(JumpsTest, TakeOffFromASegment) {
  make_track(4);
  wake();
  frames(1);
  gen->ShiftSpeed = 7.0f;
  coll->set_radius(0.6f);
  head->transform().set_euler_angles({0.0f, 30.0f, 0.0f});
  air->simulation_speed = 4.0f;
  air->emission_rate = 3.0f;
  popup_anim->play("Emoji_emotion");
  frames(20);
  ASSERT_GT(popup_group->alpha, 0.5f);
  gen->LerpedColor_pth_cltr = {1, 2, 3, 255};
  gen->LerpedColor_obst_mat1 = {4, 5, 6, 255};

  take_off(0);
  EXPECT_TRUE(player->Camfix);
  EXPECT_EQ(player->right_amount, 0.3f);
  EXPECT_EQ(player->left_amount, -0.3f);
  EXPECT_EQ(coll->radius(), 0.5f);
  // The popup is rewound to its rest pose: hidden.
  EXPECT_EQ(popup_group->alpha, 0.0f);
  EXPECT_EQ(popup_anim->state(), "");
  EXPECT_FALSE(segments[0]->active_self());
  EXPECT_TRUE(gen->Bounce_bool);
  EXPECT_EQ(gen->savedSpeed, 7.0f);
  EXPECT_EQ(gen->ShiftSpeed, 22.0f);
  EXPECT_EQ(gen->bounceMode, 1);
  EXPECT_EQ(air->simulation_speed, 15.0f);
  EXPECT_EQ(air->emission_rate, 10.0f);
  EXPECT_FLOAT_EQ(player->TranslateSpeed, 2.3f);
  EXPECT_EQ(head->transform().rotation(), glm::quat(1, 0, 0, 0));
  // Four pieces: the bar grows by 11.5.
  EXPECT_EQ(bar->size_delta, glm::vec2(11.5f, 100.0f));
  EXPECT_FALSE(gen->LevelFinished);
  // New targets from different slots; the current colours drift, they do not jump.
  const int p = slot_of(gen->PathColor, gen->LerpedColor_pth_cltr1);
  const int o = slot_of(gen->obstacleColor, gen->LerpedColor_obst_mat2);
  EXPECT_GE(p, 0);
  EXPECT_GE(o, 0);
  EXPECT_NE(p, o);
  EXPECT_EQ(gen->LerpedColor_pth_cltr, (Color32{1, 2, 3, 255}));
  EXPECT_EQ(gen->LerpedColor_obst_mat1, (Color32{4, 5, 6, 255}));

  // Each take-off adds to the steering speed.
  gen->bounceMode = 0;
  take_off(1);
  EXPECT_FLOAT_EQ(player->TranslateSpeed, 2.6f);
  EXPECT_EQ(bar->size_delta, glm::vec2(23.0f, 100.0f));
}

// A take-off draw of two equal slots aims the path at slot 1 and the obstacles at slot 2.
TEST_F(JumpsTest, EqualTargetDrawsFallBackToSlotsOneAndTwo) {
  make_track(2);
  wake();
  int equal_draws = 0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    w->random().seed_with(seed);
    platform::core::Random probe = w->random();
    const int b = probe.range(0, 4);
    const int c = probe.range(0, 4);
    gen->bounceMode = 0;
    segments[0]->set_active(true);
    take_off(0);
    const int p = slot_of(gen->PathColor, gen->LerpedColor_pth_cltr1);
    const int o = slot_of(gen->obstacleColor, gen->LerpedColor_obst_mat2);
    if (b == c) {
      ++equal_draws;
      EXPECT_EQ(p, 1) << seed;
      EXPECT_EQ(o, 2) << seed;
    } else {
      EXPECT_EQ(p, b) << seed;
      EXPECT_EQ(o, c) << seed;
    }
  }
  EXPECT_GT(equal_draws, 10);
}

// Speed after each landing, from the level speeds 7 and 10 and near the top; the air effect runs
// at its base speed plus the last increment only.
TEST_F(JumpsTest, LandingLadder) {
  struct Case {
    float start;
    float air_base;
    std::vector<float> landings;
  };
  const Case cases[] = {
      {7.0f, 4.0f, {7.5f, 8.0f, 8.5f, 9.0f, 9.5f, 10.0f, 10.5f, 10.63f, 10.76f}},
      {10.0f, 4.5f, {10.5f, 10.63f, 10.76f}},
      {20.9f, 9.0f, {21.03f, 21.03f}},
      {21.0f, 9.0f, {21.0f}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    segments.clear();
    make_track(static_cast<int>(c.landings.size()) + 2);
    wake();
    gen->ShiftSpeed = c.start;
    gen->airSpeed_simulationspeed = c.air_base;
    float before = c.start;
    for (std::size_t i = 0; i < c.landings.size(); ++i) {
      SCOPED_TRACE(testing::Message() << c.start << " landing " << i);
      take_off(static_cast<int>(i));
      EXPECT_EQ(gen->ShiftSpeed, 22.0f);
      EXPECT_EQ(gen->savedSpeed, before);
      land(static_cast<int>(i) + 1);
      EXPECT_NEAR(gen->ShiftSpeed, c.landings[i], 1e-4f);
      EXPECT_NEAR(air->simulation_speed, c.air_base + (c.landings[i] - before), 1e-4f);
      before = gen->ShiftSpeed;
      gen->bounceMode = 0;
    }
  }
}

TEST_F(JumpsTest, LandingOnTheNextSegment) {
  make_track(3);
  wake();
  frames(1);
  gen->ShiftSpeed = 8.0f;
  take_off(0);
  gain->pitch = 2.2f;
  counter_text->color = {1, 0, 0, 1};
  popup_anim->play("Emoji_emotion");
  frames(20);
  head->transform().set_position({0.1f, 19.2f, -19.9f});

  land(1);
  EXPECT_FALSE(player->Camfix);
  EXPECT_EQ(coll->radius(), 0.6f);
  EXPECT_EQ(player->right_amount, 0.24f);
  EXPECT_EQ(player->left_amount, -0.24f);
  EXPECT_EQ(player->TranslateSpeed, 2.0f);
  EXPECT_EQ(gen->bounceMode, 2);
  EXPECT_EQ(gen->ShiftSpeed, 8.5f);
  EXPECT_EQ(air->emission_rate, 3.0f);
  EXPECT_EQ(gain->pitch, 1.0f);
  EXPECT_EQ(popup_group->alpha, 0.0f);
  EXPECT_EQ(counter_text->color, (Color{0.04f, 0.055f, 0.055f, 0.93f}));
  EXPECT_EQ(landing_fx->transform().position(), glm::vec3(0.1f, 19.2f, -19.9f));
  EXPECT_TRUE(landing_fx->is_playing());
  EXPECT_TRUE(segments[1]->active_self());

  // While landed, the segment's contact ending starts no jump and leaves it in place; so does
  // a new contact beginning, which is no landing either.
  seconds(1.4f);
  take_off(1);
  land(2);
  EXPECT_EQ(gen->bounceMode, 2);
  EXPECT_TRUE(segments[1]->active_self());
  EXPECT_EQ(gen->ShiftSpeed, 8.5f);
  seconds(0.15f);
  EXPECT_EQ(gen->bounceMode, 0);
  // Rolling: a contact beginning is no landing.
  land(2);
  EXPECT_EQ(gen->ShiftSpeed, 8.5f);
  EXPECT_EQ(gen->bounceMode, 0);
  take_off(1);
  EXPECT_EQ(gen->bounceMode, 1);
  EXPECT_FALSE(segments[1]->active_self());
}

// The praise counter starts again at a landing once it has reached its threshold.
TEST_F(JumpsTest, LandingResetsAFullPraiseCounter) {
  struct Case {
    int counter, threshold, after;
  };
  make_track(2);
  wake();
  for (const Case c : {Case{15, 15, 1}, Case{16, 15, 1}, Case{14, 15, 14}, Case{7, 7, 1}}) {
    gen->bounceMode = 1;
    gen->emojichanceps = c.counter;
    gen->amount_ball_recive = c.threshold;
    land(1);
    EXPECT_EQ(gen->emojichanceps, c.after) << c.counter << "/" << c.threshold;
  }
}

// Contacts of other kinds, or in the wrong phase, change nothing.
TEST_F(JumpsTest, OtherContactsDoNothing) {
  make_track(2);
  wake();
  Object* wall = w->create_object("Wall");
  for (int phase : {0, 1, 2}) {
    gen->bounceMode = phase;
    gen->ShiftSpeed = 9.0f;
    gen->on_contact_end(*wall);
    gen->on_contact_begin(*wall);
    gen->on_trigger_enter(*wall);
    EXPECT_EQ(gen->bounceMode, phase);
    EXPECT_EQ(gen->ShiftSpeed, 9.0f);
    EXPECT_TRUE(player->enabled());
    EXPECT_EQ(gen->Score_record, 0);
  }
  // An obstacle's contact ending is no take-off.
  gen->bounceMode = 0;
  segments[0]->set_tag("Obstacle");
  take_off(0);
  EXPECT_EQ(gen->bounceMode, 0);
  EXPECT_TRUE(segments[0]->active_self());
}

TEST_F(JumpsTest, LossOnAnObstacle) {
  save(state::k_bestrec, 3);
  make_track(2);
  wake();
  frames(1);
  menu->StartgameBool = true;
  state::game(*w).LifeCounter = 1;
  gen->Score_record = 5;
  head->transform().set_position({0.3f, 20.07f, -19.95f});
  Object* obstacle = segments[0]->child(0);
  obstacle->set_tag("Obstacle");

  gen->on_contact_begin(*obstacle);
  EXPECT_FALSE(coll->enabled());
  EXPECT_TRUE(lose_sound->is_playing());
  // The run beat the total record as it stood when the scene loaded.
  EXPECT_EQ(popup_anim->state(), "Emoji_emotion");
  EXPECT_EQ(popup_img->sprite.name, "praise_0");
  EXPECT_EQ(popup_word->text, "OH! NO");
  EXPECT_EQ(gen->DestroyBallPos, glm::vec3(0.3f, 20.07f, -19.95f));
  EXPECT_FALSE(counter->active_self());
  EXPECT_EQ(saved(state::k_cur_rec), 5);
  EXPECT_EQ(retry_current->text, "5");
  EXPECT_EQ(retry_best->text, "Total: 3");
  EXPECT_FALSE(player->enabled());
  EXPECT_EQ(lose_panel->alpha, 1.0f);
  EXPECT_TRUE(lose_panel->blocks_input);
  EXPECT_EQ(progress->alpha, 0.0f);
  EXPECT_TRUE(gen->move_loser_cam);
  EXPECT_EQ(state::game(*w).LifeCounter, 0);
  EXPECT_EQ(saved(state::k_LifeCounter), 0);
  EXPECT_TRUE(gen->is_invoking());
  EXPECT_EQ(saved(state::k_bestrec), 3);

  frames(1);
  EXPECT_EQ(w->find("Speed_lines"), nullptr);
  EXPECT_EQ(log.size(), 0u);
  seconds(1.05f);
  EXPECT_FALSE(gen->is_invoking());  // the interstitial was asked for
  seconds(0.9f);
  EXPECT_TRUE(gen->move_loser_cam);
  EXPECT_TRUE(log.empty());
  seconds(0.1f);
  EXPECT_FALSE(gen->move_loser_cam);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "Game Failed");
  EXPECT_TRUE(loads.empty());
}

// "OH! NO" only for a run that beat the total record; otherwise the popup stays as it was.
TEST_F(JumpsTest, LostRunPopupOnlyAboveTheRecord) {
  struct Case {
    int score, record;
    bool popup;
  };
  for (const Case c : {Case{5, 3, true}, Case{3, 3, false}, Case{0, 0, false}, Case{1, 0, true}}) {
    TearDown();
    SetUp();
    save(state::k_bestrec, c.record);
    wake();
    gen->Score_record = c.score;
    popup_word->text = "before";
    Object* obstacle = w->create_object("Obstacle");
    obstacle->set_tag("Obstacle");
    gen->on_contact_begin(*obstacle);
    SCOPED_TRACE(c.score);
    EXPECT_EQ(popup_word->text, c.popup ? "OH! NO" : "before");
    EXPECT_EQ(popup_anim->state(), c.popup ? "Emoji_emotion" : "");
  }
}

// Leaving the last segment finishes the level; leaving any other does not.
TEST_F(JumpsTest, TakingOffFromTheLastSegmentFinishesTheLevel) {
  save(state::k_bestrec, 10);
  save(state::k_cur_lvl_txt, 4);
  save(state::k_nxt_lvl_txt, 5);
  make_track(3);
  wake();
  frames(1);
  air->play();
  gen->Score_record = 6;
  take_off(0);
  gen->bounceMode = 0;
  take_off(1);
  gen->bounceMode = 0;
  EXPECT_FALSE(gen->LevelFinished);
  EXPECT_FALSE(gen->OpenTGate);
  EXPECT_EQ(saved(state::k_cur_lvl_txt), 4);

  take_off(2);
  EXPECT_TRUE(gen->LevelFinished);
  EXPECT_TRUE(gen->OpenTGate);
  EXPECT_EQ(gen->CurrentLevelNo, 5);
  EXPECT_EQ(gen->NextLevelNo, 6);
  EXPECT_EQ(saved(state::k_cur_lvl_txt), 5);
  EXPECT_EQ(saved(state::k_nxt_lvl_txt), 6);
  EXPECT_FALSE(air->is_emitting());
  // The win sequence ran.
  EXPECT_TRUE(win_sound->is_playing());
  EXPECT_EQ(saved(state::k_bestrec), 16);
  EXPECT_EQ(complete_best->text, "Total: 16");
  seconds(4.1f);
  ASSERT_EQ(loads.size(), 1u);
}

// Character 2, the droid, folds out its jet for each flight and back in at each landing.
TEST_F(JumpsTest, DroidSwitchesItsAnimationsInTheAir) {
  save(state::k_ch_indx, 2);
  make_track(3);
  w->create_object("Body", model);
  Object* jet_part = w->create_object("Jet", model);
  auto* jet = add_animator(*jet_part, {"jetofdroid"});
  auto* droid_model = add_animator(*w->create_object("DroidModel"), {"jetofdroid"});
  auto* droid = w->create_object("Droid")->add_component<platform::anim::ParticleSystem>();
  player->Plr_ball_child_anim_1 = ref(jet);
  player->Plr_ball_child_anim = ref(droid_model);
  player->DroidComponent = ref<platform::core::Behaviour>(droid);
  wake();
  frames(1);
  jet->speed = 0.0f;

  take_off(0);
  EXPECT_FALSE(droid->enabled());
  EXPECT_EQ(jet->state(), "jetofdroid");
  EXPECT_EQ(jet->speed, 1.0f);
  const glm::vec3 e = jet_part->transform().euler_angles();
  EXPECT_NEAR(e.x, 90.0f, 1e-3f);
  EXPECT_NEAR(e.y, 0.0f, 1e-3f);
  EXPECT_NEAR(e.z, 0.0f, 1e-3f);

  EXPECT_EQ(droid_model->state(), "");

  land(1);
  EXPECT_TRUE(droid->enabled());
  EXPECT_EQ(jet->state(), "");
  EXPECT_EQ(droid_model->state(), "jetofdroid");
}
