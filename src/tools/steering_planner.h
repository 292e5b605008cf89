// The autopilot's steering plan: when to tap so that the ball is on the free side of every
// obstacle as it passes and sweeps up the pickups it safely can. A tap reverses the drift, and
// the ball slides a fixed step each frame until it reaches the limit of its side, so the
// positions it can reach lie on a lattice: its position now plus whole steps (a finer lattice
// when the step changes within the plan, as it does in a jump, with that step rounded to it).
// The planner searches every tap schedule over the next frames at once, by dynamic programming
// over (frame, lattice position, drift), and keeps the best action for every state, so a pilot
// can follow the plan from wherever the ball turns out to be on that lattice.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tools {

// A hit to avoid: in any frame from `first_frame` to `last_frame` (1 = the state after the next
// frame), a ball centre strictly between `x_min` and `x_max` touches an obstacle.
struct SteeringHazard {
  int first_frame = 0;
  int last_frame = 0;
  float x_min = 0.0f;
  float x_max = 0.0f;
};

// A pickup: a ball centre within [x_min, x_max] after frame `frame` collects it.
struct SteeringPickup {
  int frame = 0;
  float x_min = 0.0f;
  float x_max = 0.0f;
};

inline constexpr int k_plan_max_frames = 240;
inline constexpr int k_plan_max_positions = 256;

// What the ball does and what lies ahead, as the pilot sees it before the next frame.
struct SteeringProblem {
  float x = 0.0f;  // the ball's sideways position now
  int drift = 1;   // +1: it slides toward +x; -1: toward -x
  int frames = 0;  // how many frames to plan, 1 to k_plan_max_frames
  // For each frame 1..frames (index 0 unused): how far the ball slides in it (> 0), and its
  // steering limit: it slides toward +x only while x < limit, toward -x only while x > -limit.
  std::array<float, k_plan_max_frames + 1> step{};
  std::array<float, k_plan_max_frames + 1> limit{};
  std::vector<SteeringHazard> hazards;
  std::vector<SteeringPickup> pickups;
};

// How the plans are scored: pickups count for, taps, near misses and above all hits against.
// A hit counts in every frame it lasts, and the plan goes on past it, so that a hit the margins
// make look certain in the next frame still leaves the best way on after it.
struct SteeringWeights {
  float hit = 1000.0f;      // per frame in a hit
  float pickup = 1.0f;      // per pickup swept up
  float tap = 0.02f;        // per tap, so that no tap is made without a reason
  float near_miss = 0.15f;  // per frame spent close to a hit
  int near_frames = 3;      // "close": this many frames before or after a hazard ...
  float near_x = 0.03f;     // ... or this much beside it
};

class SteeringPlanner {
 public:
  explicit SteeringPlanner(SteeringWeights weights = {});

  // Plans from the problem's state. Returns false (and plans nothing) when the problem is out
  // of range: no frames, a step of 0, or a lattice of more than k_plan_max_positions positions
  // at the coarsest spacing (one step of the first frame).
  // Allocates nothing once the problem's lists have reached their size.
  bool plan(const SteeringProblem& problem);
  bool planned() const { return frames_ > 0; }
  int frames() const { return frames_; }

  // The lattice position index of a sideways position, or -1 when x is more than `tolerance`
  // from every lattice position of the plan. Valid after a successful plan.
  int position_index(float x, float tolerance) const;
  // The lattice position with that index.
  float position(int index) const { return x0_ + static_cast<float>(index + k_min_) * spacing_; }
  // The distance between neighbouring lattice positions.
  float spacing() const { return spacing_; }

  // Whether to tap before frame `frame` + 1 (frame 0: the next frame) with the ball at lattice
  // index `index` and drift `drift` (+1 or -1). Valid for frame < frames().
  bool tap_at(int frame, int index, int drift) const;
  // Where the ball is after frame `frame` + 1 from lattice index `index` with drift `drift`
  // (after any tap).
  int next_index(int frame, int index, int drift) const;

  // The plan's score from the state it was made in, and whether its best schedule still hits
  // an obstacle within the horizon.
  float value() const { return value_; }
  bool hits() const { return value_ <= -0.5f * weights_.hit; }

 private:
  SteeringWeights weights_;
  int frames_ = 0;
  float x0_ = 0.0f;
  float spacing_ = 0.0f;
  int k_min_ = 0;      // lattice offset of index 0, in spacings from x0
  int positions_ = 0;  // lattice size
  int start_index_ = 0;
  int start_drift_ = 1;
  float value_ = 0.0f;
  // Per frame 1..frames: the ball slides by moves_ positions, toward +x from indices below
  // right_stop_, toward -x from indices above left_stop_.
  std::array<int, k_plan_max_frames + 1> moves_{};
  std::array<int, k_plan_max_frames + 1> right_stop_{};
  std::array<int, k_plan_max_frames + 1> left_stop_{};
  // Per (frame, index): the score of being there (a hit scores -weights_.hit).
  std::vector<float> cell_score_;
  // Per (frame, index): bit 0 set: tap when drifting toward +x; bit 1: when drifting toward -x.
  // A frame's row is policy_row_ long: positions_ rounded up to whole groups of four.
  std::vector<std::uint8_t> policy_;
  int policy_row_ = 0;
  // Per index: the scores drifting toward +x and -x of the frame after the one being solved
  // and of that one (two buffers each, swapped), and the scores of sliding up and down in it.
  std::vector<float> plus_a_, plus_b_, minus_a_, minus_b_;
  std::vector<float> slide_up_, slide_down_;
  // Per frame: whether its row of cell_score_ holds scores; one that does not reads as zero_row_.
  std::array<bool, k_plan_max_frames + 1> row_scored_{};
  std::vector<float> zero_row_;
};

}  // namespace tools
