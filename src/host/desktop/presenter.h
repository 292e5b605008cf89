// Everything the desktop host presents with, set up in one call: the window, the font, the
// sprites from data/sprites, the renderer, and the sound output with the clips synthesized from
// data/sounds (silent when there is no sound device), whose lengths it also gives the audio
// sources' clip table. The host's main loop drives it:
//   poll_input(); ... fill a DrawList ...; draw(list, screenshot_path_or_empty); present().
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop/desktop_window.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/openal/openal_output.h"
#include "platform/audio/synth.h"
#include "platform/render/font.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/sprite_atlas.h"

namespace platform::app::desktop {

struct PresenterOptions {
  WindowOptions window;
  std::string data_folder = TAPDRIFT_SOURCE_DIR "/data";  // holds sprites/ and sounds/
  bool sound = true;                                      // false: a silent output even when a device exists
  // Where the build baked the font and the sprites (font.atlas, sprites.atlas); "" for nowhere.
  std::string baked_folder;
  // Where what is made the same at every launch is kept (the synthesized sounds); "" for nowhere.
  std::string cache_folder;
};

class Presenter {
 public:
  // Opens the window and loads everything. Returns false and fills error when the window, the
  // font, the sprites, the sounds or the renderer cannot be set up; a missing sound device is not
  // an error (the output is silent and audio_note() says so).
  bool open(const PresenterOptions& options, std::string* error = nullptr);

  // Latches this frame's input (see DesktopWindow::poll_input).
  const InputFrame& poll_input() { return window_.poll_input(); }

  // Draws the frame at the current framebuffer size; with a path, saves it as a PNG too, once
  // present() has shown it (*saved tells then whether that worked). Returns the frame's timing and size.
  FrameInfo draw(const render::DrawList& list, const std::string& screenshot_path = {}, bool* saved = nullptr);

  // Shows the frame and keeps the frame-rate cap; then advances the sound output's clock.
  void present(double frame_seconds);

  // The clip synthesized from data/sounds/NAME.json, or an invalid handle.
  audio::ClipHandle clip(std::string_view name) const;
  // Every clip by name, in name order.
  const std::vector<std::pair<std::string, audio::ClipHandle>>& clips() const { return clips_; }
  // How long each clip plays, by name: the host gives them to each new world
  // (AudioSource::set_clip_duration), so the game's sources play exactly as long as the sound
  // does, with or without a device.
  const std::vector<std::pair<std::string, double>>& clip_lengths() const { return clip_lengths_; }

  DesktopWindow& window() { return window_; }
  render::Renderer& renderer() { return renderer_; }
  const render::Font& font() const { return font_; }
  const render::SpriteAtlas& sprites() const { return sprites_; }
  audio::AudioOutput& audio() { return audio_; }
  // Holds the sound where it is while a run is on hold, and lets it play on after.
  void hold_sound(bool held) { audio_.set_held(held); }
  const std::string& audio_note() const { return audio_note_; }

 private:
  DesktopWindow window_;
  render::Font font_;
  render::SpriteAtlas sprites_;
  render::Renderer renderer_;
  audio::OpenAlOutput audio_;
  std::vector<std::pair<std::string, audio::ClipHandle>> clips_;
  std::vector<std::pair<std::string, double>> clip_lengths_;
  std::string audio_note_;
  bool first_frame_reported_ = false;
  // The screenshot draw() read back, written by present().
  std::string shot_path_;
  bool* shot_saved_ = nullptr;
  int shot_width_ = 0, shot_height_ = 0;
  std::vector<std::uint8_t> shot_pixels_;

  // Loads the font, the sprites and the clips and opens the sound device: everything that needs
  // no window, run on a thread of its own while the window opens. Returns an error or "".
  std::string load_without_window(const PresenterOptions& options, std::vector<audio::PcmClip>& pcm);

  // Writes the time from the launch to the first frame to standard error when the environment
  // names the launch (TAPDRIFT_LAUNCHED_AT_NS, nanoseconds of the wall clock; bench/first_frame.sh).
  void report_first_frame();
};

}  // namespace platform::app::desktop
