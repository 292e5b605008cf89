// The autopilot: what it sees, when it taps, and how it plans the steering.
#include "tools/autopilot.h"

#include <algorithm>
#include <cmath>

#include "platform/core/object.h"
#include "platform/core/renderer.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/hit_test.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"

namespace tools {

using platform::core::Object;
using platform::core::ObjectRef;
using platform::core::World;

namespace {

// How far the ball steers to either side, as a player expects before seeing it: about a quarter
// of the track's width from its centre line, a little wider in a jump. What it later sees is
// believed only within this range.
constexpr float k_roll_limit_expected = 0.24f;
constexpr float k_jump_limit_expected = 0.3f;
constexpr float k_least_limit = 0.1f;
constexpr float k_most_limit = 0.45f;
// Changes of the world's speed: a jump makes it rush, a landing brings it back, a little faster
// than before (by at most this much).
constexpr float k_takeoff_speed_rise = 0.5f;
constexpr float k_landing_speed_drop = 0.05f;
constexpr float k_landing_gain_most = 0.6f;
// The world's speed read from positions far from the origin wobbles by about this much.
constexpr float k_speed_noise = 0.02f;
// Where the ball leaves a segment and meets the next, relative to the segment's end passing
// under it: a range before the first landing has been seen, then the range of what was seen,
// widened a little.
constexpr float k_takeoff_past_least = 0.0f;
constexpr float k_takeoff_past_most = 1.0f;
constexpr float k_landing_past_least = -0.5f;
constexpr float k_landing_past_most = 2.5f;
constexpr float k_landing_past_spread = 0.25f;
// The longest obstacle is a tenth of the longest segment (60): the search ahead stops past it.
constexpr float k_longest_half_obstacle = 3.5f;
// A sideways step larger than this in one frame is the ball being put in place, not steering.
constexpr float k_largest_slide_step = 0.1f;
// Frames planned past the last hazard in view, to leave the ball well placed.
constexpr int k_after_last_hazard = 6;
// Objects further behind the ball than this have passed for good.
constexpr float k_passed = 1.0f;
// A sphere or box mesh spans one unit at scale 1.
constexpr float k_mesh_half = 0.5f;

bool drawn(const Object& o) {
  if (!o.active_in_hierarchy()) return false;
  for (const auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* image = platform::core::component_cast<const platform::ui::Image>(c.get());
        image && image->color.a > 0.05f)
      return true;
    if (auto* text = platform::core::component_cast<const platform::ui::Text>(c.get());
        text && text->color.a > 0.05f && !text->text.empty())
      return true;
  }
  for (const Object* child : o.children())
    if (drawn(*child)) return true;
  return false;
}

bool in_view(const Object* o, const platform::core::MeshRenderer* r) {
  return o && o->active_in_hierarchy() && r && r->enabled();
}

template <class Seen>
void sort_along_track(std::vector<Seen>& list) {
  std::sort(list.begin(), list.end(), [](const Seen& a, const Seen& b) {
    return a.object.get()->transform().position().z < b.object.get()->transform().position().z;
  });
}

}  // namespace

Autopilot::Autopilot(AutopilotSettings settings) : settings_(settings) {
  problem_.hazards.reserve(64);
  problem_.pickups.reserve(128);
  stretches_.reserve(k_forecast_max_segments);
}

void Autopilot::forget_world() {
  world_ = nullptr;
  last_frame_ = -1;
  ball_ = {};
  segments_.clear();
  obstacles_.clear();
  pickups_.clear();
  loose_obstacles_.clear();
  loose_pickups_.clear();
  start_buttons_.clear();
  retry_buttons_.clear();
}

