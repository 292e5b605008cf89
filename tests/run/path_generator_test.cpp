// The run controller in a scene built in code: what creation makes of the saved values, the
// take-off hover, the finish push, the timed routines, the lose-camera drift, the win sequence
// and the re-queued segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "run_scene.h"
#include "state/prefs_keys.h"
#include "state/registry.h"

using namespace runtest;
using platform::core::Color;
using platform::core::Color32;

namespace {

class PathGeneratorTest : public RunScene {};

constexpr int k_unsaved = INT_MIN;

struct CreationCase {
  int level;    // saved "cur_lvl_txt", or k_unsaved
  int next;     // saved "nxt_lvl_txt", or k_unsaved
  int bestrec;  // saved "bestrec", or k_unsaved
  float speed;
  float air;
  int current_no;
  int next_no;
};

}  // namespace

// The ladder uses the level as saved; a fresh player (total record 0) then restarts at 1 and 2,
// which are saved; anyone else loads both level keys as they are, odd values included.
TEST_F(PathGeneratorTest, CreationChoosesSpeedAndLevelNumbers) {
  const CreationCase cases[] = {
      {k_unsaved, k_unsaved, k_unsaved, 5.0f, 3.0f, 1, 2},
      {7, 8, 0, 8.0f, 4.0f, 1, 2},
      {35, 36, 10, 12.0f, 5.5f, 35, 36},
      {36, 37, 10, 12.5f, 5.0f, 36, 37},
      {375, 376, 1, 18.5f, 11.0f, 375, 376},
      {376, 377, 1, 19.0f, 12.0f, 376, 377},
      {-3, -2, 4, 7.0f, 4.0f, -3, -2},
      {1000000, 1000001, 4, 19.0f, 12.0f, 1000000, 1000001},
      {0, k_unsaved, 5, 5.0f, 3.0f, 0, 0},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    if (c.level != k_unsaved) save(state::k_cur_lvl_txt, c.level);
    if (c.next != k_unsaved) save(state::k_nxt_lvl_txt, c.next);
    if (c.bestrec != k_unsaved) save(state::k_bestrec, c.bestrec);
    wake();
    SCOPED_TRACE(c.level);
    EXPECT_EQ(gen->ShiftSpeed, c.speed);
    EXPECT_EQ(air->simulation_speed, c.air);
    EXPECT_EQ(gen->airSpeed_simulationspeed, c.air);
    EXPECT_EQ(gen->CurrentLevelNo, c.current_no);
    EXPECT_EQ(gen->NextLevelNo, c.next_no);
    EXPECT_EQ(cur_lvl->text, std::to_string(c.current_no));
    EXPECT_EQ(nxt_lvl->text, std::to_string(c.next_no));
    if (c.bestrec == 0 || c.bestrec == k_unsaved) {
      EXPECT_EQ(saved(state::k_cur_lvl_txt), 1);
      EXPECT_EQ(saved(state::k_nxt_lvl_txt), 2);
    } else {
      // Not rewritten.
      EXPECT_EQ(saved(state::k_cur_lvl_txt, k_unsaved), c.level);
      EXPECT_EQ(saved(state::k_nxt_lvl_txt, k_unsaved), c.next);
    }
  }
}

