// The main menu: settings, options drawer, exit confirmation, start, retry and the progress bar.
#include "menu/menu_ui.h"

#include <algorithm>
#include <array>
#include <glm/glm.hpp>

#include "lives_ads/timer.h"
#include "platform/anim/particle_system.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "platform/ui/text.h"
#include "run/path_generator.h"
#include "run/player.h"
#include "state/prefs_keys.h"
#include "state/prefs_merge.h"
#include "state/registry.h"
#include "track/pathmaker.h"

using platform::core::Object;
using platform::core::World;


namespace {

// The sound-effect sources that the sound toggle mutes, and the two music sources.
constexpr std::array<const char*, 6> k_effect_sources = {"Gain_catch", "Ball_explotion", "Jump", "Gate", "Lose", "Win"};
constexpr std::array<const char*, 2> k_music_sources = {"MainMenu Music", "Gameplay Music"};

// Devices with less graphics memory than this get the cheaper quality preset.
constexpr int k_graphics_memory_threshold_mb = 1024;
constexpr int k_low_quality_preset = 1;
constexpr int k_high_quality_preset = 2;

// A player with a total record of at most this many points still sees the tutorial hand.
constexpr int k_tutorial_record_limit = 5;
// How fast the camera settles on the middle of the track in the menu (per second).
constexpr float k_menu_camera_rate = 8.0f;
// Height of the progress bar's filling part.
constexpr float k_progress_height = 100.0f;

// The progress bar's step for a track of `pieces` segments: the bar fills about the same width
// whatever the level's length. 0 for a length no level has.
float progress_step(std::size_t pieces) {
  switch (pieces) {
    case 4:
      return 11.5f;
    case 5:
      return 9.5f;
    case 6:
      return 8.5f;
    case 8:
      return 6.0f;
    case 10:
      return 4.5f;
    default:
      return 0.0f;
  }
}

template <class T>
T* component_of(const platform::core::ObjectRef& ref) {
  Object* o = ref.get();
  return o ? o->get_component<T>() : nullptr;
}

void set_sprite(const platform::core::ObjectRef& button, const platform::ui::Sprite& face) {
  if (auto* image = component_of<platform::ui::Image>(button)) image->sprite = face;
}

void set_muted(const World& w, const char* source_name, bool muted) {
  // Sources are looked up among the active objects, as the game finds all its named objects.
  if (Object* o = w.find_active(source_name))
    if (auto* src = o->get_component<platform::audio::AudioSource>()) src->mute = muted;
}

void set_active(const platform::core::ObjectRef& ref, bool active) {
  if (Object* o = ref.get()) o->set_active(active);
}

}  // namespace

// ---- Engine moments -----------------------------------------------------------------------------

void Menu_Ui::on_create() {
  state::register_self(state::game(world()).menu_ui_alter, *this);
  StartgameBool = false;

  auto& prefs = world().prefs();
  firstPlay = prefs.get_int(state::k_frsply, state::k_absent);

  // A fresh player (no total record yet) has picked no character since the last reset.
  if (state::fresh_player(prefs, prefs.get_int(state::k_bestrec, state::k_absent)))
    for (const char* flag : state::k_chk) prefs.set_int(flag, 0);

  // Settings are kept only once a run has been started on this device; until then every scene
  // load switches everything on again.
  if (firstPlay == 1) {
    snd = prefs.get_int(state::k_snd, state::k_absent);
    msc = prefs.get_int(state::k_msc, state::k_absent);
    vib = prefs.get_int(state::k_vib, state::k_absent);
  } else {
    snd = msc = vib = 1;
    prefs.set_int(state::k_snd, 1);
    prefs.set_int(state::k_msc, 1);
    prefs.set_int(state::k_vib, 1);
  }

  // The two tests are separate on purpose: exactly one of them holds for any memory size.
  auto& app = world().app();
  const int memory_mb = app.graphics_memory_size();
  if (memory_mb < k_graphics_memory_threshold_mb) app.set_quality_level(k_low_quality_preset, true);
  if (memory_mb >= k_graphics_memory_threshold_mb) app.set_quality_level(k_high_quality_preset, true);

  start_routine(InstallCharactor());
  character_unlock_pass();
}

void Menu_Ui::on_start() {
  if (Object* bar = world().find_active("progress_anim"))
    progress_rect_t = bar->get_component_ref<platform::ui::RectSize>();
  if (auto* cam = platform::core::Camera::main(world())) camera_ = state::handle_of(*cam);

  apply_sound(snd == 1);
  apply_music(msc == 1);
}

void Menu_Ui::on_update() {
  // The back key pauses whatever is going on and asks whether to leave the game; pressed again
  // while the question is up, it answers no, as players expect of a back key.
  if (!input().back_pressed) return;
  if (const Object* panel = ExitPanel.get(); panel && panel->active_self()) {
    BackToMenu();
    return;
  }
  world().time().time_scale = 0.0f;
  set_active(ExitPanel, true);
}