void Autopilot::acquire(World& world) {
  // A new scene: everything seen of the last one is gone with it.
  std::vector<Object*> found;
  world.find_with_tag("Player", found);
  ball_ = found.empty() ? ObjectRef() : found.front()->handle();

  found.clear();
  world.find_with_tag("Touch", found);
  segments_.clear();
  for (Object* o : found) segments_.push_back(o->handle());
  std::sort(segments_.begin(), segments_.end(), [](const ObjectRef& a, const ObjectRef& b) {
    return a.get()->transform().position().z < b.get()->transform().position().z;
  });

  // What stands on a segment moves with the track, so its order along the track never changes
  // and the ones behind the ball stay behind; anything else is looked at every time.
  auto collect = [&](const char* tag, std::vector<Seen>& on_track, std::vector<Seen>& loose) {
    found.clear();
    world.find_with_tag(tag, found);
    on_track.clear();
    loose.clear();
    for (Object* o : found) {
      const bool riding = o->parent() && o->parent()->compare_tag("Touch");
      (riding ? on_track : loose).push_back({o->handle(), o->get_component_ref<platform::core::MeshRenderer>()});
    }
    sort_along_track(on_track);
  };
  collect("Obstacle", obstacles_, loose_obstacles_);
  collect("tail", pickups_, loose_pickups_);
  first_obstacle_ = 0;
  first_pickup_ = 0;

  // It knows the start and retry buttons by what they do, as a player knows them by their look.
  start_buttons_.clear();
  retry_buttons_.clear();
  world.for_each_object([&](Object& o) {
    if (auto* b = o.get_component<platform::ui::Button>()) {
      if (b->method == "StartGame") start_buttons_.push_back(o.handle());
      if (b->method == "Retry") retry_buttons_.push_back(o.handle());
    }
    return true;
  });

  start_tapped_at_ = -1;
  retry_tapped_at_ = -1;
  lose_panel_up_ = false;
  have_ball_x_ = false;
  last_slide_step_ = 0.0f;
  drift_ = 0;
  speed_reference_ = {};
  speed_ = 0.0f;
  previous_speed_ = 0.0f;
  airborne_ = false;
  plan_valid_ = false;
  // Another character may steer wider: the limits are learnt again in each scene.
  roll_limit_ = Limit{k_roll_limit_expected};
  jump_limit_ = Limit{k_jump_limit_expected};
}

bool Autopilot::button_showing(World& world, const std::vector<ObjectRef>& buttons, ObjectRef& showing) const {
  for (const ObjectRef& ref : buttons) {
    Object* o = ref.get();
    if (!o || !o->active_in_hierarchy() || platform::ui::effective_alpha(*o) <= 0.05f) continue;
    auto* b = o->get_component<platform::ui::Button>();
    if (!b || !b->can_press() || !drawn(*o)) continue;
    showing = ref;
    return true;
  }
  return false;
}

bool Autopilot::tap_button(World& world, ObjectRef ref) {
  Object* o = ref.get();
  if (!o) return false;
  auto* button = o->get_component<platform::ui::Button>();
  auto* canvas = platform::ui::canvas_of(*o);
  if (!button || !canvas) return false;
  const glm::vec2 screen = settings_.screen_size;
  const auto rect = platform::ui::canvas_rect(*o, canvas->size_for_screen(screen));
  const glm::vec2 point = rect.center() * canvas->scale_factor(screen);
  // Only when nothing lies over it there: the tap would land on whatever covers it.
  Object* hit = platform::ui::element_at(world, point, screen);
  platform::ui::Button* under = nullptr;
  for (Object* h = hit; h && !under; h = h->parent())
    if (auto* b = h->get_component<platform::ui::Button>(); b && b->is_active_and_enabled()) under = b;
  if (under != button) return false;
  // As the window routes a click: the button takes it, and the game sees no touch.
  return platform::ui::tap(world, point, screen).pressed;
}

bool Autopilot::steer_tap(World& world) {
  // Anywhere on the play area that nothing of the user interface covers (a click there reaches
  // the game as a touch); a few places in case one is covered.
  const glm::vec2 s = settings_.screen_size;
  const glm::vec2 places[] = {s * glm::vec2(0.5f, 0.5f), s * glm::vec2(0.5f, 0.7f), s * glm::vec2(0.25f, 0.4f),
                              s * glm::vec2(0.75f, 0.4f)};
  for (const glm::vec2& p : places) {
    if (platform::ui::element_at(world, p, s)) continue;
    world.queue_touch(p);
    return true;
  }
  return false;
}