TEST_F(PathGeneratorTest, CreationSetsTheFixedStartValuesAndCaches) {
  save(state::k_cur_rec, 4);
  save(state::k_bestrec, 11);
  gen->Distance = 9.0f;
  gen->amount_ball_recive = 3;
  gen->emojichanceps = 7;
  wake();
  EXPECT_EQ(state::game(*w).alter_addpath.get(), gen);
  ASSERT_EQ(gen->Bodies.size(), 1u);
  EXPECT_EQ(gen->Bodies[0].get(), head);
  EXPECT_EQ(gen->Distance, 1.0f);
  EXPECT_EQ(gen->bounceMode, 0);
  EXPECT_EQ(gen->emojichanceps, 1);
  EXPECT_EQ(gen->amount_ball_recive, 15);
  EXPECT_EQ(gen->Score_record, 4);
  EXPECT_EQ(gen->best_Record, 11);
  EXPECT_EQ(floating->text, "+1");
  EXPECT_EQ(floating->color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(gen->plus_score_txtmesh.get(), floating);
  EXPECT_EQ(gen->retry_best_reco_txt.get(), retry_best);
  EXPECT_EQ(gen->retry_current_reco_txt.get(), retry_current);
  EXPECT_EQ(gen->jump_audio.get(), w->find("Jump")->get_component<platform::audio::AudioSource>());
  EXPECT_EQ(gen->emojies.size(), 4u);
}

// The start screen keeps its scene texts until the player has scored or holds a record.
TEST_F(PathGeneratorTest, StartScreenTexts) {
  struct Case {
    int cur_rec, bestrec;
    const char* best_text;
    const char* current_text;
  };
  const Case cases[] = {
      {0, 0, "scene best", "scene current"},  {3, 0, "Total: 0", "3"},   {0, 9, "Total: 9", "0"},
      {-2, 0, "scene best", "scene current"}, {-2, 1, "Total: 1", "-2"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    save(state::k_cur_rec, c.cur_rec);
    save(state::k_bestrec, c.bestrec);
    wake();
    SCOPED_TRACE(c.cur_rec * 100 + c.bestrec);
    EXPECT_EQ(tap_best->text, c.best_text);
    EXPECT_EQ(tap_current->text, c.current_text);
  }
}

// Whatever the seed, a run starts with path and obstacles in different palette slots.
TEST_F(PathGeneratorTest, FirstColoursComeFromDifferentSlots) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    TearDown();
    SetUp();
    w->random().seed_with(seed);
    wake();
    int p = -1, o = -1;
    for (int i = 0; i < 5; ++i) {
      if (gen->PathColor[i] == gen->LerpedColor_pth_cltr) p = i;
      if (gen->obstacleColor[i] == gen->LerpedColor_obst_mat1) o = i;
    }
    ASSERT_GE(p, 0);
    ASSERT_GE(o, 0);
    // Slots 0, 1, 2 and 4 hold the same colour in both palettes; only 3 differs.
    EXPECT_NE(p, o) << seed;
    EXPECT_EQ(gen->LerpedColor_pth_cltr1, gen->LerpedColor_pth_cltr);
    EXPECT_EQ(gen->LerpedColor_obst_mat2, gen->LerpedColor_obst_mat1);
  }
  EXPECT_EQ(gen->PathColor[3], (Color32{143, 200, 64, 255}));
  EXPECT_EQ(gen->obstacleColor[3], (Color32{143, 224, 64, 255}));
}

// The stored 8-bit colour truncates every frame: falling channels arrive, rising ones stall.
TEST_F(PathGeneratorTest, ColourDriftTruncatesAndPaintsTheSharedMaterials) {
  wake();
  track->path_mat_color = std::make_shared<platform::core::Material>();
  track->obstacle_mat_color = std::make_shared<platform::core::Material>();
  gen->LerpedColor_pth_cltr = {230, 32, 32, 255};
  gen->LerpedColor_pth_cltr1 = {49, 87, 241, 255};
  gen->LerpedColor_obst_mat1 = {10, 10, 10, 255};
  gen->LerpedColor_obst_mat2 = {10, 10, 10, 255};
  frames(60 * 20);
  EXPECT_EQ(gen->LerpedColor_pth_cltr, (Color32{49, 32, 182, 255}));
  EXPECT_EQ(track->path_mat_color->color(), platform::core::to_color(Color32{49, 32, 182, 255}));
  EXPECT_EQ(track->obstacle_mat_color->color(), platform::core::to_color(Color32{10, 10, 10, 255}));

  // Without a path material nothing drifts.
  track->path_mat_color.reset();
  gen->LerpedColor_pth_cltr1 = {0, 0, 0, 255};
  frames(10);
  EXPECT_EQ(gen->LerpedColor_pth_cltr, (Color32{49, 32, 182, 255}));
}

