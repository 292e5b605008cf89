// The run controller: creation, the frame, physics-step and after-update work, the head ball's
// contacts and trigger entries (take-off, landing, the loss on an obstacle, the level finish,
// pickups), the timed routines, the win sequence and the registration of every field.
#include "run/path_generator.h"

#include <algorithm>
#include <string>

#include "lives_ads/timer.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "run/pickup_ladder.h"
#include "run/player.h"
#include "run/speed_ladder.h"
#include "state/int32.h"
#include "state/prefs_keys.h"
#include "state/prefs_merge.h"
#include "state/registry.h"
#include "state/links.h"

// A ray-hit record prints as its point, normal, distance and collider; the scene may set it
// from a list of those four.
template <>
struct platform::core::FieldCodec<PathgeneratorNS::RaycastHit> {
  static std::string type_name() { return "ray hit (point, normal, distance, collider)"; }
  static Value get(const PathgeneratorNS::RaycastHit& h) {
    return Value(ValueList{Value(h.point), Value(h.normal), Value(h.distance), Value(h.collider)});
  }
  static std::string set(PathgeneratorNS::RaycastHit& h, const Value& v) {
    if (!v.is<ValueList>() || v.as<ValueList>().size() != 4)
      return "expected a list of 4: point, normal, distance, collider";
    const auto& l = v.as<ValueList>();
    PathgeneratorNS::RaycastHit out;
    std::string err = FieldCodec<glm::vec3>::set(out.point, l[0]);
    if (err.empty()) err = FieldCodec<glm::vec3>::set(out.normal, l[1]);
    if (err.empty()) err = FieldCodec<float>::set(out.distance, l[2]);
    if (err.empty()) err = FieldCodec<ObjectRef>::set(out.collider, l[3]);
    if (err.empty()) h = out;
    return err;
  }
  static void remap(PathgeneratorNS::RaycastHit& h, const RefRemap& f) { h.collider = f(h.collider); }
};