void Autopilot::look_at_travel(World& world, float dt) {
  Object* ball = ball_.get();
  const glm::vec3 b = ball->transform().position();

  float slide = 0.0f;      // how fast it slid sideways in the last frame, when it did
  float rest_step = 0.0f;  // the last step it made before it came to rest, when it just did
  if (have_ball_x_) {
    const float dx = b.x - ball_x_;
    if (std::fabs(dx) > 1e-6f && std::fabs(dx) < k_largest_slide_step) {
      drift_ = dx > 0.0f ? 1 : -1;
      if (dt > 0.0f) slide = std::fabs(dx) / dt;
    }
    if (slide == 0.0f && std::fabs(dx) <= 1e-6f) rest_step = last_slide_step_;
    last_slide_step_ = slide > 0.0f ? std::fabs(dx) : 0.0f;
  }
  if (drift_ == 0) drift_ = b.x >= 0.0f ? 1 : -1;  // at rest on its side: it drifted there
  ball_x_ = b.x;
  have_ball_x_ = true;

  // The world's speed, from how far a segment moved in the last frame.
  previous_speed_ = speed_;
  Object* ref = speed_reference_.get();
  if (ref && ref->active_in_hierarchy() && dt > 0.0f) {
    const float z = ref->transform().position().z;
    speed_ = (reference_z_ - z) / dt;
    reference_z_ = z;
  } else {
    // The farthest segment stays in view longest: the others vanish as the ball leaves them.
    speed_reference_ = {};
    for (auto it = segments_.rbegin(); it != segments_.rend(); ++it)
      if (Object* o = it->get(); o && o->active_in_hierarchy()) {
        speed_reference_ = *it;
        reference_z_ = o->transform().position().z;
        break;
      }
  }

  const bool was_airborne = airborne_;
  if (!airborne_ && previous_speed_ > 0.0f && speed_ > previous_speed_ + k_takeoff_speed_rise) {
    airborne_ = true;
    jump_speed_ = speed_;
  } else if (airborne_ && speed_ < previous_speed_ - k_landing_speed_drop) {
    airborne_ = false;
    if (speed_ > 0.0f) {
      // Where the near end of the segment it landed on was when the landing was felt: before
      // this frame's move.
      for (const ObjectRef& s : segments_) {
        Object* o = s.get();
        if (!o || !o->active_in_hierarchy()) continue;
        const float z = o->transform().position().z, half = std::fabs(o->transform().lossy_scale().z) * k_mesh_half;
        if (z + half > b.z && z - half < b.z + k_passed) {
          const float past = b.z - (z - half + speed_ * dt);
          landing_past_least_ = seen_landing_ ? std::min(landing_past_least_, past) : past;
          landing_past_most_ = seen_landing_ ? std::max(landing_past_most_, past) : past;
          seen_landing_ = true;
          break;
        }
      }
    }
  }
  if (!airborne_ && speed_ > 0.0f) ground_speed_ = speed_;
  // It slides at one speed while rolling and a little faster in a jump; each is learnt in its
  // own phase.
  if (slide > 0.0f) {
    if (airborne_) {
      jump_slide_ = slide;
      seen_jump_slide_ = true;
    } else {
      roll_slide_ = slide;
      if (!seen_jump_slide_) jump_slide_ = slide;
    }
  }
  // Where it comes to rest tells the limit of its side: it slid while short of it, so the limit
  // lies within its last step (some characters steer wider than others). Not when a take-off or
  // landing has just moved the limit, nor while the world stands still.
  if (rest_step > 0.0f && airborne_ == was_airborne && speed_ > 0.0f) {
    const float x = std::fabs(b.x);
    if (x - rest_step > k_least_limit && x < k_most_limit)
      (airborne_ ? jump_limit_ : roll_limit_).narrow(x - rest_step, x);
  }
}

void Autopilot::Limit::narrow(float lo, float hi) {
  if (!known || lo > this->hi || hi < this->lo) {
    // The first sight of it, or one that does not fit what was seen: the limit has changed.
    this->lo = lo;
    this->hi = hi;
    known = true;
    return;
  }
  this->lo = std::max(this->lo, lo);
  this->hi = std::min(this->hi, hi);
}

