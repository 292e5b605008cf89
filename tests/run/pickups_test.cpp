// Collecting pickup balls in a scene built in code: the value ladder by the saved level, the
// floating text copy, the score counter, the rising pickup sound, the characters' reactions and
// the praise popup's rule. Pickups are handed to the run controller as the physics would deliver
// a trigger entry.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "feedback_scene.h"
#include "state/prefs_keys.h"

using namespace runtest;
using platform::core::Color;

namespace {

class PickupsTest : public FeedbackScene {
 protected:
  Object* segment = nullptr;

  // A pickup ball standing on the segment at world (x, 20.08, z).
  Object* pickup(float x, float z) {
    Object* b = w->create_object("Ball", segment);
    b->set_tag("tail");
    b->transform().set_position({x, 20.08f, z});
    return b;
  }
  void wake_at_level(int level) {
    save(state::k_bestrec, 1);
    save(state::k_cur_lvl_txt, level);
    segment = add_segment({0.0f, 0.0f, 0.0f}, 40.0f);
    wake();
    frames(1);
  }
  static void expect_near(glm::vec3 got, glm::vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
  }
  std::vector<Object*> floating_copies() {
    std::vector<Object*> out;
    for (Object* r : w->roots())
      if (r->get_component<platform::ui::TextMesh>() && !r->is_template()) out.push_back(r);
    return out;
  }
};

}  // namespace

