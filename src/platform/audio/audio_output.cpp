// The silent output: sources keep their state and one-shot playback ends on time, with no device.
#include "platform/audio/audio_output.h"

#include <algorithm>

namespace platform::audio {

ClipHandle SilentOutput::add_clip(const PcmClip& clip) {
  clip_durations_.push_back(clip.duration_seconds());
  // The size after the push is the handle, so the first clip gets 1 and 0 stays free to mean no
  // clip. Entries are never removed, which keeps earlier handles pointing at their own durations.
  return ClipHandle{static_cast<std::uint32_t>(clip_durations_.size())};
}

double SilentOutput::clip_seconds(ClipHandle clip) const {
  // An unknown clip lasts 0 seconds, so a one-shot source playing it ends at the next update().
  if (!clip.valid() || clip.value > clip_durations_.size()) return 0.0;
  return clip_durations_[clip.value - 1];
}

SourceHandle SilentOutput::create_source(ClipHandle clip) {
  auto it = std::find_if(sources_.begin(), sources_.end(), [](const Source& s) { return !s.in_use; });
  // Growing the vector can move every Source, so a pointer from find() must not be kept across
  // this call.
  if (it == sources_.end()) it = sources_.insert(sources_.end(), Source{});
  // The generation has to survive the reset of the slot. If slot 0 was destroyed at generation 1,
  // it now holds 2: the new handle is {0, 2} and the old {0, 1} still finds nothing.
  const std::uint32_t generation = it->generation;
  *it = Source{};
  it->generation = generation;
  it->in_use = true;
  it->clip = clip;
  return SourceHandle{static_cast<std::uint32_t>(it - sources_.begin()), generation};
}

SilentOutput::Source* SilentOutput::find(SourceHandle source) {
  if (source.index >= sources_.size()) return nullptr;
  Source& s = sources_[source.index];
  // Generations start at 1, so a default handle, with generation 0, does not match a fresh slot.
  return (s.in_use && s.generation == source.generation) ? &s : nullptr;
}

const SilentOutput::Source* SilentOutput::find(SourceHandle source) const {
  return const_cast<SilentOutput*>(this)->find(source);
}

void SilentOutput::destroy_source(SourceHandle source) {
  if (Source* s = find(source)) {
    s->in_use = false;
    // This makes outstanding handles stale. A second destroy finds nothing and does not count
    // again.
    ++s->generation;
  }
}

bool SilentOutput::alive(SourceHandle source) const { return find(source) != nullptr; }

void SilentOutput::play(SourceHandle source) {
  if (Source* s = find(source)) {
    s->playing = true;
    // The time left is in clip seconds at pitch 1; update() applies the pitch, so it may change
    // during playback.
    s->remaining = clip_seconds(s->clip);
  }
}

void SilentOutput::stop(SourceHandle source) {
  if (Source* s = find(source)) s->playing = false;
}

void SilentOutput::set_loop(SourceHandle source, bool loop) {
  if (Source* s = find(source)) s->loop = loop;
}

void SilentOutput::set_mute(SourceHandle source, bool mute) {
  if (Source* s = find(source)) s->mute = mute;
}

void SilentOutput::set_pitch(SourceHandle source, float pitch) {
  // Zero, negative and NaN pitches are ignored and the previous one stays, since update() needs a
  // positive rate to reach the end.
  if (Source* s = find(source)) s->pitch = pitch > 0.0f ? pitch : s->pitch;
}

void SilentOutput::set_volume(SourceHandle source, float volume) {
  if (Source* s = find(source)) s->volume = std::max(volume, 0.0f);
}

bool SilentOutput::playing(SourceHandle source) const {
  const Source* s = find(source);
  return s != nullptr && s->playing;
}

bool SilentOutput::muted(SourceHandle source) const {
  const Source* s = find(source);
  return s != nullptr && s->mute;
}

bool SilentOutput::looping(SourceHandle source) const {
  const Source* s = find(source);
  return s != nullptr && s->loop;
}

float SilentOutput::pitch(SourceHandle source) const {
  const Source* s = find(source);
  return s != nullptr ? s->pitch : 1.0f;
}

void SilentOutput::update(double seconds) {
  for (Source& s : sources_) {
    // A looping source keeps its remaining time untouched, so clearing the loop flag later lets it
    // run out from there. Muted sources still count down.
    if (!s.in_use || !s.playing || s.loop) continue;
    // A higher pitch plays the clip faster.
    s.remaining -= seconds * s.pitch;
    // A 2 second clip at pitch 2 loses 2 seconds per second and ends after 1.
    if (s.remaining <= 0.0) s.playing = false;
  }
}

}  // namespace platform::audio
