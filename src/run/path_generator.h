// The run controller, on the head ball: the world's scrolling speed, the run's score and level
// numbers, the flags of the phase of the run, the colour state of the track and the widgets,
// sounds and effects that give feedback. It sets everything up when the scene loads, holds the
// take-off hover each frame, pushes the ball past the finish each physics step, starts the
// lose-camera drift after each frame, and runs the small timed routines of a jump and a run's
// end. One instance lives in the play scene; others reach it through `alter_addpath`.
//
// The head ball's contacts and trigger entries arrive here, since the controller sits on the
// head ball: a contact with a path segment that ends is a take-off (and, from the last segment,
// the level's finish), one that begins while airborne is a landing, a contact with an obstacle
// loses the run, and a pickup ball entering the ball's trigger overlap is collected.
#pragma once

#include <array>
#include <glm/glm.hpp>
#include <vector>

#include "lives_ads/ads_manager.h"
#include "platform/anim/animator.h"
#include "platform/anim/particle_system.h"
#include "platform/audio/audio_source.h"
#include "platform/core/camera.h"
#include "platform/core/color.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/renderer.h"
#include "platform/core/routine.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"
#include "platform/ui/text_mesh.h"

namespace PathgeneratorNS {

// What a ray cast reports. The controller keeps one that nothing fills.
struct RaycastHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
  platform::core::ObjectRef collider;
};

class PathGeneratorReflection;

class PathGenerator : public platform::core::Behaviour {
 public:
  PathGenerator();
  PathGenerator(const PathGenerator&) = default;

  // ---- Phase of the run: false with each scene --------------------------------------------
  // The take-off hover: while set, the head ball's velocity is forced upward every frame.
  bool Bounce_bool = false;
  // The finish has been passed; stays set until the reload.
  bool OpenTGate = false;
  // The level is complete; the ball is pushed on past the finish; stays set until the reload.
  bool LevelFinished = false;
  // Declared for the scene, never used.
  platform::core::ObjectRef PathName1;
  platform::core::ObjectRef PathName2;
  // Element 0 is the head ball itself (added at creation); nothing adds more.
  std::vector<platform::core::ObjectRef> Bodies;
  // Hover time in seconds after a take-off; 1 from creation.
  float Distance = 0.0f;
  // World scrolling speed in units per second, from the speed ladder at creation.
  float ShiftSpeed = 0.0f;
  // The scrolling speed saved at take-off, restored at landing.
  float savedSpeed = 0.0f;
  // Jump phase: 0 rolling on a segment, 1 airborne after a take-off, 2 landed (for 1.5 s).
  int bounceMode = 0;
  // Where the last pickup ball was collected, or where the head ball was when the run was lost.
  glm::vec3 DestroyBallPos{0.0f};

 private:
  // While set, each frame starts a run of the head colour flash. Nothing sets it.
  bool red_head = false;
  // Declared only.
  int time_colde = 0;
  RaycastHit hit;

 public:
  // Pickup counter that drives the praise popup; 1 from creation.
  int emojichanceps = 0;
  // The level being played and the one after it.
  int CurrentLevelNo = 0;
  int NextLevelNo = 0;

 private:
  // Declared only.
  platform::core::ObjectRef cut_obstacle;

 public:
  // The run's score: the last run's from creation, 0 when play starts.
  int Score_record = 0;
  // The total record as it stood when the scene loaded.
  int best_Record = 0;
  // Current and target colours of the path and of the obstacles.
  platform::core::Color32 LerpedColor_pth_cltr{255, 255, 255, 255};
  platform::core::Color32 LerpedColor_pth_cltr1{255, 255, 255, 255};
  platform::core::Color32 LerpedColor_obst_mat1{255, 255, 255, 255};
  platform::core::Color32 LerpedColor_obst_mat2{255, 255, 255, 255};

  // ---- Scene references --------------------------------------------------------------------
  platform::core::ObjectRef Score_anim;      // the score counter (an animator and a UI text)
  platform::core::ObjectRef Retry_menu;      // the lose panel (a canvas group)
  platform::core::ObjectRef CompeleteLevel;  // the level-complete panel (an animator)
  // The camera that drifts away when a run is lost.
  platform::core::Handle<platform::core::Camera> Main_camera_to_right;
  // The lose-camera drift is running; its routine clears it after 2 s.
  bool move_loser_cam = false;
  platform::core::ObjectRef floting_Score_txt;        // template of the floating "+N" (a 3D text)
  platform::core::ObjectRef Retry_best_Score_txt;     // lose panel: total record
  platform::core::ObjectRef Retry_current_Score_txt;  // lose panel: the run's score
  platform::core::ObjectRef Tap_TP_currnet_Score;     // start screen: last score
  platform::core::ObjectRef Tap_TP_best_Score;        // start screen: total record
  // Reset threshold of `emojichanceps`; 15 from creation.
  int amount_ball_recive = 0;
  // Pickup sound; its pitch rises with each pickup.
  platform::core::Handle<platform::audio::AudioSource> Ball_gain;
  // The praise popup (animator, image, rect, canvas group; child 0 holds its text).
  platform::core::ObjectRef emoji;
  // Popup pictures; the scene supplies at least five (index 0 is the lost-run picture).
  std::vector<platform::ui::Sprite> emojies;
  // Speed of the speed-line effect objects.
  float Speed_line = 0.0f;
  // The air-speed effect's simulation speed chosen at creation from the speed ladder.
  float airSpeed_simulationspeed = 0.0f;
  platform::core::Handle<platform::anim::ParticleSystem> CollisionEffect;    // burst at landing
  platform::core::Handle<platform::anim::ParticleSystem> AirSpeed;           // around the head ball
  platform::core::Handle<platform::anim::ParticleSystem> destroyballeffect;  // burst at a pickup