void Menu_Ui::on_late_update() {
  if (StartgameBool) {
    if (world().prefs().get_int(state::k_bestrec, state::k_absent) <= k_tutorial_record_limit)
      if (auto* hand = component_of<platform::anim::Animator>(tap_hand_tutorial)) hand->play("hand");
    return;
  }

  auto* cam = camera_.get();
  if (!cam) {
    cam = platform::core::Camera::main(world());
    if (!cam) return;
    camera_ = state::handle_of(*cam);
  }
  auto& t = cam->object().transform();
  const glm::vec3 p = t.position();
  const float f = std::min(1.0f, k_menu_camera_rate * time().delta_time);
  t.set_position(p + (glm::vec3(0.0f, p.y, p.z) - p) * f);
}

void Menu_Ui::on_destroy() { state::unregister_self(state::game(world()).menu_ui_alter, *this); }

// ---- Start, retry and reload ----------------------------------------------------------------------

void Menu_Ui::StartGame() {
  if (state::game(world()).LifeCounter >= 1) {
    if (auto* music = MenuSound.get()) music->stop();
    if (auto* music = GameSound.get()) music->play();
    if (Object* overlay = Taptoplay.get()) world().destroy(overlay);
    if (auto* score = component_of<platform::ui::Text>(internal_score)) score->set_enabled(true);
    StartgameBool = true;

    if (auto* player = state::game(world()).Player_alter.get()) player->Camfix = false;
    if (Object* o = world().find_active("Player"))
      if (auto* player = o->get_component<Player>()) player->AllowToRoll = true;

    auto* run = state::game(world()).alter_addpath.get();
    if (run) run->Score_record = 0;

    firstPlay = 1;
    world().prefs().set_int(state::k_frsply, 1);

    if (Object* bar = world().find_active("progress"))
      if (auto* anim = bar->get_component<platform::anim::Animator>()) anim->play("Progress_animation");
    if (run)
      if (auto* fx = run->AirSpeed.get()) fx->play();
  }
  // Read again: only an empty counter offers the video; a negative one does nothing at all.
  if (state::game(world()).LifeCounter == 0) set_active(WatchVideoPanel, true);
}

void Menu_Ui::Retry() {
  if (auto* run = state::game(world()).alter_addpath.get()) {
    const int kept = run->Score_record >= run->best_Record ? run->Score_record : run->best_Record;
    // The total as read at this scene's load, unless another copy of the game has added to it
    // since: that is never taken back.
    auto& prefs = world().prefs();
    prefs.set_int(state::k_bestrec, std::max(kept, prefs.get_int(state::k_bestrec, state::k_absent)));
  }
  world().load_scene(state::k_scene_Game);
}

void Menu_Ui::load_game() { world().load_scene(state::k_scene_Game); }

// ---- Pause and exit -------------------------------------------------------------------------------

void Menu_Ui::BackToMenu() {
  set_active(ExitPanel, false);
  world().time().time_scale = 1.0f;
}

void Menu_Ui::QuitGame() { world().app().quit(); }

// ---- Options --------------------------------------------------------------------------------------

void Menu_Ui::options_close_open() {
  auto* drawer = [this]() -> platform::anim::Animator* {
    Object* o = world().find_active("Options_btn");
    return o ? o->get_component<platform::anim::Animator>() : nullptr;
  }();
  if (options_open != 0) {
    options_open = 0;
    if (drawer) drawer->play("options_new_anim_back");
    set_active(GlintmossLink, false);
  } else {
    options_open = 1;
    if (drawer) drawer->play("options_new_anim");
    set_active(GlintmossLink, true);
  }
}

void Menu_Ui::apply_sound(bool on) {
  set_sprite(Sound, on ? Sound_on : Sound_off);
  for (const char* name : k_effect_sources) set_muted(world(), name, !on);
}

void Menu_Ui::apply_music(bool on) {
  set_sprite(Music, on ? Music_on : Music_off);
  for (const char* name : k_music_sources) set_muted(world(), name, !on);
}

void Menu_Ui::Sound_on_off() {
  snd = snd != 0 ? 0 : 1;
  apply_sound(snd == 1);
  world().prefs().set_int(state::k_snd, snd);
}

void Menu_Ui::Music_on_off() {
  msc = msc != 0 ? 0 : 1;
  apply_music(msc == 1);
  world().prefs().set_int(state::k_msc, msc);
}

// ---- Video offer and the maker's page ---------------------------------------------------------------

void Menu_Ui::CloseVideoPanel() { set_active(WatchVideoPanel, false); }

void Menu_Ui::RewardVideo() {
  if (auto* ads = Ads.get()) ads->Display_RewardVideoAD();
}

void Menu_Ui::glintmoss_ws() {
  // The maker's link is not filled in: the platform is asked to open an empty one.
  world().app().open_url("");
}

