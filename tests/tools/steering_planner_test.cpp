// The steering plan, flown frame by frame by the rule the ball obeys (a tap reverses the drift;
// the ball slides one step a frame while strictly inside its limit): which schedules it finds
// for obstacles on alternating and equal sides, tight gaps, a stretch where only the middle is
// free, a hit it cannot help, pickups, and a step that changes in a jump.
#include "tools/steering_planner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tools::SteeringHazard;
using tools::SteeringPickup;
using tools::SteeringPlanner;
using tools::SteeringProblem;

namespace {

constexpr float k_step = 2.0f / 60.0f;  // the ball's slide in a frame at 60 frames a second
constexpr float k_right_lo = 0.02f;     // a ball centre beyond this touches an obstacle on the right
constexpr float k_left_hi = -0.02f;     // ... below this, one on the left

SteeringHazard right(int first, int last) { return {first, last, k_right_lo, 0.58f}; }
SteeringHazard left(int first, int last) { return {first, last, -0.58f, k_left_hi}; }

SteeringProblem problem(float x, int drift, int frames, float step = k_step, float limit = 0.24f) {
  SteeringProblem p;
  p.x = x;
  p.drift = drift;
  p.frames = frames;
  for (int f = 1; f <= frames; ++f) {
    p.step[f] = step;
    p.limit[f] = limit;
  }
  return p;
}

struct Flight {
  int hit_frames = 0;
  int taps = 0;
  int pickups = 0;
};

// Flies the problem as a pilot does: before each frame it plans afresh from where the ball is
// (what is left of the problem, one frame on), takes the plan's first action, and the ball then
// moves by the true step of that frame.
Flight fly(SteeringProblem p) {
  SteeringPlanner planner;
  Flight out;
  float x = p.x;
  int drift = p.drift;
  std::vector<bool> taken(p.pickups.size(), false);
  for (int frame = 1; frame <= p.frames; ++frame) {
    SteeringProblem rest = problem(x, drift, p.frames - frame + 1);
    for (int f = frame; f <= p.frames; ++f) {
      rest.step[f - frame + 1] = p.step[f];
      rest.limit[f - frame + 1] = p.limit[f];
    }
    for (const auto& h : p.hazards)
      rest.hazards.push_back({h.first_frame - frame + 1, h.last_frame - frame + 1, h.x_min, h.x_max});
    for (std::size_t k = 0; k < p.pickups.size(); ++k)
      if (!taken[k]) rest.pickups.push_back({p.pickups[k].frame - frame + 1, p.pickups[k].x_min, p.pickups[k].x_max});
    EXPECT_TRUE(planner.plan(rest));
    const int index = planner.position_index(x, 1e-5f);
    EXPECT_GE(index, 0);
    if (planner.tap_at(0, index, drift)) {
      drift = -drift;
      ++out.taps;
    }
    if (drift > 0 && x < p.limit[frame]) x += p.step[frame];
    if (drift < 0 && x > -p.limit[frame]) x -= p.step[frame];
    for (const auto& h : p.hazards)
      if (frame >= h.first_frame && frame <= h.last_frame && x > h.x_min && x < h.x_max) {
        ++out.hit_frames;
        break;
      }
    for (std::size_t k = 0; k < p.pickups.size(); ++k)
      if (!taken[k] && p.pickups[k].frame == frame && x >= p.pickups[k].x_min && x <= p.pickups[k].x_max) {
        taken[k] = true;
        ++out.pickups;
      }
  }
  return out;
}

struct Case {
  std::string name;
  SteeringProblem problem;
  int hit_frames;
  int taps_at_least;
  int taps_at_most;
  int pickups;
};

std::vector<Case> cases() {
  std::vector<Case> list;
  {
    Case c{"nothing ahead: it never taps", problem(-0.2667f, -1, 60), 0, 0, 0, 0};
    list.push_back(c);
  }
  {
    Case c{"obstacles on alternating sides: one tap per change of side", problem(-0.2667f, -1, 90), 0, 2, 2, 0};
    c.problem.hazards = {right(1, 20), left(30, 50), right(60, 80)};
    list.push_back(c);
  }
  {
    Case c{"two obstacles on the same side: it stays put", problem(-0.2667f, -1, 90), 0, 0, 0, 0};
    c.problem.hazards = {right(1, 20), right(30, 50)};
    list.push_back(c);
  }
  {
    // From -0.2667 the ball needs eight frames to be clear of the left obstacle, which comes
    // six frames after the right one has passed: it must set off while the right one still
    // passes, yet not reach it.
    Case c{"a gap just wide enough: it leaves before the first obstacle has passed",
           problem(-0.2667f, -1, 40),
           0,
           1,
           1,
           0};
    c.problem.hazards = {right(1, 10), left(17, 35)};
    list.push_back(c);
  }
  {
    // Frames 15 to 40 leave only (-0.02, 0.02) free, narrower than two steps: it weaves.
    Case c{
        "both sides blocked for a while: it weaves through the middle", problem(-0.5f * k_step, 1, 70), 0, 20, 70, 0};
    c.problem.hazards = {right(1, 40), left(15, 60)};
    list.push_back(c);
  }
  {
    // Whatever it does, the ball is inside the first hazard for the next three frames; it must
    // turn within the first two of them to clear the later obstacle on the same side.
    Case c{"a hit it cannot help: it still clears the next obstacle", problem(0.2f, 1, 60), 3, 1, 1, 0};
    c.problem.hazards = {{1, 3, 0.05f, 0.58f}, right(8, 30)};
    list.push_back(c);
  }
  {
    Case c{"pickups on the free side and after the obstacle: both taken", problem(-0.2667f, -1, 70), 0, 1, 1, 2};
    c.problem.hazards = {right(1, 30)};
    c.problem.pickups = {{10, -0.38f, -0.12f}, {55, 0.12f, 0.38f}};
    list.push_back(c);
  }
  {
    Case c{"a pickup beside an obstacle: left where it is", problem(-0.2667f, -1, 60), 0, 0, 0, 0};
    c.problem.hazards = {right(1, 30)};
    c.problem.pickups = {{15, 0.12f, 0.38f}};
    list.push_back(c);
  }
  {
    // A jump from frame 12 on: the ball slides 15% faster and to 0.3.
    Case c{"a jump changes the step and the limits: still clear", problem(0.2667f, 1, 120), 0, 2, 4, 0};
    for (int f = 12; f <= 120; ++f) {
      c.problem.step[f] = 2.3f / 60.0f;
      c.problem.limit[f] = 0.3f;
    }
    c.problem.hazards = {left(1, 15), right(40, 60), left(72, 95), right(104, 120)};
    list.push_back(c);
  }
  return list;
}

TEST(SteeringPlanner, FliesEachSituation) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Flight f = fly(c.problem);
    EXPECT_EQ(f.hit_frames, c.hit_frames);
    EXPECT_GE(f.taps, c.taps_at_least);
    EXPECT_LE(f.taps, c.taps_at_most);
    EXPECT_EQ(f.pickups, c.pickups);
  }
}

