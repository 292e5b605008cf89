// Watching a replay in the window (`tapdrift play --replay FILE`): the time controls (Space
// pauses, F switches double speed, R starts again from the launch) and what is drawn over the
// game: a caption with the controls and the run's progress, and a ring where each recent tap
// came (a touch the game took, whose place a replay does not keep, rings the lower middle). The
// page shows the same with a touch screen's hints (a tap pauses, goes on, starts again). The
// caption has a strip of its own at the bottom of the screen: the host lays the game's user
// interface out above it (insets_with_caption), so that it covers no control.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/app/recorded_run.h"
#include "platform/render/draw_list.h"

namespace platform::app::desktop {

class ReplayControls {
 public:
  explicit ReplayControls(std::unique_ptr<ReplayViewer> viewer) : viewer_(std::move(viewer)) {}

  ReplayViewer& viewer() { return *viewer_; }
  // A key that went down (GLFW key code); true when it was one of the controls.
  bool key(int code);
  // Frames to run before the next drawing: 0 paused or at the end, 1, or 2 at double speed.
  int frames_to_run() const;
  // Whether R asked to start again (cleared by the call).
  bool take_restart();
  // Collects the taps the viewer handed in, then ages them by `seconds` of wall time.
  void update_taps(double seconds);
  // Draws the caption and the taps over a frame of `canvas` units on a framebuffer of `fb`.
  void draw(render::DrawList& list, const render::CanvasMetrics& canvas, float fb_width, float fb_height);

  // Hints for a touch screen instead of the keys'.
  void set_touch(bool touch) { touch_ = touch; }
  // The caption's line of hints as it reads now.
  const char* hints() const;
  // The safe area `safe` of a framebuffer of fb_width x fb_height with the caption's strip taken
  // off its bottom: what the host lays the scene out on while a replay is watched.
  static render::SafeInsets insets_with_caption(render::SafeInsets safe, int fb_width, int fb_height);
  // Where the caption's strip lies, in the units of `canvas` (below the canvas, in its own strip).
  static render::CanvasRect caption_rect(const render::CanvasMetrics& canvas);
  static constexpr float k_caption_height = 84.0f;

 private:
  struct Ring {
    float x = 0, y = 0;  // canvas units
    bool placed = false;
    double age = 1e9;
  };
  std::unique_ptr<ReplayViewer> viewer_;
  bool paused_ = false, fast_ = false, restart_ = false, touch_ = false;
  std::array<ReplayViewer::Tap, 8> taken_{};
  std::array<Ring, 8> rings_{};
  std::size_t next_ring_ = 0;
};

}  // namespace platform::app::desktop