 private:
  bool deactive_raycast = false;

 public:
  // The live controller, `alter_addpath`, is a static field kept in the world's registry
  // (state/registry.h); set at its creation, empty once it is removed.

  // ---- Cached at creation ------------------------------------------------------------------
  platform::core::Handle<platform::anim::Animator> emoji_animator;
  platform::core::Handle<platform::anim::Animator> score_anim_comp;
  platform::core::Handle<platform::ui::RectSize> emoji_rect;
  platform::core::Handle<platform::ui::TextMesh> plus_score_txtmesh;
  platform::core::Handle<platform::ui::Image> emoji_img;
  platform::core::Handle<platform::ui::Text> emoji_txt;
  platform::core::Handle<platform::ui::Text> retry_best_reco_txt;
  platform::core::Handle<platform::ui::Text> retry_current_reco_txt;
  platform::core::Handle<platform::ui::Text> score_anim_txt;
  // Scene-set level numbers on the progress bar and the level-complete total.
  platform::core::Handle<platform::ui::Text> cur_lvl_txt_obj;
  platform::core::Handle<platform::ui::Text> nxt_lvl_txt_obj;
  platform::core::Handle<platform::ui::Text> Compelet_best_rec;
  platform::core::Handle<platform::ui::Text> Compelet_score_txt;  // the level-complete card's score
  platform::core::Handle<platform::audio::AudioSource> jump_audio;  // of the object "Jump"
  // The popup's visibility; a popup is offered only while its alpha is 0.
  platform::core::Handle<platform::ui::CanvasGroup> emoji_canvas;

 private:
  // Declared only.
  platform::core::Handle<platform::core::MeshRenderer> collector_rend;
  platform::core::Handle<platform::core::MeshRenderer> colletctor_rend1;

 public:
  // Path and obstacle palettes, filled at creation.
  std::array<platform::core::Color32, 5> PathColor{};
  std::array<platform::core::Color32, 5> obstacleColor{};
  // The scene's ad placement controller.
  platform::core::Handle<AdsManager> Ads;

  // ---- Engine moments ----------------------------------------------------------------------
  // Creation: registers the controller, reads the saved level, score and record, chooses the
  // speed, fills the palettes, sets the start-screen and level texts and caches the widgets.
  void on_create() override;
  // Each frame: the head colour flash, the take-off hover and the colour drift.
  void on_update() override;
  // Each physics step: the push past the finish.
  void on_fixed_update() override;
  // After all frame updates: starts a run of the lose-camera drift while it is asked for.
  void on_late_update() override;
  void on_destroy() override;
  // A contact with a path segment ("Touch") that begins while airborne lands the ball; a
  // contact with an obstacle ("Obstacle") loses the run. Both tests are made on every contact.
  void on_contact_begin(platform::core::Object& other) override;
  // A contact with a path segment that ends while rolling is a take-off; leaving the last
  // segment finishes the level.
  void on_contact_end(platform::core::Object& other) override;
  // A pickup ball ("tail") entering the head ball's trigger overlap is collected; anything else
  // is ignored.
  void on_trigger_enter(platform::core::Object& other) override;

  // ---- Operations --------------------------------------------------------------------------
  // The win sequence: celebration, saved score and total record, then the next level 4 s later.
  void Player_won();
  // Asks the ad placement controller for an interstitial ad (run by name 1 s after a lost run).
  void DisplayAd();
  // Disables the head ball's collider 0.3 s after it starts, so nothing counts after a run ends.
  platform::core::Routine dis_player_collider();
  // Clears the hover flag after `time` seconds.
  platform::core::Routine MakeFalseToMove(float time);
  // Returns the jump phase to rolling after `T` seconds.
  platform::core::Routine Handlethegame(float T);
  // 0.3 s later, rewinds the one-shot animation of characters 11 and 12.
  platform::core::Routine rebind_anim_charactor();
  // One run of the head colour flash of the chosen character.
  platform::core::Routine colorlerpball_head();
  // The lose-camera drift: one frame's drift at once, then after 2 s the drift is over.
  platform::core::Routine camera_lose();
  // 2 s after a win opens the restart controls, 2 s later reloads the scene and tops up lives.
  platform::core::Routine load_new_level();

 private:
  friend class PathGeneratorReflection;

  // The loss of this run is in the log already.
  bool loss_logged_ = false;

  // Fills the two palettes.
  void ColorOfPathObstacke();
  // Places the last path segment behind the one before it, with the track's spacing. Nothing
  // calls it.
  void add_to_Queu();
  // First colours of a run: path and obstacles from different palette slots.
  void first_colours();
  // One frame of the path and obstacle colours' drift toward their targets.
  void drift_colours(float t);
  // New target colours at a take-off; the current colours drift toward them.
  void new_target_colours();

  // The jump, the loss and the finish, from the contact handlers.
  void take_off(platform::core::Object& segment);
  void land();
  void lose_on_obstacle();
  void finish_level();
  // A pickup ball collected: points, floating text, counter, sound and perhaps a praise popup.
  void collect_pickup(platform::core::Object& ball);
  void offer_praise();
};

}  // namespace PathgeneratorNS