TEST(SteeringPlanner, OnePlanIsAPolicyForEveryStateOnItsLattice) {
  // Followed without planning again, the first plan of the alternating case avoids every
  // obstacle, and it reports a plan that hits only when one cannot be avoided.
  SteeringProblem p = problem(-0.2667f, -1, 90);
  p.hazards = {right(1, 20), left(30, 50), right(60, 80)};
  SteeringPlanner planner;
  ASSERT_TRUE(planner.plan(p));
  EXPECT_FALSE(planner.hits());
  float x = p.x;
  int drift = p.drift;
  for (int j = 0; j < p.frames; ++j) {
    const int index = planner.position_index(x, 1e-5f);
    ASSERT_GE(index, 0);
    if (planner.tap_at(j, index, drift)) drift = -drift;
    const int next = planner.next_index(j, index, drift);
    if (drift > 0 && x < p.limit[j + 1]) x += p.step[j + 1];
    if (drift < 0 && x > -p.limit[j + 1]) x -= p.step[j + 1];
    EXPECT_NEAR(planner.position(next), x, 1e-5f);
    for (const auto& h : p.hazards)
      EXPECT_FALSE(j + 1 >= h.first_frame && j + 1 <= h.last_frame && x > h.x_min && x < h.x_max) << "frame " << j + 1;
  }

  SteeringProblem doomed = problem(0.2f, 1, 10);
  doomed.hazards = {{1, 10, -0.58f, 0.58f}};
  ASSERT_TRUE(planner.plan(doomed));
  EXPECT_TRUE(planner.hits());
}

TEST(SteeringPlanner, RefusesWhatItCannotPlan) {
  SteeringPlanner planner;
  EXPECT_FALSE(planner.plan(problem(0.0f, 1, 0)));
  EXPECT_FALSE(planner.plan(problem(0.0f, 1, tools::k_plan_max_frames + 1)));
  EXPECT_FALSE(planner.plan(problem(0.0f, 1, 10, 0.0f)));
  // A step so small that the lattice across the track would need thousands of positions.
  EXPECT_FALSE(planner.plan(problem(0.0f, 1, 10, 1e-4f)));
  EXPECT_FALSE(planner.planned());

  ASSERT_TRUE(planner.plan(problem(0.1f, 1, 10)));
  EXPECT_GE(planner.position_index(0.1f + 2 * k_step, 1e-5f), 0);
  EXPECT_EQ(planner.position_index(0.1f + 0.5f * k_step, 1e-5f), -1);
  // A ball beyond its limit (as after a jump) is on the lattice too.
  ASSERT_TRUE(planner.plan(problem(0.3267f, 1, 10)));
  EXPECT_GE(planner.position_index(0.3267f, 1e-5f), 0);
}

}  // namespace