void Autopilot::make_plan(World& world, float dt) {
  Object* ball = ball_.get();
  const glm::vec3 b = ball->transform().position();
  const float r = std::fabs(ball->transform().lossy_scale().x) * k_mesh_half;
  const int frames = std::clamp(static_cast<int>(std::ceil(settings_.horizon_seconds / dt)), 1,
                                std::min(k_plan_max_frames, k_forecast_max_frames));

  stretches_.clear();
  for (const ObjectRef& s : segments_) {
    Object* o = s.get();
    if (!o || !o->active_in_hierarchy() || stretches_.size() == static_cast<std::size_t>(k_forecast_max_segments))
      continue;
    const float z = o->transform().position().z, half = std::fabs(o->transform().lossy_scale().z) * k_mesh_half;
    stretches_.push_back({z - half, z + half});
  }
  TravelSituation situation;
  situation.ball_z = b.z;
  situation.speed_now = speed_;
  situation.airborne = airborne_;
  situation.ground_speed = ground_speed_;
  situation.jump_speed = jump_speed_;
  situation.dt = dt;
  situation.frames = frames;
  situation.segments = stretches_.data();
  situation.segment_count = static_cast<int>(stretches_.size());

  const float land_lo = seen_landing_ ? landing_past_least_ - k_landing_past_spread : k_landing_past_least;
  const float land_hi = seen_landing_ ? landing_past_most_ + k_landing_past_spread : k_landing_past_most;
  // Earliest: off early, down late, faster after; latest: the other way round.
  earliest_.forecast(situation, {k_takeoff_past_least, land_hi, k_landing_gain_most});
  latest_.forecast(situation, {k_takeoff_past_most, land_lo, 0.0f});
  likely_.forecast(situation, {0.5f * (k_takeoff_past_least + k_takeoff_past_most), 0.5f * (land_lo + land_hi),
                               0.5f * k_landing_gain_most});

  problem_.x = b.x;
  problem_.drift = drift_;
  problem_.frames = frames;
  for (int f = 1; f <= frames; ++f) {
    const bool air = likely_.airborne(f);
    problem_.limit[f] = air ? jump_limit_.value() : roll_limit_.value();
    problem_.step[f] = (air ? jump_slide_ : roll_slide_) * dt;
  }
  problem_.hazards.clear();
  problem_.pickups.clear();

  const float reach = earliest_.distance(frames);
  const float z_room = r + settings_.length_room;

  // Each obstacle in view ahead: where the ball must not be, from the earliest frame it can
  // reach the ball to the latest it can still be there (a frame more on either side).
  auto avoid = [&](const Seen& seen) {
    Object* o = seen.object.get();
    if (!in_view(o, seen.renderer.get()) || problem_.hazards.size() == problem_.hazards.capacity()) return;
    const glm::vec3 p = o->transform().position();
    const glm::vec3 size = glm::abs(o->transform().lossy_scale()) * k_mesh_half;
    const int first = std::max(1, earliest_.first_frame_beyond(p.z - size.z - b.z - z_room) - 1);
    const int last = std::min(frames, latest_.last_frame_below(p.z + size.z - b.z + z_room) + 1);
    if (first > frames || last < first) return;
    const float side = size.x + r + settings_.side_room;
    problem_.hazards.push_back({first, last, p.x - side, p.x + side});
  };
  // Each pickup in view ahead: where the ball sweeps it up in the frame it passes.
  auto take = [&](const Seen& seen) {
    Object* o = seen.object.get();
    if (!in_view(o, seen.renderer.get()) || problem_.pickups.size() == problem_.pickups.capacity()) return;
    const glm::vec3 p = o->transform().position();
    const int frame = likely_.first_frame_beyond(p.z - b.z);
    if (frame < 1 || frame > frames) return;
    const float room = r + std::fabs(o->transform().lossy_scale().x) * k_mesh_half - settings_.pickup_room;
    problem_.pickups.push_back({frame, p.x - room, p.x + room});
  };
  auto behind = [&](Object* o) {
    return o->transform().position().z + std::fabs(o->transform().lossy_scale().z) * k_mesh_half < b.z - k_passed;
  };

  while (first_obstacle_ < obstacles_.size()) {
    Object* o = obstacles_[first_obstacle_].object.get();
    if (o && !behind(o)) break;
    ++first_obstacle_;
  }
  for (std::size_t i = first_obstacle_; i < obstacles_.size(); ++i) {
    Object* o = obstacles_[i].object.get();
    if (!o) continue;
    if (o->transform().position().z - k_longest_half_obstacle - b.z > reach + z_room) break;
    avoid(obstacles_[i]);
  }
  for (const Seen& seen : loose_obstacles_) avoid(seen);

  while (first_pickup_ < pickups_.size()) {
    Object* o = pickups_[first_pickup_].object.get();
    if (o && !behind(o)) break;
    ++first_pickup_;
  }
  for (std::size_t i = first_pickup_; i < pickups_.size(); ++i) {
    Object* o = pickups_[i].object.get();
    if (!o) continue;
    if (o->transform().position().z - b.z > reach) break;
    take(pickups_[i]);
  }
  for (const Seen& seen : loose_pickups_) take(seen);

  // Nothing to plan past the last thing to avoid or to take.
  int last = 1;
  for (const SteeringHazard& h : problem_.hazards) last = std::max(last, h.last_frame + k_after_last_hazard);
  for (const SteeringPickup& pk : problem_.pickups) last = std::max(last, pk.frame);
  problem_.frames = std::min(frames, last);

  plan_valid_ = planner_.plan(problem_);
  plan_frame_ = 0;
  plan_step_ = current_step(dt);
  plan_dt_ = dt;
  expected_drift_ = drift_;
}