TEST_F(PickupsTest, CollectingAPickup) {
  floating->color = {0, 0, 0, 1};
  wake_at_level(3);
  gen->Score_record = 0;
  floating->color = {0, 0, 0, 1};
  Object* b = pickup(0.25f, -12.0f);

  gen->on_trigger_enter(*b);
  EXPECT_FALSE(b->active_self());
  expect_near(gen->DestroyBallPos, {0.25f, 20.08f, -12.0f});
  expect_near(pickup_fx->transform().position(), {0.25f, 20.08f, -12.0f});
  EXPECT_TRUE(pickup_fx->is_playing());
  EXPECT_EQ(gen->Score_record, 1);
  EXPECT_EQ(floating->text, "+1");
  EXPECT_EQ(floating->color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(gen->amount_ball_recive, 15);
  EXPECT_EQ(gen->emojichanceps, 2);
  // The copy: mirrored across the centre line and further out, unrotated, with the points.
  auto copies = floating_copies();
  ASSERT_EQ(copies.size(), 1u);
  expect_near(copies[0]->transform().position(), {-0.375f, 20.08f, -12.0f});
  EXPECT_EQ(copies[0]->transform().rotation(), glm::quat(1, 0, 0, 0));
  EXPECT_EQ(copies[0]->get_component<platform::ui::TextMesh>()->text, "+1");
  EXPECT_EQ(counter_anim->state(), "Score_crown");
  EXPECT_EQ(counter_text->text, "1");
  EXPECT_TRUE(gain->is_playing());
  EXPECT_FLOAT_EQ(gain->pitch, 1.2f);

  // Two in one frame: each counts with all its steps.
  gen->on_trigger_enter(*pickup(-0.25f, -11.0f));
  gen->on_trigger_enter(*pickup(0.25f, -10.0f));
  EXPECT_EQ(gen->Score_record, 3);
  EXPECT_EQ(gen->emojichanceps, 4);
  EXPECT_FLOAT_EQ(gain->pitch, 1.6f);
  EXPECT_EQ(gain->play_count(), 3u);
  EXPECT_EQ(floating_copies().size(), 3u);
  EXPECT_EQ(counter_text->text, "3");
}

// The saved level is read at each pickup.
TEST_F(PickupsTest, ValueByLevel) {
  struct Case {
    int level, points;
    const char* text;
    int threshold;
  };
  for (const Case c : {Case{3, 1, "+1", 15}, Case{199, 30, "+30", 7}, Case{200, 30, "+30", 7}, Case{201, 45, "+45", 7},
                       Case{50, 8, "+8", 11}}) {
    TearDown();
    SetUp();
    wake_at_level(c.level);
    gen->Score_record = 10;
    gen->on_trigger_enter(*pickup(0.25f, 0.0f));
    SCOPED_TRACE(c.level);
    EXPECT_EQ(gen->Score_record, 10 + c.points);
    EXPECT_EQ(floating->text, c.text);
    EXPECT_EQ(gen->amount_ball_recive, c.threshold);
    ASSERT_EQ(floating_copies().size(), 1u);
    EXPECT_EQ(floating_copies()[0]->get_component<platform::ui::TextMesh>()->text, c.text);
  }
  // A level saved during the run counts from the next pickup on.
  save(state::k_cur_lvl_txt, 5);
  gen->on_trigger_enter(*pickup(0.25f, 1.0f));
  EXPECT_EQ(gen->Score_record, 10 + 8 + 2);
}

TEST_F(PickupsTest, OnlyPickupBallsAreCollected) {
  wake_at_level(3);
  Object* other = pickup(0.25f, 0.0f);
  other->set_tag("Obstacle");
  gen->on_trigger_enter(*other);
  other->set_tag("Touch");
  gen->on_trigger_enter(*other);
  EXPECT_TRUE(other->active_self());
  EXPECT_EQ(gen->Score_record, 0);
  EXPECT_EQ(gen->emojichanceps, 1);
  EXPECT_TRUE(floating_copies().empty());
  EXPECT_FALSE(gain->is_playing());
  EXPECT_TRUE(player->enabled());
}

// Characters 11 and 12 react to a pickup with a one-shot animation, rewound 0.3 s later.
TEST_F(PickupsTest, CharacterReactions) {
  struct Case {
    int ch;
    const char* state;
  };
  for (const Case c : {Case{11, "heart_bit"}, Case{12, "vlc_anim"}, Case{5, ""}}) {
    TearDown();
    SetUp();
    save(state::k_ch_indx, c.ch);
    wake_at_level(3);
    gen->on_trigger_enter(*pickup(0.25f, 0.0f));
    SCOPED_TRACE(c.ch);
    EXPECT_EQ(model_anim->state(), c.state);
    seconds(0.35f);
    EXPECT_EQ(model_anim->state(), "");
  }
}

// The popup rule, over many seeds. Each pickup draws r (2 to 5 while the score is at most 4,
// else 4 to 9); only r equal to the counter, with the popup hidden, starts a popup, whose word
// is drawn between two draws a and b from 1 to 6.
TEST_F(PickupsTest, PraisePopupRule) {
  wake_at_level(3);
  struct Case {
    int counter_before;  // the pickup makes it one more
    int score_before;    // a pickup at level 3 adds 1
    float alpha;
    int r_min, r_max;  // the draw's range, or 0 when no popup may start
  };
  const Case cases[] = {
      {1, 0, 0.0f, 2, 5},   // the first pickup of a scene: 1 in 4
      {3, 2, 0.0f, 2, 5},   //
      {5, 3, 0.0f, 0, 0},   // counter 6 is past every low draw
      {3, 10, 0.0f, 4, 9},  // a higher score draws from 4 to 9: 1 in 6
      {8, 10, 0.0f, 4, 9},  //
      {9, 10, 0.0f, 0, 0},  // counter 10: no draw reaches it
      {1, 0, 0.5f, 0, 0},   // the popup is showing
      {1, 0, 1.0f, 0, 0},
  };
  constexpr int k_seeds = 600;
  std::map<std::string, int> words;
  for (const Case& c : cases) {
    int popups = 0;
    for (int seed = 1; seed <= k_seeds; ++seed) {
      popup_anim->rebind();
      popup_group->alpha = c.alpha;
      popup_word->text = "";
      gen->emojichanceps = c.counter_before;
      gen->Score_record = c.score_before;
      w->random().seed_with(static_cast<std::uint64_t>(seed));
      // The draws the collection is going to make, from a copy of the generator.
      platform::core::Random probe = w->random();
      const bool low = c.score_before + 1 <= 4;
      const int r = low ? probe.range(2, 5) : probe.range(4, 9);
      const int a = probe.range(1, 6);
      const int b = probe.range(1, 6);
      const int k = a < b ? probe.range(a, b - 1) : a > b ? probe.range(b, a) : a;
      const auto jumps_before = jump_sound->play_count();

      gen->on_trigger_enter(*pickup(0.25f, 0.0f));
      const bool shown = popup_anim->state() == "Emoji_emotion";
      ASSERT_EQ(shown, c.alpha == 0.0f && r == c.counter_before + 1) << seed;
      if (!shown) {
        EXPECT_EQ(popup_word->text, "");
        EXPECT_EQ(jump_sound->play_count(), jumps_before);
        continue;
      }
      ++popups;
      const char* k_words[] = {"Nice!", "WoW!", "Amazing", "Great", "Super!", "Fantastic!"};
      const int k_pictures[] = {1, 2, 3, 4, 4, 4};
      ASSERT_GE(k, 1);
      ASSERT_LE(k, 6);
      EXPECT_EQ(popup_word->text, k_words[k - 1]) << seed;
      EXPECT_EQ(popup_img->sprite.name, "praise_" + std::to_string(k_pictures[k - 1])) << seed;
      EXPECT_EQ(jump_sound->play_count(), jumps_before + 1);
      ++words[popup_word->text];
    }
    SCOPED_TRACE(c.counter_before);
    if (c.r_max == 0) {
      EXPECT_EQ(popups, 0);
    } else {
      // One chance in (r_max - r_min + 1): within about four standard deviations.
      const double p = 1.0 / (c.r_max - c.r_min + 1);
      const double mean = k_seeds * p, sd = std::sqrt(k_seeds * p * (1 - p));
      EXPECT_GT(popups, mean - 4 * sd);
      EXPECT_LT(popups, mean + 4 * sd);
    }
  }
  // Every word comes up.
  EXPECT_EQ(words.size(), 6u);
}