void Menu_Ui::Share_run() { world().app().share_run(); }

// ---- Progress bar ---------------------------------------------------------------------------------

void Menu_Ui::Progress_anim() {
  auto* track = state::game(world()).pathmaker_alter.get();
  auto* bar = progress_rect_t.get();
  if (!track || !bar) return;
  const float step = progress_step(track->_path.size());
  if (step == 0.0f) return;
  bar->size_delta = {bar->size_delta.x + step, k_progress_height};
  fit_progress_track(step * static_cast<float>(track->_path.size()));
}

void Menu_Ui::fit_progress_track(float full_width) {
  // The steps add up to a little less than the track under them (46 of 52 for four segments),
  // so the track takes the level's full width and is scaled to keep its size on screen: the bar
  // is full exactly when the level is finished.
  auto* bar = progress_rect_t.get();
  Object* track = bar ? bar->object().parent() : nullptr;
  auto* rect = track ? track->get_component<platform::ui::RectSize>() : nullptr;
  if (!rect || rect->size_delta.x == full_width || rect->size_delta.x <= 0.0f) return;
  glm::vec3 scale = track->transform().local_scale();
  scale.x *= rect->size_delta.x / full_width;
  track->transform().set_local_scale(scale);
  rect->size_delta.x = full_width;
}

// ---- Registration -----------------------------------------------------------------------------------

class Menu_UiReflection {
 public:
  static void describe(platform::core::ClassBuilder<Menu_Ui>& c) {
    using M = Menu_Ui;
    c.field("Taptoplay", &M::Taptoplay);
    c.field("Music", &M::Music);
    c.field("Sound", &M::Sound);
    c.field("Vibration", &M::Vibration);
    c.field("internal_score", &M::internal_score);
    c.field("suprise", &M::suprise);
    c.field("Music_on", &M::Music_on);
    c.field("Music_off", &M::Music_off);
    c.field("Sound_on", &M::Sound_on);
    c.field("Sound_off", &M::Sound_off);
    c.field("Vibartion_on", &M::Vibartion_on);
    c.field("Vibration_off", &M::Vibration_off);
    c.field("snd", &M::snd);
    c.field("msc", &M::msc);
    c.field("vib", &M::vib);
    c.field("firstPlay", &M::firstPlay);
    c.field("StartgameBool", &M::StartgameBool);
    c.field("Charactors", &M::Charactors);
    c.static_field("menu_ui_alter", &state::GameContext::menu_ui_alter);
    c.field("player_ball", &M::player_ball);
    c.field("progress_rect_t", &M::progress_rect_t);
    c.field("tap_hand_tutorial", &M::tap_hand_tutorial);
    c.field("options_open", &M::options_open);
    c.field("MenuSound", &M::MenuSound);
    c.field("GameSound", &M::GameSound);
    c.field("ExitPanel", &M::ExitPanel);
    c.field("WatchVideoPanel", &M::WatchVideoPanel);
    c.field("GlintmossLink", &M::GlintmossLink);
    c.field("Ads", &M::Ads);

    c.method("StartGame", &M::StartGame);
    c.method("Retry", &M::Retry);
    c.method("load_game", &M::load_game);
    c.method("BackToMenu", &M::BackToMenu);
    c.method("QuitGame", &M::QuitGame);
    c.method("options_close_open", &M::options_close_open);
    c.method("Sound_on_off", &M::Sound_on_off);
    c.method("Music_on_off", &M::Music_on_off);
    c.method("CloseVideoPanel", &M::CloseVideoPanel);
    c.method("RewardVideo", &M::RewardVideo);
    c.method("glintmoss_ws", &M::glintmoss_ws);
    c.method("Share_run", &M::Share_run);
    c.method("Progress_anim", &M::Progress_anim);
    c.method("InstallCharactor", &M::InstallCharactor);
    c.method("black_ball", &M::black_ball);
    c.method("football", &M::football);
    c.method("droid", &M::droid);
    c.method("basketball", &M::basketball);
    c.method("ragbi", &M::ragbi);
    c.method("eight_ball", &M::eight_ball);
    c.method("Lightwave_ball", &M::Lightwave_ball);
    c.method("redline_ball", &M::redline_ball);
    c.method("Bee_ball", &M::Bee_ball);
    c.method("gem_stone", &M::gem_stone);
    c.method("Diamond", &M::Diamond);
    c.method("heart", &M::heart);
    c.method("VLC", &M::VLC);
    c.method("ufo", &M::ufo);
    c.method("Plane", &M::Plane);
    c.method("Select_Charactor", &M::Select_Charactor);
    c.method("BackToMMenu", &M::BackToMMenu);
  }
};

TAPDRIFT_CLASS(Menu_Ui, "Menu_Ui", platform::core::Behaviour) { Menu_UiReflection::describe(c); }