// During the hover the ball's velocity is (0, 0.8, 0) after every frame, whatever happened to
// it in between; the first run of the hover routine to finish ends it after `Distance`.
TEST_F(PathGeneratorTest, HoverHoldsTheVelocityForOneSecond) {
  body->set_use_gravity(true);
  wake();
  frames(1);
  gen->Bounce_bool = true;
  int held = 0;  // frames after which the hover still holds
  for (int i = 0; i < 200 && gen->Bounce_bool; ++i) {
    body->set_velocity({3, -7, 1});
    frames(1);
    if (!gen->Bounce_bool) break;
    ++held;
    ASSERT_EQ(body->velocity(), glm::vec3(0, 0.8f, 0)) << held;
  }
  // One second at 60 frames per second; the routine resumes in the first frame at or after its
  // due time, which float time may put one frame later.
  EXPECT_GE(held, 60);
  EXPECT_LE(held, 61);
  frames(5);
  EXPECT_LT(body->velocity().y, 0.8f);  // gravity takes over again
}

// After the finish the ball is pushed along its own forward axis in every physics step.
TEST_F(PathGeneratorTest, FinishPushAlongTheBallsForwardEveryStep) {
  body->set_mass(2.0f);
  head->transform().set_euler_angles({0, 90, 0});
  wake();
  frames(1, 0.02f);
  EXPECT_EQ(body->velocity(), glm::vec3(0.0f));
  gen->LevelFinished = true;
  frames(10, 0.02f);  // one physics step per frame
  // 50 units of force on 2 units of mass for 10 steps of 0.02 s.
  EXPECT_NEAR(body->velocity().x, 5.0f, 1e-3f);
  EXPECT_NEAR(body->velocity().z, 0.0f, 1e-3f);
}

TEST_F(PathGeneratorTest, TimedRoutinesActAfterTheirWait) {
  save(state::k_ch_indx, 11);
  wake();
  frames(1);

  // The collider goes off 0.3 s after the call, not before.
  call(gen, "dis_player_collider");
  frames(17);  // 0.283 s
  EXPECT_TRUE(coll->enabled());
  frames(2);
  EXPECT_FALSE(coll->enabled());

  gen->bounceMode = 2;
  gen->start_routine(gen->Handlethegame(1.5f));
  seconds(1.45f);
  EXPECT_EQ(gen->bounceMode, 2);
  seconds(0.1f);
  EXPECT_EQ(gen->bounceMode, 0);

  // Characters 11 and 12 get their one-shot animation rewound; others keep it.
  model_anim->play("heart_bit");
  call(gen, "rebind_anim_charactor");
  frames(17);
  EXPECT_EQ(model_anim->state(), "heart_bit");
  frames(2);
  EXPECT_EQ(model_anim->state(), "");

  save(state::k_ch_indx, 5);
  model_anim->play("heart_bit");
  call(gen, "rebind_anim_charactor");
  seconds(0.5f);
  EXPECT_EQ(model_anim->state(), "heart_bit");
}

// A new drift run starts after every frame while the flag is set; each moves the camera once
// and logs once when it ends; the first to end clears the flag.
TEST_F(PathGeneratorTest, LoseCameraDrift) {
  wake();
  menu->StartgameBool = true;  // in the menu, the menu itself eases the camera
  frames(1);
  const glm::vec3 start = camera_obj->transform().position();
  gen->move_loser_cam = true;
  frames(1);
  const float f = 5.0f * k_dt;
  const glm::vec3 after_one = camera_obj->transform().position();
  EXPECT_NEAR(after_one.x, start.x + 0.5f * f, 1e-5f);
  EXPECT_NEAR(after_one.z, start.z - 1.0f * f, 1e-5f);
  EXPECT_EQ(after_one.y, start.y);
  EXPECT_TRUE(music->mute);
  EXPECT_EQ(lose_panel->alpha, 1.0f);
  EXPECT_TRUE(lose_panel->blocks_input);
  EXPECT_EQ(progress->alpha, 0.0f);
  EXPECT_FALSE(air->is_emitting());

  int runs = 1;
  while (gen->move_loser_cam && runs < 500) {
    frames(1);
    if (gen->move_loser_cam) ++runs;
  }
  EXPECT_GE(runs, 120);
  EXPECT_LE(runs, 121);
  auto failed = [this] { return std::count(log.begin(), log.end(), "Game Failed"); };
  EXPECT_EQ(failed(), 1);
  seconds(2.5f);
  EXPECT_EQ(failed(), 1);  // the later drift routines end too, but the loss is logged once
}

