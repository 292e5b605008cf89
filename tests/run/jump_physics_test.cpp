// The jump on the real scene, with its real physics: at several level speeds and on several
// tracks, the ball rolls the centre line (clear of both obstacle lanes) over the whole level.
// Every take-off must come just after the far end of the segment has passed under the ball, and
// every landing on top of the next segment, one unit lower, near its start; the level ends with
// the take-off from the last segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "menu/menu_ui.h"
#include "platform/core/object.h"
#include "platform/physics/collider.h"
#include "host/host.h"
#include "run/path_generator.h"
#include "run/player.h"
#include "run/speed_ladder.h"
#include "state/prefs_keys.h"
#include "state/registry.h"
#include "track/pathmaker.h"

namespace {

using platform::core::Object;

constexpr float k_ball_z = -19.9f;
// A segment is 40 tall: its top face lies 20 above its centre.
constexpr float k_half_height = 20.0f;

struct Jump {
  float far_end_passed = 0.0f;  // how far behind the ball the far end was at take-off
  float landed_past_near_end = 0.0f;
  float height_over_top = 0.0f;  // ball centre over the landed segment's top face
  float drop = 0.0f;             // how much lower the landed segment is than the one left
};

struct LevelRun {
  std::vector<Jump> jumps;
  std::vector<float> landing_speeds;
  std::size_t segments = 0;
  bool finished = false;
  bool lost = false;
  float worst_z_drift = 0.0f;
};

LevelRun play_centre_line(int level, std::uint64_t seed) {
  std::ostringstream out;
  host::HostOptions options;
  options.seed = seed;
  host::Host host(options, out);
  EXPECT_EQ(host.open(), "");
  host.store().set_int(state::k_bestrec, 1);
  host.store().set_int(state::k_cur_lvl_txt, level);
  host.store().set_int(state::k_nxt_lvl_txt, level + 1);
  EXPECT_EQ(host.launch(), "");
  for (int i = 0; i < 60; ++i) host.frame();

  auto* run = state::game(host.world()).alter_addpath.get();
  auto* player = state::game(host.world()).Player_alter.get();
  auto* track = state::game(host.world()).pathmaker_alter.get();
  auto* menu = state::game(host.world()).menu_ui_alter.get();
  LevelRun result;
  if (!run || !player || !track || !menu) {
    ADD_FAILURE() << "the scene lacks the run's behaviours";
    return result;
  }
  Object* ball = player->BallPlayer.get();
  ball->transform().set_position({0.0f, 20.075f, k_ball_z});
  player->MoveBallLeftRight = 0;
  menu->StartgameBool = true;
  player->Camfix = false;
  player->AllowToRoll = true;
  result.segments = track->_path.size();

  int mode = run->bounceMode;
  std::size_t left = 0;  // segments taken off from
  for (int frame = 0; frame < 60 * 240 && !run->LevelFinished && player->enabled(); ++frame) {
    host.frame();
    // A scene load would replace everything; none comes before the finish.
    if (state::game(host.world()).alter_addpath.get() != run) break;
    const float drift = std::abs(ball->transform().position().z - k_ball_z);
    result.worst_z_drift = std::max(result.worst_z_drift, drift);
    if (run->bounceMode == mode) continue;
    if (mode == 0 && run->bounceMode == 1 && left < track->_path.size()) {
      Object* s = track->_path[left].get();
      Jump j;
      j.far_end_passed = k_ball_z - (s->transform().position().z + s->transform().local_scale().z / 2);
      result.jumps.push_back(j);
      ++left;
    } else if (mode == 1 && run->bounceMode == 2 && left < track->_path.size() && !result.jumps.empty()) {
      Object* s = track->_path[left].get();
      Object* before = track->_path[left - 1].get();
      Jump& j = result.jumps.back();
      j.landed_past_near_end = k_ball_z - (s->transform().position().z - s->transform().local_scale().z / 2);
      j.height_over_top = ball->transform().position().y - (s->transform().position().y + k_half_height);
      j.drop = before->transform().position().y - s->transform().position().y;
      result.landing_speeds.push_back(run->ShiftSpeed);
    }
    mode = run->bounceMode;
  }
  result.finished = run->LevelFinished;
  result.lost = !player->enabled();
  return result;
}

}  // namespace

TEST(JumpPhysics, EveryJumpOfALevelLandsNearTheStartOfTheNextSegment) {
  for (int level : {1, 50, 150, 300, 400}) {
    for (std::uint64_t seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", seed " << seed);
      const LevelRun r = play_centre_line(level, seed);
      ASSERT_FALSE(r.lost);
      ASSERT_TRUE(r.finished);
      ASSERT_EQ(r.jumps.size(), r.segments);
      ASSERT_EQ(r.landing_speeds.size(), r.segments - 1);
      // The ball never travels along the track: no shove from a segment's end.
      EXPECT_LT(r.worst_z_drift, 0.01f);

      float speed = run::speed_for_level(level).shift_speed;
      for (std::size_t i = 0; i < r.jumps.size(); ++i) {
        const Jump& j = r.jumps[i];
        SCOPED_TRACE(i);
        // Within a physics step or two after the far end passed, plus the frame's rush at 22.
        EXPECT_GT(j.far_end_passed, 0.04f);
        EXPECT_LT(j.far_end_passed, 1.5f);
        if (i + 1 == r.jumps.size()) break;  // the last take-off leaves the track
        EXPECT_GT(j.landed_past_near_end, 0.5f);
        EXPECT_LT(j.landed_past_near_end, 4.0f);
        EXPECT_GT(j.height_over_top, 0.05f);
        EXPECT_LT(j.height_over_top, 0.1f);
        EXPECT_FLOAT_EQ(j.drop, 1.0f);
        if (speed < 21.0f) speed += speed > 10.0f ? 0.13f : 0.5f;
        EXPECT_NEAR(r.landing_speeds[i], speed, 1e-4f);
      }
    }
  }
}