float Autopilot::current_step(float dt) const { return (airborne_ ? jump_slide_ : roll_slide_) * dt; }

void Autopilot::steer(World& world, float dt) {
  if (!(dt > 0.0f) || !(speed_ > 0.0f) || drift_ == 0) {
    plan_valid_ = false;
    return;
  }
  const float step = current_step(dt);
  // The plan holds while the world does what it forecast: the same frame time, sideways speed
  // and travel speed, and the ball where (and drifting as) the plan has it.
  bool fresh = plan_valid_ && plan_frame_ < settings_.replan_frames && plan_frame_ < planner_.frames() &&
               std::fabs(step - plan_step_) <= 1e-6f && std::fabs(dt - plan_dt_) <= 1e-7f &&
               std::fabs(speed_ - previous_speed_) <= k_speed_noise && drift_ == expected_drift_;
  int index = fresh ? planner_.position_index(ball_x_, 0.25f * planner_.spacing()) : -1;
  if (index < 0) {
    make_plan(world, dt);
    if (!plan_valid_) return;
    index = planner_.position_index(ball_x_, 0.25f * planner_.spacing());
    if (index < 0) return;
  }
  if (planner_.tap_at(plan_frame_, index, drift_) && steer_tap(world)) {
    ++taps_;
    drift_ = -drift_;
  }
  expected_drift_ = drift_;
  ++plan_frame_;
}

void Autopilot::before_frame(World& world) {
  const auto& time = world.time();
  if (&world != world_ || time.frame_count < last_frame_) {
    forget_world();
    world_ = &world;
  }
  last_frame_ = time.frame_count;
  if (!ball_.get()) acquire(world);
  if (!ball_.get()) return;
  const double now = time.unscaled_time;
  const float dt = time.delta_time;

  ObjectRef retry;
  const bool lost = button_showing(world, retry_buttons_, retry);
  if (lost && !lose_panel_up_) {
    ++losses_;
    lost_at_ = now;
  }
  lose_panel_up_ = lost;
  if (lost) {
    plan_valid_ = false;
    if (now - lost_at_ >= settings_.retry_delay &&
        (retry_tapped_at_ < 0 || now - retry_tapped_at_ >= settings_.press_again_after) && tap_button(world, retry)) {
      ++retries_;
      retry_tapped_at_ = now;
    }
    return;
  }

  ObjectRef start;
  if (button_showing(world, start_buttons_, start)) {
    plan_valid_ = false;
    if ((start_tapped_at_ < 0 || now - start_tapped_at_ >= settings_.press_again_after) && tap_button(world, start)) {
      ++starts_;
      start_tapped_at_ = now;
    }
    return;
  }

  look_at_travel(world, dt);
  steer(world, dt);
}

}  // namespace tools