// A won level: the sounds and celebration, the saved score and total record, and the scene
// load 4 s later, after which the lives are topped up toward 20.
TEST_F(PathGeneratorTest, PlayerWonSavesAndReloadsWithLives) {
  struct Case {
    int lives_before, lives_after;
  };
  for (const Case c : {Case{17, 20}, Case{15, 20}, Case{3, 8}, Case{20, 20}, Case{25, 25}, Case{-3, 2}}) {
    TearDown();
    SetUp();
    save(state::k_bestrec, 3);
    wake();
    frames(1);
    SCOPED_TRACE(c.lives_before);
    state::game(*w).LifeCounter = c.lives_before;
    gen->Score_record = 7;
    call(gen, "Player_won");
    EXPECT_EQ(saved(state::k_cur_rec), 7);
    EXPECT_EQ(saved(state::k_bestrec), 10);
    EXPECT_EQ(retry_current->text, "7");
    EXPECT_EQ(retry_best->text, "Total: 10");
    EXPECT_EQ(complete_best->text, "Total: 10");
    EXPECT_TRUE(music->mute);
    EXPECT_TRUE(win_sound->is_playing());
    EXPECT_EQ(complete_anim->state(), "Comp_lvl");
    for (auto* fx : cards) EXPECT_TRUE(fx->is_playing());

    seconds(0.35f);
    EXPECT_FALSE(coll->enabled());
    seconds(1.7f);
    EXPECT_TRUE(restart->interactable);
    EXPECT_TRUE(restart->blocks_input);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(state::game(*w).LifeCounter, c.lives_before);
    seconds(2.0f);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], "Game");
    EXPECT_EQ(state::game(*w).LifeCounter, c.lives_after);
    if (c.lives_before < 20)
      EXPECT_EQ(saved(state::k_LifeCounter), c.lives_after);
    else
      EXPECT_FALSE(w->prefs().has(state::k_LifeCounter));
  }
}

TEST_F(PathGeneratorTest, PlayerWonWrapsAnOverfullRecordInsteadOfFailing) {
  save(state::k_bestrec, INT_MAX);
  wake();
  gen->Score_record = 2;
  gen->Player_won();
  EXPECT_EQ(saved(state::k_bestrec), INT_MIN + 1);
}

// The last segment moves behind the one before it with the track's spacing, and shows its
// first two obstacles again if they were hidden.
TEST_F(PathGeneratorTest, AddToQueuPlacesTheLastSegmentBehindThePrevious) {
  wake();
  Object* prev = add_segment({0.0f, -1.0f, 100.0f}, 40.0f);
  Object* last = add_segment({0.4f, -5.0f, 3.0f}, 60.0f);
  for (int i = 0; i < 2; ++i) {
    last->child(i)->get_component<platform::core::MeshRenderer>()->set_enabled(false);
    last->child(i)->get_component<platform::physics::BoxCollider>()->set_enabled(false);
  }
  call(gen, "add_to_Queu");
  EXPECT_EQ(last->transform().position(), glm::vec3(0.0f, -2.0f, 100.0f + 50.0f + 35.0f));
  EXPECT_EQ(prev->transform().position(), glm::vec3(0.0f, -1.0f, 100.0f));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(last->child(i)->get_component<platform::core::MeshRenderer>()->enabled());
    EXPECT_TRUE(last->child(i)->get_component<platform::physics::BoxCollider>()->enabled());
  }

  // With the first obstacle shown, a hidden second one stays hidden.
  last->child(1)->get_component<platform::core::MeshRenderer>()->set_enabled(false);
  call(gen, "add_to_Queu");
  EXPECT_FALSE(last->child(1)->get_component<platform::core::MeshRenderer>()->enabled());
}

