// The bridge from the game's audio sources to the sound output: once per frame it mirrors every
// AudioSource of the world into a voice of the output. A new play (a play count the bridge has not
// seen) starts the voice from the beginning with the source's clip, pitch, loop and volume; a
// source that stopped stops its voice; mute is gain 0 on a voice that plays on; a pitch change
// applies at once. Voices of sources that are gone are freed. While the game's time stands still
// (time scale 0: the pause panel) every voice is muted, and each gets its own mute back after.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/core/handle.h"

namespace platform::core {
class World;
class Object;
}  // namespace platform::core

namespace platform::audio {
class AudioSource;
}

namespace platform::app::desktop {

class AudioBridge {
 public:
  using ClipTable = std::vector<std::pair<std::string, audio::ClipHandle>>;

  // output and clips (clip names to handles) must outlive the bridge.
  AudioBridge(audio::AudioOutput& output, const ClipTable& clips) : output_(&output), clips_(&clips) {}
  ~AudioBridge() { reset(); }
  AudioBridge(const AudioBridge&) = delete;
  AudioBridge& operator=(const AudioBridge&) = delete;

  // Called once per frame after the frame's updates. Allocates only when a source appears or
  // changes its clip.
  void sync(core::World& world);

  // Stops and frees every voice without looking at the world: called before the world the
  // bridge followed goes away (a new launch), since its handles must not be read after that.
  void reset();

  // Voices the bridge holds now (one per audio source it has met that still exists).
  std::size_t voice_count() const { return entries_.size(); }
  // Clip names the scene used that no recipe made, each once.
  const std::vector<std::string>& unknown_clips() const { return unknown_clips_; }

 private:
  struct Entry {
    core::ComponentRef source;
    audio::SourceHandle voice{};
    bool has_voice = false;
    std::string clip;
    std::uint32_t play_count = 0;
    bool loop = false, mute = false;  // mute: as the voice was set (the source's, or held)
    float pitch = 1.0f, volume = 1.0f;
    bool seen = false;
  };

  void visit(core::Object& object);
  void sync_source(Entry& entry, const audio::AudioSource& source);
  audio::ClipHandle clip_handle(std::string_view name);

  audio::AudioOutput* output_;
  const ClipTable* clips_;
  core::World* world_ = nullptr;
  std::vector<Entry> entries_;
  std::size_t cursor_ = 0;
  bool held_ = false;  // the game's time stands still this frame
  std::vector<std::string> unknown_clips_;
};

}  // namespace platform::app::desktop
