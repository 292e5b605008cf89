// The replay viewer's controls and overlay.
#include "host/desktop/replay_window.h"

#include <algorithm>
#include <cstdio>

namespace platform::app::desktop {
namespace {
// Plain character values serve here because GLFW numbers the space bar and the letter keys by
// ASCII code, letters in upper case whether or not Shift is held.
constexpr int k_key_space = 32, k_key_f = 'F', k_key_r = 'R';
// How long a tap's ring stays, in seconds of wall time.
constexpr double k_ring_seconds = 0.6;
}  // namespace

bool ReplayControls::key(int code) {
  if (code == k_key_space)
    paused_ = !paused_;
  else if (code == k_key_f)
    fast_ = !fast_;
  else if (code == k_key_r)
    restart_ = true;
  else
    return false;
  return true;
}

// Reads state without changing it. Pausing wins over double speed, so a paused replay gives 0 even
// with fast_ set, and the speed chosen is still there when it goes on.
int ReplayControls::frames_to_run() const {
  if (paused_ || viewer_->done()) return 0;
  return fast_ ? 2 : 1;
}

// Reading clears the request, so one press of R gives one restart, and several presses before the
// call count as one.
bool ReplayControls::take_restart() {
  const bool r = restart_;
  restart_ = false;
  return r;
}

void ReplayControls::update_taps(double seconds) {
  // Rings already on screen age before new taps are added, so a tap collected in this call starts
  // at age 0 and is first drawn at full strength.
  for (Ring& r : rings_) r.age += seconds;
  const int n = viewer_->take_taps(taken_.data(), static_cast<int>(taken_.size()));
  for (int i = 0; i < n; ++i) {
    // The slots are reused in turn: with eight rings, a ninth tap replaces the oldest, even if
    // that one is still fading.
    Ring& r = rings_[next_ring_++ % rings_.size()];
    r = Ring{};
    r.age = 0;
    // A width of 0 marks a tap that came without a place. The position is kept as a fraction of
    // the tap's own screen, so x 225 of 450 becomes 0.5 and lands mid-width on a canvas of another
    // size; the floor of 1 keeps the division from dividing by zero.
    r.placed = taken_[static_cast<std::size_t>(i)].w > 0;
    r.x = taken_[static_cast<std::size_t>(i)].x / std::max(taken_[static_cast<std::size_t>(i)].w, 1.0f);
    r.y = taken_[static_cast<std::size_t>(i)].y / std::max(taken_[static_cast<std::size_t>(i)].h, 1.0f);
  }
}

render::SafeInsets ReplayControls::insets_with_caption(render::SafeInsets safe, int fb_width, int fb_height) {
  render::CanvasSettings settings;
  settings.safe = safe;
  // The caption height is in canvas units and the insets in framebuffer pixels, hence the scale:
  // at 0.5, the 84 units take 42 pixels.
  safe.bottom += k_caption_height * render::canvas_metrics(settings, fb_width, fb_height).scale;
  return safe;
}

render::CanvasRect ReplayControls::caption_rect(const render::CanvasMetrics& canvas) {
  return {0.0f, canvas.height, canvas.width, k_caption_height};
}

void ReplayControls::draw(render::DrawList& list, const render::CanvasMetrics& canvas, float, float) {
  const float w = canvas.width, h = canvas.height;
  for (const Ring& r : rings_) {
    if (r.age >= k_ring_seconds) continue;
    // fade runs from 1 to 0 over the ring's life while the square grows from 60 to 120 units: at
    // 0.3 s it is 90 wide with alpha 0.225.
    const float fade = static_cast<float>(1.0 - r.age / k_ring_seconds);
    const float size = 60.0f + 60.0f * (1.0f - fade);
    const float cx = r.placed ? r.x * w : w * 0.5f, cy = r.placed ? r.y * h : h * 0.8f;
    list.add_ui_rect({cx - size / 2, cy - size / 2, size, size}, {1.0f, 1.0f, 1.0f, 0.45f * fade});
  }
  char line[160];
  const ReplayViewer& v = *viewer_;
  std::snprintf(line, sizeof line, "REPLAY  %s  %llu / %llu%s%s", v.caption().c_str(),
                static_cast<unsigned long long>(v.frames_run()), static_cast<unsigned long long>(v.total_frames()),
                paused_ ? "  PAUSED" : "", fast_ ? "  x2" : "");
  // In its own strip under the game's user interface (the renderer carries the strip on to the
  // screen's edges).
  const render::CanvasRect strip = caption_rect(canvas);
  list.add_ui_rect(strip, {0.0f, 0.0f, 0.0f, 0.55f});
  list.add_ui_text(line, {16, strip.y + 4, w - 32, 40}, 26, {1, 1, 1, 1});
  list.add_ui_text(hints(), {16, strip.y + 42, w - 32, 36}, 22, {0.85f, 0.85f, 0.85f, 1});
}

const char* ReplayControls::hints() const {
  const bool ended = viewer_->done();
  if (touch_) return ended ? "The run has ended: tap to watch again" : (paused_ ? "Tap to go on" : "Tap to pause");
  return ended ? "Space pause   F double speed   R again   (ended)" : "Space pause   F double speed   R again";
}

}  // namespace platform::app::desktop