TEST_F(PathGeneratorTest, AddToQueuNeedsTwoSegments) {
  wake();
  Object* only = add_segment({0.0f, 0.0f, 10.0f}, 40.0f);
  call(gen, "add_to_Queu");
  EXPECT_EQ(only->transform().position(), glm::vec3(0.0f, 0.0f, 10.0f));
  track->_path.clear();
  call(gen, "add_to_Queu");
}

// The head flash: towards the flash colour by the game time (at most 1), back 0.5 s later; an
// index outside the catalogue only clears the flag.
TEST_F(PathGeneratorTest, HeadFlashPaintsAndRestores) {
  wake();
  seconds(1.2f);
  auto* material = head->get_component<platform::core::MeshRenderer>()->material();
  material->set_color({0.5f, 0.5f, 0.5f, 1});
  set_field(gen, "red_head", true);
  frames(1);
  EXPECT_EQ(material->color(), (Color{1, 0, 0, 1}));
  EXPECT_TRUE(field(gen, "red_head").as<bool>());
  seconds(0.55f);
  EXPECT_FALSE(field(gen, "red_head").as<bool>());
  seconds(0.6f);
  EXPECT_EQ(material->color(), (Color{0, 0, 0, 1}));

  save(state::k_ch_indx, 99);
  material->set_color({0.5f, 0.5f, 0.5f, 1});
  set_field(gen, "red_head", true);
  frames(1);
  EXPECT_FALSE(field(gen, "red_head").as<bool>());
  EXPECT_EQ(material->color(), (Color{0.5f, 0.5f, 0.5f, 1}));
}

// Every field of the data model is registered, so the scene sets it and the console prints it.
TEST_F(PathGeneratorTest, EveryFieldIsRegistered) {
  const char* names[] = {"Bounce_bool",
                         "OpenTGate",
                         "LevelFinished",
                         "PathName1",
                         "PathName2",
                         "Bodies",
                         "Distance",
                         "ShiftSpeed",
                         "savedSpeed",
                         "bounceMode",
                         "DestroyBallPos",
                         "red_head",
                         "time_colde",
                         "hit",
                         "emojichanceps",
                         "CurrentLevelNo",
                         "NextLevelNo",
                         "cut_obstacle",
                         "Score_record",
                         "best_Record",
                         "LerpedColor_pth_cltr",
                         "LerpedColor_pth_cltr1",
                         "LerpedColor_obst_mat1",
                         "LerpedColor_obst_mat2",
                         "Score_anim",
                         "Retry_menu",
                         "CompeleteLevel",
                         "Main_camera_to_right",
                         "move_loser_cam",
                         "floting_Score_txt",
                         "Retry_best_Score_txt",
                         "Retry_current_Score_txt",
                         "Tap_TP_currnet_Score",
                         "Tap_TP_best_Score",
                         "amount_ball_recive",
                         "Ball_gain",
                         "emoji",
                         "emojies",
                         "Speed_line",
                         "airSpeed_simulationspeed",
                         "CollisionEffect",
                         "AirSpeed",
                         "destroyballeffect",
                         "deactive_raycast",
                         "alter_addpath",
                         "emoji_animator",
                         "score_anim_comp",
                         "emoji_rect",
                         "plus_score_txtmesh",
                         "emoji_img",
                         "emoji_txt",
                         "retry_best_reco_txt",
                         "retry_current_reco_txt",
                         "score_anim_txt",
                         "cur_lvl_txt_obj",
                         "nxt_lvl_txt_obj",
                         "Compelet_best_rec",
                         "Compelet_score_txt",
                         "jump_audio",
                         "emoji_canvas",
                         "collector_rend",
                         "colletctor_rend1",
                         "PathColor",
                         "obstacleColor",
                         "Ads"};
  const auto& fields = gen->class_info().fields;
  ASSERT_EQ(fields.size(), std::size(names));
  for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].name, names[i]);
}
