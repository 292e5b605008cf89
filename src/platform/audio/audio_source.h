// Audio sources as state: which clip, whether it plays, loops, is muted, its pitch and volume.
// The sound itself comes from the presentation, which mirrors these sources into the audio
// output each frame (a new play() shows as a new play_count). Without it, a source still
// "plays" for as long as its clip would sound, so the game and tests see the same state with or
// without a device.
//
// Clip lengths are known by clip name: the synthesizer fills the table when it renders the
// sounds; a clip it does not know lasts k_default_clip_seconds. A source plays for its clip's
// length divided by its pitch, in unscaled time (pausing the game does not pause sounds); a
// looping source plays until it is stopped. Muting keeps a source playing silently.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/component.h"

namespace platform::audio {

class AudioSource : public core::Behaviour {
 public:
  static constexpr double k_default_clip_seconds = 1.0;

  AudioSource() = default;
  // Copies take the settings, not the playback.
  AudioSource(const AudioSource& other);

  std::string clip;
  bool loop = false;
  bool play_on_awake = false;  // play each time the source becomes active and enabled
  float volume = 1.0f;
  float pitch = 1.0f;
  bool mute = false;

  // Starts the clip from its beginning (again, if it was playing). Does nothing on a source
  // that is not active and enabled, as common engines refuse to play those.
  void play();
  void stop();
  bool is_playing() const { return playing_; }
  // Seconds of the clip played so far (0 when stopped).
  double playback_time() const { return elapsed_; }
  // Successful play() calls since the source was made.
  std::uint32_t play_count() const { return play_count_; }

  // How long each clip plays in `world`, by name: the host that synthesized the sounds fills the
  // table at each launch, before the scene loads; a clip not in it lasts k_default_clip_seconds.
  static void set_clip_duration(core::World& world, const std::string& clip, double seconds);
  static double clip_duration(core::World& world, const std::string& clip);

  void on_enable() override;
  void on_update() override;
  void on_disable() override;

 private:
  bool playing_ = false;
  double elapsed_ = 0.0;
  double length_ = 0.0;  // the clip's length when play() was called
  std::uint32_t play_count_ = 0;
};

}  // namespace platform::audio
