// The main menu, on the menu canvas of the play scene: the flag that says a run has started, the
// sound and music settings with their buttons, the options drawer, the exit confirmation behind
// the back key, the start of a run with its lives check, the retry and reload of the scene, and
// the level progress bar. The whole game is one scene loaded again for every run, so all of it
// is set up afresh at each load from the saved settings.
//
// The character panel (its unlock pass and pick buttons, character_catalogue.cpp) and dressing
// the ball as the chosen character (character_install.cpp) belong to the same class; creation
// calls them at the places they take.
#pragma once

#include <array>

#include "lives_ads/ads_manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/camera.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "state/links.h"

class Menu_UiReflection;

class Menu_Ui : public platform::core::Behaviour, public state::MenuLink {
 public:
  bool run_started() const override { return StartgameBool; }
  void progress_anim() override { Progress_anim(); }
  platform::core::Object* tutorial_hand() const override { return tap_hand_tutorial.get(); }

  Menu_Ui() = default;
  Menu_Ui(const Menu_Ui&) = default;

  // ---- Scene values, in declaration order ------------------------------------------------
  // The tap-to-play overlay (a canvas group); removed when a run starts.
  platform::core::ObjectRef Taptoplay;
  // The music and sound-effect toggle buttons; their images show the current setting.
  platform::core::ObjectRef Music;
  platform::core::ObjectRef Sound;
  // The vibration button; nothing acts on it.
  platform::core::ObjectRef Vibration;
  // The score counter of a run; its text is switched on when a run starts.
  platform::core::ObjectRef internal_score;
  // The new-character notice (an image) of the character panel.
  platform::core::ObjectRef suprise;
  // Faces of the two toggles.
  platform::ui::Sprite Music_on;
  platform::ui::Sprite Music_off;
  platform::ui::Sprite Sound_on;
  platform::ui::Sprite Sound_off;
  // Faces of the vibration button; nothing uses them.
  platform::ui::Sprite Vibartion_on;
  platform::ui::Sprite Vibration_off;
  // Sound effects, music and vibration: 1 on, 0 off.
  int snd = 0;
  int msc = 0;
  int vib = 0;
  // The saved "frsply": 1 once a run has been started on this device.
  int firstPlay = 0;
  // False from creation until a run starts, then true until the scene is loaded again. While
  // it is false, taps do not steer and the camera eases to the middle of the track.
  bool StartgameBool = false;
  // The fourteen character models (slot k dresses character k + 1); the scene fills them.
  std::array<platform::core::ObjectRef, 14> Charactors{};
  // The live menu, `menu_ui_alter`, is a static field kept in the world's registry
  // (state/registry.h); set first thing at creation.
  // The plain ball (a renderer), drawn for character 0.
  platform::core::ObjectRef player_ball;

 private:
  // The rect size of "progress_anim", the filling part of the progress bar; looked up before the
  // first frame.
  platform::core::Handle<platform::ui::RectSize> progress_rect_t;

 public:
  // The tutorial hand (an animator with the state "hand").
  platform::core::ObjectRef tap_hand_tutorial;
  // The options drawer: 0 closed (at every scene load), 1 open.
  int options_open = 0;
  // Menu music and gameplay music.
  platform::core::Handle<platform::audio::AudioSource> MenuSound;
  platform::core::Handle<platform::audio::AudioSource> GameSound;
  // The exit confirmation, shown by the back key.
  platform::core::ObjectRef ExitPanel;
  // The offer of a rewarded video, shown when a run is refused for want of lives.
  platform::core::ObjectRef WatchVideoPanel;
  // The maker-link button, shown only while the options drawer is open.
  platform::core::ObjectRef GlintmossLink;
  // The scene's ad placement controller.
  platform::core::Handle<AdsManager> Ads;

  // ---- Engine moments --------------------------------------------------------------------
  // Creation: registers the menu, reads (or on a device that never started a run, resets) the
  // settings, clears the check flags of a fresh player, picks the graphics quality, and hands
  // over to the character installation and the unlock pass.
  void on_create() override;
  // Before the first frame: finds the progress bar and applies the two settings to the toggle
  // faces and the sound sources.
  void on_start() override;
  // Each frame: the back key pauses the game and asks whether to quit, in the menu and in a run.
  void on_update() override;
  // After all frame updates: in the menu the camera eases to the middle of the track; in a run
  // a new player sees the tutorial hand.
  void on_late_update() override;
  void on_destroy() override;

  // ---- Button operations (bound in the scene); none takes an argument --------------------
  // The start button: starts the run while at least one life is left; with none left it offers
  // a rewarded video.
  void StartGame();
  // The lose panel's retry: keeps the larger of the run's score and the total record, then
  // loads the scene again.
  void Retry();
  // Loads the scene again.
  void load_game();
  // The exit panel's "no": hides the panel and lets time run again.
  void BackToMenu();
  // The exit panel's "yes": ends the application.
  void QuitGame();
  // Opens the options drawer when it is closed, closes it when it is open.
  void options_close_open();
  // The two toggles; each saves its new setting at once.
  void Sound_on_off();
  void Music_on_off();
  // The video panel's close button.
  void CloseVideoPanel();
  // The video panel's watch button: asks for a rewarded video (the lives come with it).
  void RewardVideo();
  // The maker-link button: opens the maker's page.
  void glintmoss_ws();
  // The share button of the lose panel and the level-complete card: a link to the run just
  // ended, shared by the platform.
  void Share_run();

  // Widens the progress bar by one step; called by the run at each take-off. The step depends
  // on the number of segments of the track; a track of another length leaves the bar as it is.
  void Progress_anim();

  // Dresses the ball as the chosen character; started at creation and by every character pick.
  // Each start is a run of its own that acts at the end of the frame it was started in.
  platform::core::Routine InstallCharactor();

  // ---- The character panel (buttons of its frames) ---------------------------------------
  // Each pick stores its character's index under "ch_indx", marks the character as picked
  // (Blackball has no mark to set) and dresses the ball. A locked frame takes no touch, so the
  // picks do not test the unlock state themselves.
  void black_ball();
  void football();
  void droid();
  void basketball();
  void ragbi();
  void eight_ball();
  void Lightwave_ball();
  void redline_ball();
  void Bee_ball();
  void gem_stone();
  void Diamond();
  void heart();
  void VLC();
  void ufo();
  void Plane();
  // Shows the character panel (and hides the tap-to-play overlay while it still exists).
  void Select_Charactor();
  // Hides the character panel (and shows the tap-to-play overlay again while it still exists).
  void BackToMMenu();
  // Waits `t` seconds, then opens every selection frame whatever the level; nothing in the game
  // starts it.
  platform::core::Routine show_charactor_frames(float t);

 private:
  friend class Menu_UiReflection;

  // The character panel's unlock pass, run at the end of creation: opens the frames and lock
  // images of the characters the saved level has reached and lights the new-character notice
  // while the newest of them has not been picked yet.
  void character_unlock_pass();
  // The pick of character `index` (0 to 14).
  void pick_character(int index);
  // Gives the bar's track (the filling part's parent) the width a whole level fills, keeping
  // the track's size on screen.
  void fit_progress_track(float full_width);
  // Shows the sound-effect setting on its button and mutes or unmutes the six effect sources.
  void apply_sound(bool on);
  // Shows the music setting on its button and mutes or unmutes both music sources.
  void apply_music(bool on);

  // The main camera, found before the first frame (and again if it was removed).
  platform::core::Handle<platform::core::Camera> camera_;
};