namespace PathgeneratorNS {

using platform::core::Color;
using platform::core::Color32;
using platform::core::Object;
using platform::core::ObjectRef;
using platform::core::Routine;
using platform::core::World;


namespace {

// The lives a finished level tops up to; at or above it a finish adds nothing.
constexpr int k_lives_top_up_limit = 20;
constexpr int k_lives_per_finished_level = 5;
// The push past the finish, a continuous force along the head ball's forward axis.
constexpr float k_finish_push = 50.0f;
// Upward velocity held during the take-off hover.
constexpr glm::vec3 k_hover_velocity{0.0f, 0.8f, 0.0f};
// Seconds between a run's end and its head ball collider going off.
constexpr float k_collider_off_delay = 0.3f;
constexpr float k_rebind_delay = 0.3f;
constexpr float k_lose_camera_seconds = 2.0f;
// The lose camera drifts toward this offset from where it stands, at 5 times the frame time.
constexpr glm::vec3 k_lose_camera_step{0.5f, 0.0f, -1.0f};
constexpr float k_lose_camera_rate = 5.0f;
// Gap between two path segments along z, as the track generator spaces them.
constexpr float k_segment_gap = 35.0f;

// Tags by which the head ball tells what it touched.
constexpr const char* k_tag_segment = "Touch";
constexpr const char* k_tag_obstacle = "Obstacle";
constexpr const char* k_tag_pickup = "tail";

// Jump phases.
constexpr int k_rolling = 0;
constexpr int k_airborne = 1;
constexpr int k_landed = 2;

// The world rushes at this speed while the ball is in the air.
constexpr float k_jump_speed = 22.0f;
// Steering limits and head-ball collider radius in the air and on a segment. The landed radius
// is a little larger, so a landed ball settles slightly higher than it took off.
constexpr float k_air_steer_limit = 0.3f;
constexpr float k_ground_steer_limit = 0.24f;
constexpr float k_air_radius = 0.5f;
constexpr float k_ground_radius = 0.6f;
// Steering speed after a landing; each take-off adds a little.
constexpr float k_landed_translate_speed = 2.0f;
constexpr float k_take_off_translate_gain = 0.3f;
// The air-speed effect races in the air and calms down on a segment.
constexpr float k_air_effect_speed = 15.0f;
constexpr float k_air_effect_rate = 10.0f;
constexpr float k_ground_effect_rate = 3.0f;
// Each landing speeds the run up: by 0.5 up to 10, by 0.13 above 10, not at all from 21 on.
constexpr float k_speed_up_limit = 21.0f;
constexpr float k_speed_up_knee = 10.0f;
constexpr float k_speed_up_slow = 0.5f;
constexpr float k_speed_up_fast = 0.13f;
// The landed phase lasts this long before another take-off can start.
constexpr float k_landed_seconds = 1.5f;
// The score counter's colour on a segment.
constexpr Color k_score_colour{0.04f, 0.055f, 0.055f, 0.93f};

// The pickup sound climbs by this much per pickup until the next landing.
constexpr float k_pickup_pitch_step = 0.2f;
// The floating text appears mirrored across the centre line and further out.
constexpr float k_floating_text_x = -1.5f;
// Praise counter draws: a low score draws from the first range, a higher one from the second.
constexpr int k_low_score = 4;
constexpr int k_praise_low_min = 2, k_praise_low_max = 5;
constexpr int k_praise_min = 4, k_praise_max = 9;
constexpr int k_praise_rows = 6;

// The character whose droid model switches animations in the air.
constexpr int k_droid_character = 2;
// Characters with a one-shot reaction to a pickup.
constexpr int k_heart_character = 11;
constexpr int k_volcano_character = 12;

constexpr float k_ad_delay = 1.0f;

template <class C>
C* component_of(ObjectRef ref) {
  Object* o = ref.get();
  return o ? o->get_component<C>() : nullptr;
}

template <class C>
platform::core::Handle<C> component_ref_of(Object* o) {
  return o ? o->get_component_ref<C>() : platform::core::Handle<C>();
}

void set_text(platform::ui::Text* t, const std::string& s) {
  if (t) t->text = s;
}

std::string total_text(int record) { return "Total: " + std::to_string(record); }

// A colour channel moved toward its target in float form and stored back in 8 bits: the
// truncation makes a rising channel stop short once a frame's step is below one unit.
std::uint8_t drift_channel(std::uint8_t current, std::uint8_t target, float t) {
  const float a = current / 255.0f;
  const float b = target / 255.0f;
  return platform::core::to_byte(a + (b - a) * t);
}

Color32 drift(Color32 current, Color32 target, float t) {
  return {drift_channel(current.r, target.r, t), drift_channel(current.g, target.g, t),
          drift_channel(current.b, target.b, t), drift_channel(current.a, target.a, t)};
}

Color mix(Color a, Color b, float s) {
  return {a.r + (b.r - a.r) * s, a.g + (b.g - a.g) * s, a.b + (b.b - a.b) * s, a.a + (b.a - a.a) * s};
}

// Where each character's head flash is painted: a path of child indices from the head ball and
// a material slot, with the flash and the colour it returns to.
struct FlashSpot {
  int path[2];  // child indices; -1 ends the path
  std::size_t slot;
  Color flash;
  Color restore;
};

constexpr Color k_red{1, 0, 0, 1};
constexpr Color k_black{0, 0, 0, 1};

constexpr FlashSpot k_flash_spots[15] = {
    {{-1, -1}, 0, k_red, k_black},
    {{0, -1}, 0, k_red, k_black},
    {{0, 0}, 1, k_red, {0.95f, 0.7f, 0.0f, 1}},
    {{0, -1}, 0, k_red, {0.8f, 0.36f, 0.026f, 1}},
    {{0, 0}, 3, k_black, {0.9f, 0.9f, 0.2f, 1}},
    {{0, 0}, 0, k_red, k_black},
    {{0, -1}, 0, k_red, k_black},
    {{0, -1}, 1, k_red, {1, 1, 1, 1}},
    {{0, -1}, 1, k_red, k_black},
    {{0, -1}, 0, k_red, k_black},
    {{0, -1}, 0, k_red, {0.3f, 0.6f, 1.0f, 1}},
    {{0, -1}, 0, {0.3f, 0.6f, 1.0f, 1}, {0.735f, 0.17f, 0.17f, 1}},
    {{0, -1}, 0, k_red, {0.9f, 0.4f, 0.0f, 1}},
    {{0, 1}, 0, k_red, {0.246f, 0.246f, 0.246f, 1}},
    {{0, 5}, 0, k_black, {0.83f, 0.15f, 0.15f, 1}},
};

// The flash material of a character on this head ball, or null when the model lacks that part.
platform::core::Material* flash_material(Object& head, const FlashSpot& spot) {
  Object* o = &head;
  for (int step : spot.path) {
    if (step < 0) break;
    o = o->child(static_cast<std::size_t>(step));
    if (!o) return nullptr;
  }
  auto* r = o->get_component<platform::core::MeshRenderer>();
  return r ? r->material(spot.slot) : nullptr;
}

}  // namespace

PathGenerator::PathGenerator() : emojies(4) {}

// ---- Creation ---------------------------------------------------------------------------------

void PathGenerator::on_create() {
  auto& prefs = world().prefs();
  state::declare_merge_kinds(prefs);

  deactive_raycast = false;
  state::register_self(state::game(world()).alter_addpath, *this);
  bounceMode = 0;
  Bodies.push_back(object_ref());
  Distance = 1.0f;

  ColorOfPathObstacke();

  // The ladder takes the level as saved, before a fresh player's level is reset below.
  const run::LevelSpeed speed = run::speed_for_level(prefs.get_int(state::k_cur_lvl_txt, state::k_absent));
  ShiftSpeed = speed.shift_speed;
  airSpeed_simulationspeed = speed.air_simulation;
  if (auto* fx = AirSpeed.get()) {
    fx->simulation_speed = speed.air_simulation;
    airSpeed_simulationspeed = fx->simulation_speed;
  }

  first_colours();
  emojichanceps = 1;

  best_Record = prefs.get_int(state::k_bestrec, state::k_absent);
  Score_record = prefs.get_int(state::k_cur_rec, state::k_absent);
  // A player who has never scored keeps the start screen as the scene has it.
  if (Score_record > 0 || best_Record > 0) {
    set_text(component_of<platform::ui::Text>(Tap_TP_best_Score), total_text(best_Record));
    set_text(component_of<platform::ui::Text>(Tap_TP_currnet_Score), std::to_string(Score_record));
  }

  if (auto* mesh = component_of<platform::ui::TextMesh>(floting_Score_txt)) {
    mesh->color = Color{1, 1, 1, 1};
    mesh->text = "+1";
  }
  amount_ball_recive = 15;

  retry_best_reco_txt = component_ref_of<platform::ui::Text>(Retry_best_Score_txt.get());
  retry_current_reco_txt = component_ref_of<platform::ui::Text>(Retry_current_Score_txt.get());
  plus_score_txtmesh = component_ref_of<platform::ui::TextMesh>(floting_Score_txt.get());
  Object* popup = emoji.get();
  emoji_animator = component_ref_of<platform::anim::Animator>(popup);
  emoji_img = component_ref_of<platform::ui::Image>(popup);
  emoji_rect = component_ref_of<platform::ui::RectSize>(popup);
  emoji_txt = component_ref_of<platform::ui::Text>(popup ? popup->child(0) : nullptr);
  emoji_canvas = component_ref_of<platform::ui::CanvasGroup>(popup);
  jump_audio = component_ref_of<platform::audio::AudioSource>(world().find_active("Jump"));
  score_anim_comp = component_ref_of<platform::anim::Animator>(Score_anim.get());
  score_anim_txt = component_ref_of<platform::ui::Text>(Score_anim.get());

  // The total record, not the level, tells a fresh player: while it is 0 every scene load
  // starts again at level 1.
  if (!state::fresh_player(prefs, best_Record)) {
    CurrentLevelNo = prefs.get_int(state::k_cur_lvl_txt, state::k_absent);
    NextLevelNo = prefs.get_int(state::k_nxt_lvl_txt, state::k_absent);
  } else {
    CurrentLevelNo = 1;
    NextLevelNo = 2;
    prefs.set_int(state::k_cur_lvl_txt, CurrentLevelNo);
    prefs.set_int(state::k_nxt_lvl_txt, NextLevelNo);
  }
  set_text(cur_lvl_txt_obj.get(), std::to_string(CurrentLevelNo));
  set_text(nxt_lvl_txt_obj.get(), std::to_string(NextLevelNo));
}

void PathGenerator::on_destroy() { state::unregister_self(state::game(world()).alter_addpath, *this); }

void PathGenerator::ColorOfPathObstacke() {
  PathColor = {{{230, 32, 32, 255}, {49, 87, 241, 255}, {174, 14, 224, 255}, {143, 200, 64, 255}, {80, 80, 80, 255}}};
  obstacleColor = {
      {{230, 32, 32, 255}, {49, 87, 241, 255}, {174, 14, 224, 255}, {143, 224, 64, 255}, {80, 80, 80, 255}}};
}

void PathGenerator::first_colours() {
  int p, o;
  do {
    p = random().range(0, 4);
    o = random().range(0, 4);
  } while (p == o);
  LerpedColor_pth_cltr = LerpedColor_pth_cltr1 = PathColor[static_cast<std::size_t>(p)];
  LerpedColor_obst_mat1 = LerpedColor_obst_mat2 = obstacleColor[static_cast<std::size_t>(o)];
}

// ---- Frame, physics step, after update ----------------------------------------------------------

void PathGenerator::on_update() {
  if (red_head) start_routine(colorlerpball_head());

  if (Bounce_bool) {
    // Held every frame, whatever gravity or contacts did since the last one.
    if (auto* p = state::game(world()).Player_alter.get())
      if (auto* body = p->ball_palyer_rig.get()) body->set_velocity(k_hover_velocity);
    // A new run every frame of the hover; the first to finish ends it.
    start_routine(MakeFalseToMove(Distance));
  }

  if (auto* track = state::track_link(world()); track && track->path_material())
    drift_colours(time().delta_time);
}

void PathGenerator::drift_colours(float t) {
  auto* track = state::track_link(world());
  LerpedColor_pth_cltr = drift(LerpedColor_pth_cltr, LerpedColor_pth_cltr1, t);
  LerpedColor_obst_mat1 = drift(LerpedColor_obst_mat1, LerpedColor_obst_mat2, t);
  track->path_material()->set_color(platform::core::to_color(LerpedColor_pth_cltr));
  if (const auto& obstacles = track->obstacle_material())
    obstacles->set_color(platform::core::to_color(LerpedColor_obst_mat1));
}

void PathGenerator::on_fixed_update() {
  if (!LevelFinished) return;
  // The rotation was reset at the last take-off, so this pushes along +z.
  if (auto* body = object().get_component<platform::physics::RigidBody>())
    body->add_force(transform().forward() * k_finish_push);
}

void PathGenerator::on_late_update() {
  // A new run after every frame while the drift is asked for; the first to finish ends it.
  if (move_loser_cam) start_routine(camera_lose());
}

// ---- Routines ---------------------------------------------------------------------------------

Routine PathGenerator::MakeFalseToMove(float time) {
  co_await platform::core::wait_seconds(time);
  Bounce_bool = false;
}

Routine PathGenerator::Handlethegame(float T) {
  co_await platform::core::wait_seconds(T);
  bounceMode = 0;
}

Routine PathGenerator::dis_player_collider() {
  co_await platform::core::wait_seconds(k_collider_off_delay);
  if (auto* p = state::game(world()).Player_alter.get())
    if (auto* coll = p->ball_player_coll.get()) coll->set_enabled(false);
}

Routine PathGenerator::rebind_anim_charactor() {
  co_await platform::core::wait_seconds(k_rebind_delay);
  // Only characters 11 and 12 have a one-shot animation to bring back to its start.
  const int ch = world().prefs().get_int(state::k_ch_indx, state::k_absent);
  if (ch != 11 && ch != 12) co_return;
  if (Object* model = object().child(0))
    if (auto* anim = model->get_component<platform::anim::Animator>()) anim->rebind();
}

Routine PathGenerator::colorlerpball_head() {
  const int ch = world().prefs().get_int(state::k_ch_indx, state::k_absent);
  if (ch < 0 || ch > 14) {
    red_head = false;
    co_return;
  }
  const FlashSpot& spot = k_flash_spots[ch];
  float s = std::min(static_cast<float>(time().time), 1.0f);
  if (auto* m = flash_material(object(), spot)) m->set_color(mix(spot.restore, spot.flash, s));
  co_await platform::core::wait_seconds(0.5f);
  s = std::min(static_cast<float>(time().time), 1.0f);
  // The model may have changed meanwhile; look the material up again.
  if (auto* m = flash_material(object(), spot)) m->set_color(mix(spot.flash, spot.restore, s));
  red_head = false;
}

Routine PathGenerator::camera_lose() {
  World& w = world();
  if (Object* music = w.find_active("Gameplay Music"))
    if (auto* src = music->get_component<platform::audio::AudioSource>()) src->mute = true;
  if (auto* cam = Main_camera_to_right.get()) {
    auto& t = cam->object().transform();
    const glm::vec3 p = t.position();
    const float f = std::min(1.0f, k_lose_camera_rate * time().delta_time);
    t.set_position(p + k_lose_camera_step * f);
  }
  if (auto* panel = component_of<platform::ui::CanvasGroup>(Retry_menu)) {
    panel->alpha = 1.0f;
    panel->blocks_input = true;
  }
  if (Object* bar = w.find_active("progress"))
    if (auto* g = bar->get_component<platform::ui::CanvasGroup>()) g->alpha = 0.0f;
  if (auto* fx = AirSpeed.get()) fx->stop();

  co_await platform::core::wait_seconds(k_lose_camera_seconds);
  move_loser_cam = false;
  // Every frame of the drift started a routine of its own; the loss is logged by the first to end.
  if (!loss_logged_) w.log("Game Failed");
  loss_logged_ = true;
}

Routine PathGenerator::load_new_level() {
  co_await platform::core::wait_seconds(2.0f);
  if (Object* controls = world().find_active("restart_Game"))
    if (auto* g = controls->get_component<platform::ui::CanvasGroup>()) {
      g->interactable = true;
      g->blocks_input = true;
    }
  co_await platform::core::wait_seconds(2.0f);
  // The load happens after this frame; the lives are topped up before it.
  world().load_scene(state::k_scene_Game);
  if (state::game(world()).LifeCounter < k_lives_top_up_limit) {
    state::game(world()).LifeCounter = std::min(state::game(world()).LifeCounter + k_lives_per_finished_level, k_lives_top_up_limit);
    world().prefs().set_int(state::k_LifeCounter, state::game(world()).LifeCounter);
  }
}

// ---- Operations -------------------------------------------------------------------------------

void PathGenerator::Player_won() {
  World& w = world();
  auto& prefs = w.prefs();
  if (Object* music = w.find_active("Gameplay Music"))
    if (auto* src = music->get_component<platform::audio::AudioSource>()) src->mute = true;
  if (Object* win = w.find_active("Win"))
    if (auto* src = win->get_component<platform::audio::AudioSource>()) src->play();
  if (auto* anim = component_of<platform::anim::Animator>(CompeleteLevel)) anim->play("Comp_lvl");
  // The card's share button takes touches from now on; nothing else on the card does.
  if (auto* card = component_of<platform::ui::CanvasGroup>(CompeleteLevel)) {
    card->interactable = true;
    card->blocks_input = true;
  }
  if (Object* cards = w.find_active("cards"))
    for (std::size_t i = 0; i < 4; ++i)
      if (Object* card = cards->child(i))
        if (auto* fx = card->get_component<platform::anim::ParticleSystem>()) fx->play();

  start_routine(dis_player_collider());

  prefs.set_int(state::k_cur_rec, Score_record);
  set_text(retry_current_reco_txt.get(), std::to_string(Score_record));
  const int total = state::add_wrapping(prefs.get_int(state::k_bestrec, state::k_absent), Score_record);
  prefs.set_int(state::k_bestrec, total);
  set_text(retry_best_reco_txt.get(), total_text(total));
  set_text(Compelet_best_rec.get(), total_text(total));
  set_text(Compelet_score_txt.get(), std::to_string(Score_record));

  start_routine(load_new_level());
}

void PathGenerator::DisplayAd() {
  if (auto* ads = Ads.get()) ads->Display_InterstitialAD();
}

void PathGenerator::add_to_Queu() {
  const auto* track = state::track_link(world());
  if (!track || track->segments().size() < 2) return;
  const auto& segments = track->segments();
  Object* last = segments.back().get();
  Object* prev = segments[segments.size() - 2].get();
  if (!last || !prev) return;
  const glm::vec3 p = prev->transform().position();
  const float half_lengths = (prev->transform().local_scale().z + last->transform().local_scale().z) / 2.0f;
  last->transform().set_position({0.0f, p.y - 1.0f, p.z + half_lengths + k_segment_gap});

  // A segment that comes round again shows its first obstacles even if they were hidden.
  Object* first = last->child(0);
  auto* first_renderer = first ? first->get_component<platform::core::MeshRenderer>() : nullptr;
  if (!first_renderer || first_renderer->enabled()) return;
  for (std::size_t i = 0; i < 2; ++i)
    if (Object* ch = last->child(i)) {
      if (auto* r = ch->get_component<platform::core::MeshRenderer>()) r->set_enabled(true);
      if (auto* box = ch->get_component<platform::physics::BoxCollider>()) box->set_enabled(true);
    }
}

// ---- Contacts and trigger entries -----------------------------------------------------------------

void PathGenerator::on_contact_end(Object& other) {
  if (other.compare_tag(k_tag_segment) && bounceMode == k_rolling) take_off(other);
}

void PathGenerator::on_contact_begin(Object& other) {
  if (other.compare_tag(k_tag_segment) && bounceMode == k_airborne) land();
  if (other.compare_tag(k_tag_obstacle) && Bodies.size() == 1) lose_on_obstacle();
}

void PathGenerator::on_trigger_enter(Object& other) {
  if (other.compare_tag(k_tag_pickup)) collect_pickup(other);
}

void PathGenerator::new_target_colours() {
  int b = random().range(0, 4);
  int c = random().range(0, 4);
  // Path and obstacles never aim for the same palette slot.
  if (b == c) {
    b = 1;
    c = 2;
  }
  LerpedColor_pth_cltr1 = PathColor[static_cast<std::size_t>(b)];
  LerpedColor_obst_mat2 = obstacleColor[static_cast<std::size_t>(c)];
}

void PathGenerator::take_off(Object& segment) {
  World& w = world();
  Player* player = state::game(world()).Player_alter.get();
  if (player) {
    player->Camfix = true;
    player->right_amount = k_air_steer_limit;
    player->left_amount = -k_air_steer_limit;
    if (auto* coll = player->ball_player_coll.get()) coll->set_radius(k_air_radius);
  }
  if (auto* anim = emoji_animator.get()) anim->rebind();

  segment.set_active(false);

  Bounce_bool = true;
  savedSpeed = ShiftSpeed;
  ShiftSpeed = k_jump_speed;
  bounceMode = k_airborne;

  if (auto* fx = AirSpeed.get()) {
    fx->simulation_speed = k_air_effect_speed;
    fx->emission_rate = k_air_effect_rate;
  }
  if (player) player->TranslateSpeed += k_take_off_translate_gain;

  new_target_colours();

  // The droid folds out its jet for the flight.
  if (player && w.prefs().get_int(state::k_ch_indx, state::k_absent) == k_droid_character &&
      object().child_count() > 0) {
    if (auto* droid = player->DroidComponent.get()) droid->set_enabled(false);
    auto* jet = player->Plr_ball_child_anim_1.get();
    if (jet) jet->rebind();
    if (Object* jet_part = object().child(0)->child(1)) jet_part->transform().set_euler_angles({90.0f, 0.0f, 0.0f});
    if (jet) {
      jet->speed = 1.0f;
      jet->play("jetofdroid");
    }
  }

  // The finish push runs along the ball's own forward axis: make it +z.
  transform().set_rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

  if (auto* menu = state::menu_link(world())) menu->progress_anim();

  // Segment names are unique, so the name tells the last one.
  const auto* track = state::track_link(world());
  if (track && !track->segments().empty())
    if (Object* last = track->segments().back().get(); last && last->name() == segment.name()) finish_level();
}

void PathGenerator::land() {
  Player* player = state::game(world()).Player_alter.get();
  if (player) {
    player->Camfix = false;
    if (auto* coll = player->ball_player_coll.get()) coll->set_radius(k_ground_radius);
    player->right_amount = k_ground_steer_limit;
    player->left_amount = -k_ground_steer_limit;
  }

  bounceMode = k_landed;
  if (player) player->TranslateSpeed = k_landed_translate_speed;
  ShiftSpeed = savedSpeed;

  auto* fx = AirSpeed.get();
  if (fx) {
    fx->simulation_speed = airSpeed_simulationspeed;
    fx->emission_rate = k_ground_effect_rate;
  }
  // The effect takes the increment on top of the level's base speed, not on top of the last
  // landing's, so it only ever runs one increment ahead of the base.
  if (ShiftSpeed < k_speed_up_limit) {
    const float inc = ShiftSpeed > k_speed_up_knee ? k_speed_up_fast : k_speed_up_slow;
    ShiftSpeed += inc;
    if (fx) fx->simulation_speed += inc;
  }

  start_routine(Handlethegame(k_landed_seconds));

  if (emojichanceps >= amount_ball_recive) emojichanceps = 1;

  if (auto* gain = Ball_gain.get()) gain->pitch = 1.0f;
  if (auto* anim = emoji_animator.get()) anim->rebind();

  if (player && world().prefs().get_int(state::k_ch_indx, state::k_absent) == k_droid_character &&
      object().child_count() > 0) {
    if (auto* droid = player->DroidComponent.get()) droid->set_enabled(true);
    if (auto* jet = player->Plr_ball_child_anim_1.get()) jet->rebind();
    if (auto* model = player->Plr_ball_child_anim.get()) model->play("jetofdroid");
  }

  if (auto* text = score_anim_txt.get()) text->color = k_score_colour;

  if (auto* burst = CollisionEffect.get()) {
    burst->transform().set_position(transform().position());
    burst->play();
  }
}

void PathGenerator::lose_on_obstacle() {
  World& w = world();
  auto& prefs = w.prefs();
  Player* player = state::game(world()).Player_alter.get();

  if (player)
    if (auto* coll = player->ball_player_coll.get()) coll->set_enabled(false);
  if (Object* lose = w.find_active("Lose"))
    if (auto* src = lose->get_component<platform::audio::AudioSource>()) src->play();

  // A run that beat the total record as it stood at the scene's load gets a consolation popup.
  if (Score_record > best_Record) {
    if (auto* img = emoji_img.get(); img && !emojies.empty()) img->sprite = emojies[0];
    set_text(emoji_txt.get(), "OH! NO");
    if (auto* anim = emoji_animator.get()) anim->play("Emoji_emotion");
  }

  DestroyBallPos = transform().position();
  if (Object* counter = Score_anim.get()) counter->set_active(false);

  prefs.set_int(state::k_cur_rec, Score_record);
  set_text(retry_current_reco_txt.get(), std::to_string(Score_record));
  set_text(retry_best_reco_txt.get(), total_text(prefs.get_int(state::k_bestrec, state::k_absent)));

  if (player) player->set_enabled(false);
  if (Object* lines = w.find_active("Speed_lines")) w.destroy(lines);

  if (auto* panel = component_of<platform::ui::CanvasGroup>(Retry_menu)) {
    panel->alpha = 1.0f;
    panel->blocks_input = true;
  }
  if (Object* bar = w.find_active("progress"))
    if (auto* g = bar->get_component<platform::ui::CanvasGroup>()) g->alpha = 0.0f;

  move_loser_cam = true;
  loss_logged_ = false;
  start_routine(dis_player_collider());

  state::game(world()).LifeCounter = state::add_wrapping(state::game(world()).LifeCounter, -1);
  prefs.set_int(state::k_LifeCounter, state::game(world()).LifeCounter);

  invoke("DisplayAd", k_ad_delay);
}

void PathGenerator::finish_level() {
  auto& prefs = world().prefs();
  OpenTGate = true;
  LevelFinished = true;
  // Saved before the celebration, so the reload plays the next level at its own speed.
  CurrentLevelNo = state::add_wrapping(CurrentLevelNo, 1);
  NextLevelNo = state::add_wrapping(NextLevelNo, 1);
  prefs.set_int(state::k_cur_lvl_txt, CurrentLevelNo);
  prefs.set_int(state::k_nxt_lvl_txt, NextLevelNo);
  if (auto* fx = AirSpeed.get()) fx->stop();
  Player_won();
}

void PathGenerator::collect_pickup(Object& ball) {
  World& w = world();
  const int ch = w.prefs().get_int(state::k_ch_indx, state::k_absent);
  Player* player = state::game(world()).Player_alter.get();
  auto* model_anim = player ? player->Plr_ball_child_anim.get() : nullptr;
  if (ch == k_heart_character || ch == k_volcano_character) {
    if (model_anim) model_anim->play(ch == k_heart_character ? "heart_bit" : "vlc_anim");
    start_routine(rebind_anim_charactor());
  }

  const glm::vec3 where = ball.transform().position();
  DestroyBallPos = where;
  if (auto* burst = destroyballeffect.get()) {
    burst->transform().set_position(where);
    burst->play();
  }
  // Collected balls stay where they lie, switched off, until the scene reloads.
  ball.set_active(false);

  auto* mesh = plus_score_txtmesh.get();
  if (mesh) mesh->color = Color{1.0f, 1.0f, 1.0f, 1.0f};

  const int level = w.prefs().get_int(state::k_cur_lvl_txt, state::k_absent);
  const run::PickupValue value = run::pickup_value_for_level(level);
  Score_record = state::add_wrapping(Score_record, value.points);
  if (mesh) mesh->text = std::string(value.text);
  if (value.praise_threshold != 0) amount_ball_recive = value.praise_threshold;

  emojichanceps = state::add_wrapping(emojichanceps, 1);

  // The template carries the text just set, so the copy shows this pickup's points.
  if (Object* tmpl = floting_Score_txt.get())
    w.instantiate(*tmpl, {k_floating_text_x * where.x, where.y, where.z}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

  if (auto* anim = score_anim_comp.get()) {
    anim->rebind();
    anim->play("Score_crown");
  }
  set_text(score_anim_txt.get(), std::to_string(Score_record));

  if (auto* gain = Ball_gain.get()) {
    gain->play();
    gain->pitch += k_pickup_pitch_step;
  }

  offer_praise();
}

void PathGenerator::offer_praise() {
  const int r = Score_record <= k_low_score ? random().range(k_praise_low_min, k_praise_low_max)
                                            : random().range(k_praise_min, k_praise_max);
  // Each pickup tests a new counter value, and only a hidden popup can start.
  auto* canvas = emoji_canvas.get();
  if (r != emojichanceps || !canvas || canvas->alpha != 0.0f) return;

  auto* anim = emoji_animator.get();
  if (anim) anim->rebind();
  // k is drawn between two draws, so the six words do not come up equally often.
  const int a = random().range(1, k_praise_rows);
  const int b = random().range(1, k_praise_rows);
  int k = a;
  if (a < b)
    k = random().range(a, b - 1);
  else if (a > b)
    k = random().range(b, a);
  const run::Praise praise = run::praise_for_draw(k);

  if (auto* img = emoji_img.get(); img && static_cast<std::size_t>(praise.picture) < emojies.size())
    img->sprite = emojies[static_cast<std::size_t>(praise.picture)];
  set_text(emoji_txt.get(), std::string(praise.word));
  if (anim) anim->play("Emoji_emotion");
  if (auto* jump = jump_audio.get()) jump->play();
}

// ---- Registration -----------------------------------------------------------------------------

class PathGeneratorReflection {
 public:
  static void describe(platform::core::ClassBuilder<PathGenerator>& c) {
    using P = PathGenerator;
    c.field("Bounce_bool", &P::Bounce_bool);
    c.field("OpenTGate", &P::OpenTGate);
    c.field("LevelFinished", &P::LevelFinished);
    c.field("PathName1", &P::PathName1);
    c.field("PathName2", &P::PathName2);
    c.field("Bodies", &P::Bodies);
    c.field("Distance", &P::Distance);
    c.field("ShiftSpeed", &P::ShiftSpeed);
    c.field("savedSpeed", &P::savedSpeed);
    c.field("bounceMode", &P::bounceMode);
    c.field("DestroyBallPos", &P::DestroyBallPos);
    c.field("red_head", &P::red_head);
    c.field("time_colde", &P::time_colde);
    c.field("hit", &P::hit);
    c.field("emojichanceps", &P::emojichanceps);
    c.field("CurrentLevelNo", &P::CurrentLevelNo);
    c.field("NextLevelNo", &P::NextLevelNo);
    c.field("cut_obstacle", &P::cut_obstacle);
    c.field("Score_record", &P::Score_record);
    c.field("best_Record", &P::best_Record);
    c.field("LerpedColor_pth_cltr", &P::LerpedColor_pth_cltr);
    c.field("LerpedColor_pth_cltr1", &P::LerpedColor_pth_cltr1);
    c.field("LerpedColor_obst_mat1", &P::LerpedColor_obst_mat1);
    c.field("LerpedColor_obst_mat2", &P::LerpedColor_obst_mat2);
    c.field("Score_anim", &P::Score_anim);
    c.field("Retry_menu", &P::Retry_menu);
    c.field("CompeleteLevel", &P::CompeleteLevel);
    c.field("Main_camera_to_right", &P::Main_camera_to_right);
    c.field("move_loser_cam", &P::move_loser_cam);
    c.field("floting_Score_txt", &P::floting_Score_txt);
    c.field("Retry_best_Score_txt", &P::Retry_best_Score_txt);
    c.field("Retry_current_Score_txt", &P::Retry_current_Score_txt);
    c.field("Tap_TP_currnet_Score", &P::Tap_TP_currnet_Score);
    c.field("Tap_TP_best_Score", &P::Tap_TP_best_Score);
    c.field("amount_ball_recive", &P::amount_ball_recive);
    c.field("Ball_gain", &P::Ball_gain);
    c.field("emoji", &P::emoji);
    c.field("emojies", &P::emojies);
    c.field("Speed_line", &P::Speed_line);
    c.field("airSpeed_simulationspeed", &P::airSpeed_simulationspeed);
    c.field("CollisionEffect", &P::CollisionEffect);
    c.field("AirSpeed", &P::AirSpeed);
    c.field("destroyballeffect", &P::destroyballeffect);
    c.field("deactive_raycast", &P::deactive_raycast);
    c.static_field("alter_addpath", &state::GameContext::alter_addpath);
    c.field("emoji_animator", &P::emoji_animator);
    c.field("score_anim_comp", &P::score_anim_comp);
    c.field("emoji_rect", &P::emoji_rect);
    c.field("plus_score_txtmesh", &P::plus_score_txtmesh);
    c.field("emoji_img", &P::emoji_img);
    c.field("emoji_txt", &P::emoji_txt);
    c.field("retry_best_reco_txt", &P::retry_best_reco_txt);
    c.field("retry_current_reco_txt", &P::retry_current_reco_txt);
    c.field("score_anim_txt", &P::score_anim_txt);
    c.field("cur_lvl_txt_obj", &P::cur_lvl_txt_obj);
    c.field("nxt_lvl_txt_obj", &P::nxt_lvl_txt_obj);
    c.field("Compelet_best_rec", &P::Compelet_best_rec);
    c.field("Compelet_score_txt", &P::Compelet_score_txt);
    c.field("jump_audio", &P::jump_audio);
    c.field("emoji_canvas", &P::emoji_canvas);
    c.field("collector_rend", &P::collector_rend);
    c.field("colletctor_rend1", &P::colletctor_rend1);
    c.field("PathColor", &P::PathColor);
    c.field("obstacleColor", &P::obstacleColor);
    c.field("Ads", &P::Ads);

    c.method("Player_won", &P::Player_won);
    c.method("DisplayAd", &P::DisplayAd);
    c.method("dis_player_collider", &P::dis_player_collider);
    c.method("rebind_anim_charactor", &P::rebind_anim_charactor);
    c.method("colorlerpball_head", &P::colorlerpball_head);
    c.method("camera_lose", &P::camera_lose);
    c.method("load_new_level", &P::load_new_level);
    c.method("ColorOfPathObstacke", &P::ColorOfPathObstacke);
    c.method("add_to_Queu", &P::add_to_Queu);
  }
};

}  // namespace PathgeneratorNS

TAPDRIFT_CLASS(PathgeneratorNS::PathGenerator, "PathGenerator", platform::core::Behaviour) {
  PathgeneratorNS::PathGeneratorReflection::describe(c);
}
