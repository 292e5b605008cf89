// Setting up the presentation for the desktop host, in the order each part needs: the window
// (which makes the GL context current) before the renderer, the device before its clips; what
// needs no window alongside the window's own start.
#include "host/desktop/presenter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/desktop/gl_driver_preload.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/clip_cache.h"
#include "platform/render/screenshot.h"

namespace platform::app::desktop {

bool Presenter::open(const PresenterOptions& options, std::string* error) {
  // Nothing but the renderer needs the window: the font, the sprites, the sounds and the sound
  // device are made ready on a second thread while the window and its GL driver start, and the
  // driver's libraries load on a third.
  DesktopWindow::prepare_environment();
  GlDriverPreload driver;
  driver.start();
  std::vector<audio::PcmClip> pcm;
  std::string load_error;
  std::thread loader([&] { load_error = load_without_window(options, pcm); });
  const bool window_open = window_.open(options.window, error);
  loader.join();
  driver.finish();
  if (!window_open) return false;
  if (!load_error.empty()) {
    if (error) *error = load_error;
    return false;
  }
  renderer_.set_program_cache(options.cache_folder.empty() ? "" : options.cache_folder + "/programs.bin");
  if (!renderer_.init(font_, sprites_, error)) return false;
  clips_.clear();
  clip_lengths_.clear();
  for (const audio::PcmClip& c : pcm) {
    clips_.emplace_back(c.name, audio_.add_clip(c));
    clip_lengths_.emplace_back(c.name, c.duration_seconds());
  }
  return true;
}

std::string Presenter::load_without_window(const PresenterOptions& options, std::vector<audio::PcmClip>& pcm) {
  std::string error;
  // The build baked the font and the sprites; baking them here is the way back when it did not.
  const std::string baked = options.baked_folder, sprite_folder = options.data_folder + "/sprites";
  if (!(!baked.empty() && font_.load_baked(baked + "/font.atlas")) &&
      !font_.load(render::k_font_regular_path, render::k_font_bold_path, &error))
    return error;
  if (!(!baked.empty() && sprites_.load_baked(baked + "/sprites.atlas", sprite_folder)) &&
      !sprites_.load_directory(sprite_folder, &error))
    return error;
  sprites_.level(1);  // the mip levels, made here rather than by the thread that draws
  const std::string clip_cache = options.cache_folder.empty() ? "" : options.cache_folder + "/clips.bin";
  if (!audio::synthesize_folder_cached(options.data_folder + "/sounds", clip_cache, pcm, &error)) return error;
  if (!options.sound) {
    audio_note_ = "sound off";
  } else if (!audio_.open(nullptr, &audio_note_)) {
    // Running silent is fine: sources keep their state and the game cannot tell.
  }
  return "";
}

FrameInfo Presenter::draw(const render::DrawList& list, const std::string& screenshot_path, bool* saved) {
  const FrameInfo frame = window_.begin_frame();
  renderer_.render(list, frame.framebuffer_width, frame.framebuffer_height);
  if (!screenshot_path.empty()) {
    // The back buffer still holds this frame until present(); the PNG is written after the frame
    // is shown, so that a screenshot never delays what the player sees.
    shot_path_.clear();
    shot_saved_ = saved;
    if (saved) *saved = false;
    shot_width_ = frame.framebuffer_width;
    shot_height_ = frame.framebuffer_height;
    if (render::read_framebuffer(shot_width_, shot_height_, shot_pixels_)) shot_path_ = screenshot_path;
  }
  return frame;
}

void Presenter::present(double frame_seconds) {
  window_.present();
  audio_.update(frame_seconds);
  if (!first_frame_reported_) {
    first_frame_reported_ = true;
    report_first_frame();
  }
  if (!shot_path_.empty()) {
    const bool ok = render::write_png(shot_path_, shot_width_, shot_height_, shot_pixels_);
    if (shot_saved_) *shot_saved_ = ok;
  }
  shot_path_.clear();
  shot_saved_ = nullptr;
}

void Presenter::report_first_frame() {
  // bench/first_frame.sh names the moment it launched the game; the wall clock is the one clock
  // both processes share.
  const char* launched = std::getenv("TAPDRIFT_LAUNCHED_AT_NS");
  if (launched == nullptr || *launched == '\0') return;
  const long long at = std::atoll(launched);
  const long long now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::fprintf(stderr, "tapdrift play: first frame after %.1f ms\n", static_cast<double>(now - at) / 1e6);
}

audio::ClipHandle Presenter::clip(std::string_view name) const {
  for (const auto& [n, h] : clips_) {
    if (n == name) return h;
  }
  return {};
}

}  // namespace platform::app::desktop
