// Audio source state and its headless playback clock.
#include "platform/audio/audio_source.h"

#include <cmath>
#include <map>

#include "platform/core/reflect.h"
#include "platform/core/world.h"

namespace platform::audio {

namespace {

// The clip lengths of one world (World::state).
struct ClipLengths {
  std::map<std::string, double, std::less<>> by_name;
};

}  // namespace

// The playback fields are not listed, so they take their defaults: a copy of a playing source
// starts stopped with a play count of 0. A new setting must be added to this list, or copies would
// silently get its default.
AudioSource::AudioSource(const AudioSource& o)
    : core::Behaviour(o),
      clip(o.clip),
      loop(o.loop),
      play_on_awake(o.play_on_awake),
      volume(o.volume),
      pitch(o.pitch),
      mute(o.mute) {}

void AudioSource::set_clip_duration(core::World& world, const std::string& name, double seconds) {
  world.state<ClipLengths>().by_name[name] = seconds;
}

double AudioSource::clip_duration(core::World& world, const std::string& name) {
  const auto& table = world.state<ClipLengths>().by_name;
  auto it = table.find(name);
  return it == table.end() ? k_default_clip_seconds : it->second;
}

void AudioSource::play() {
  if (!is_active_and_enabled()) return;
  playing_ = true;
  elapsed_ = 0.0;
  // Read once here, so a later set_clip_duration() leaves a sound already playing at its old
  // length.
  length_ = clip_duration(world(), clip);
  ++play_count_;
}

void AudioSource::stop() {
  playing_ = false;
  elapsed_ = 0.0;
}

void AudioSource::on_enable() {
  if (play_on_awake) play();
}

// The position is lost: a source enabled again is silent unless play_on_awake starts it from the
// beginning.
void AudioSource::on_disable() { stop(); }

void AudioSource::on_update() {
  if (!playing_) return;
  // Sound runs on the wall clock of the frame, not the game's time scale; the pitch is the rate.
  elapsed_ += static_cast<double>(time().unscaled_delta_time) * std::fabs(static_cast<double>(pitch));
  if (loop) {
    // Wrapping keeps the overshoot: 2.3 s into a 2 s clip becomes 0.3 s. The guard matters because
    // fmod by zero gives NaN.
    if (length_ > 0.0) elapsed_ = std::fmod(elapsed_, length_);
    return;
  }
  // At pitch 2 a 1 s clip ends after about half a second of real time; at pitch 0 it never
  // advances.
  if (elapsed_ >= length_) stop();
}

}  // namespace platform::audio

TAPDRIFT_CLASS(platform::audio::AudioSource, "AudioSource", platform::core::Behaviour) {
  using platform::audio::AudioSource;
  c.field("clip", &AudioSource::clip);
  c.field("loop", &AudioSource::loop);
  c.field("playOnAwake", &AudioSource::play_on_awake);
  c.field("volume", &AudioSource::volume);
  c.field("pitch", &AudioSource::pitch);
  c.field("mute", &AudioSource::mute);
  // Writing true goes through play(), so it restarts a playing source and is refused on a disabled
  // one.
  c.property<bool>(
      "playing", [](const AudioSource& a) { return a.is_playing(); },
      [](AudioSource& a, const bool& on) { on ? a.play() : a.stop(); });
  c.property<int>("playCount", [](const AudioSource& a) { return static_cast<int>(a.play_count()); });
  c.method("play", &AudioSource::play);
  c.method("stop", &AudioSource::stop);
}
