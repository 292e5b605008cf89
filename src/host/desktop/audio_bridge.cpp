// Mirroring audio sources into voices. The walk meets the sources in scene order, which changes
// little from frame to frame, so each lookup first tries the entry after the last one found.
#include "host/desktop/audio_bridge.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/core/world.h"

namespace platform::app::desktop {
namespace {

// OpenAL takes only positive pitches; the headless clock plays a negative pitch forwards too.
float voice_pitch(float pitch) { return std::max(std::fabs(pitch), 0.01f); }

}  // namespace

audio::ClipHandle AudioBridge::clip_handle(std::string_view name) {
  for (const auto& [n, h] : *clips_) {
    if (n == name) return h;
  }
  if (!name.empty() && std::find(unknown_clips_.begin(), unknown_clips_.end(), name) == unknown_clips_.end()) {
    unknown_clips_.emplace_back(name);
  }
  return {};
}

void AudioBridge::reset() {
  for (Entry& e : entries_) {
    if (e.has_voice) output_->destroy_source(e.voice);
  }
  entries_.clear();
  cursor_ = 0;
  world_ = nullptr;
}

void AudioBridge::sync(core::World& world) {
  if (world_ != &world) {
    reset();
    world_ = &world;
  }
  for (Entry& e : entries_) e.seen = false;
  cursor_ = 0;
  // The pause panel stops the game's time: its sound holds its breath with it (music does not
  // play on under "Leave the game?"), and comes back as each source left it.
  held_ = world.time().time_scale == 0.0f;
  for (core::Object* root : world.roots()) visit(*root);
  // Sources that are gone take their voices with them.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].seen) {
      if (entries_[i].has_voice) output_->destroy_source(entries_[i].voice);
      continue;
    }
    if (kept != i) entries_[kept] = std::move(entries_[i]);
    ++kept;
  }
  entries_.resize(kept);
}

void AudioBridge::visit(core::Object& o) {
  for (const auto& owned : o.components()) {
    const auto* source = dynamic_cast<const audio::AudioSource*>(owned.get());
    if (source == nullptr) continue;
    const core::ComponentRef ref = source->handle();
    std::size_t i = cursor_;
    if (i >= entries_.size() || entries_[i].source != ref) {
      i = 0;
      while (i < entries_.size() && entries_[i].source != ref) ++i;
      if (i == entries_.size()) {
        Entry& added = entries_.emplace_back();
        added.source = ref;
      }
    }
    entries_[i].seen = true;
    cursor_ = i + 1;
    sync_source(entries_[i], *source);
  }
  for (core::Object* child : o.children()) visit(*child);
}

void AudioBridge::sync_source(Entry& e, const audio::AudioSource& s) {
  const float pitch = voice_pitch(s.pitch);
  const float volume = std::max(s.volume, 0.0f);
  if (s.play_count() != e.play_count) {
    e.play_count = s.play_count();
    // A play that already ended (a source met for the first time long after it played) stays quiet.
    if (!s.is_playing()) return;
    if (!e.has_voice || e.clip != s.clip) {
      if (e.has_voice) output_->destroy_source(e.voice);
      e.has_voice = false;
      e.clip = s.clip;
      const audio::ClipHandle clip = clip_handle(s.clip);
      if (!clip.valid()) return;
      e.voice = output_->create_source(clip);
      e.has_voice = true;
    }
    // Settings first, so that the pickup's rising pitch is heard from the first sample.
    output_->set_loop(e.voice, s.loop);
    output_->set_mute(e.voice, s.mute || held_);
    output_->set_pitch(e.voice, pitch);
    output_->set_volume(e.voice, volume);
    e.loop = s.loop;
    e.mute = s.mute || held_;
    e.pitch = pitch;
    e.volume = volume;
    output_->play(e.voice);
    return;
  }
  if (!e.has_voice) return;
  if (!s.is_playing()) {
    if (output_->playing(e.voice)) output_->stop(e.voice);
    return;
  }
  if (const bool mute = s.mute || held_; mute != e.mute) output_->set_mute(e.voice, e.mute = mute);
  if (pitch != e.pitch) output_->set_pitch(e.voice, e.pitch = pitch);
  if (s.loop != e.loop) output_->set_loop(e.voice, e.loop = s.loop);
  if (volume != e.volume) output_->set_volume(e.voice, e.volume = volume);
}

}  // namespace platform::app::desktop
