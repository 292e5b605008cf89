// OpenAL output. Clips are uploaded as 16-bit mono, the format every OpenAL implementation takes.
#include "platform/audio/openal/openal_output.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

namespace platform::audio {

OpenAlOutput::~OpenAlOutput() { close(); }

// Anything already open is closed first. The members are set only once both device and context
// exist, so the other methods need test only device_.
bool OpenAlOutput::open(const char* device_name, std::string* error) {
  close();
  ALCdevice* device = alcOpenDevice(device_name);
  if (device == nullptr) {
    if (error) *error = "no sound device; playing silently";
    return false;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (context == nullptr || !alcMakeContextCurrent(context)) {
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    if (error) *error = "cannot create a sound context; playing silently";
    return false;
  }
  device_ = device;
  context_ = context;
  return true;
}

// The teardown order matters: sources go before buffers, because OpenAL refuses to delete a buffer
// still attached to a source, and the context goes before its device.
void OpenAlOutput::close() {
  if (device_ == nullptr) return;
  for (unsigned& s : al_sources_) {
    if (s != 0) {
      alSourceStop(s);
      alDeleteSources(1, &s);
      s = 0;
    }
  }
  if (!buffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
  buffers_.clear();
  al_sources_.clear();
  held_sources_.clear();
  held_ = false;
  // A context must not be current when it is destroyed.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
  device_ = nullptr;
  context_ = nullptr;
}

ClipHandle OpenAlOutput::add_clip(const PcmClip& clip) {
  const ClipHandle handle = SilentOutput::add_clip(clip);
  unsigned buffer = 0;
  if (device_ != nullptr) {
    convert_.resize(clip.samples.size());
    for (std::size_t i = 0; i < clip.samples.size(); ++i) {
      // Without the clamp, a sample of 1.2 would scale to about 39320, past what a short holds.
      // 0.5 becomes 16384.
      convert_[i] = static_cast<short>(std::lround(std::clamp(clip.samples[i], -1.0f, 1.0f) * 32767.0f));
    }
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, convert_.data(), static_cast<ALsizei>(convert_.size() * sizeof(short)),
                 clip.sample_rate);
  }
  // Pushed even when there is no device (as 0), so that each clip added takes up one position.
  buffers_.push_back(buffer);
  return handle;
}

SourceHandle OpenAlOutput::create_source(ClipHandle clip) {
  const SourceHandle handle = SilentOutput::create_source(clip);
  if (device_ == nullptr) return handle;
  // Slots skipped over are filled with 0, meaning no AL source yet: index 3 on an empty vector
  // makes four entries.
  if (al_sources_.size() <= handle.index) al_sources_.resize(handle.index + 1, 0);
  unsigned& s = al_sources_[handle.index];
  if (s == 0) alGenSources(1, &s);
  // A reused AL source may still carry its last owner's state, so it is stopped and every setting
  // is put back to its default. The stop comes first because OpenAL rejects a buffer change on a
  // playing or paused source.
  alSourceStop(s);
  alSourcei(s, AL_BUFFER, 0);
  // Handle values start at 1, so clip 1 is buffers_[0]; with no clip the source keeps no buffer
  // and makes no sound.
  if (clip.valid() && clip.value <= buffers_.size())
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffers_[clip.value - 1]));
  // Game sounds are not placed in space: they play at the listener.
  alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcei(s, AL_LOOPING, AL_FALSE);
  alSourcef(s, AL_PITCH, 1.0f);
  alSourcef(s, AL_GAIN, 1.0f);
  return handle;
}

void OpenAlOutput::destroy_source(SourceHandle source) {
  if (device_ != nullptr && alive(source)) {
    // The AL source stays with its slot for reuse by the next source created there.
    const unsigned s = al_sources_[source.index];
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
  }
  // Last, because the alive() test above needs the handle to be still valid.
  SilentOutput::destroy_source(source);
}

void OpenAlOutput::play(SourceHandle source) {
  SilentOutput::play(source);
  // alSourcePlay on a source that is already playing starts it again from the beginning.
  if (device_ != nullptr && alive(source)) alSourcePlay(al_sources_[source.index]);
}

void OpenAlOutput::stop(SourceHandle source) {
  SilentOutput::stop(source);
  if (device_ != nullptr && alive(source)) alSourceStop(al_sources_[source.index]);
}

void OpenAlOutput::set_loop(SourceHandle source, bool loop) {
  SilentOutput::set_loop(source, loop);
  if (device_ != nullptr && alive(source)) alSourcei(al_sources_[source.index], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// The one place that works out the gain, from both mute and volume. A volume of 0.4 set on a muted
// source still gives gain 0; unmuting then gives 0.4. Callers record the new value in the base
// class first, since it is read back from there.
void OpenAlOutput::apply_gain(SourceHandle source) {
  const Source* s = find(source);
  if (device_ == nullptr || s == nullptr) return;
  alSourcef(al_sources_[source.index], AL_GAIN, s->mute ? 0.0f : s->volume);
}

void OpenAlOutput::set_mute(SourceHandle source, bool mute) {
  SilentOutput::set_mute(source, mute);
  apply_gain(source);
}

void OpenAlOutput::set_volume(SourceHandle source, float volume) {
  SilentOutput::set_volume(source, volume);
  apply_gain(source);
}

void OpenAlOutput::set_pitch(SourceHandle source, float p) {
  SilentOutput::set_pitch(source, p);
  if (device_ != nullptr && alive(source)) alSourcef(al_sources_[source.index], AL_PITCH, pitch(source));
}

bool OpenAlOutput::playing(SourceHandle source) const {
  if (device_ == nullptr) return SilentOutput::playing(source);
  if (!alive(source)) return false;
  // Stands as the answer if the query fails and leaves the variable untouched.
  ALint state = AL_STOPPED;
  alGetSourcei(al_sources_[source.index], AL_SOURCE_STATE, &state);
  // A held sound plays on once the hold ends.
  return state == AL_PLAYING || state == AL_PAUSED;
}

// Pauses the sources that are playing and remembers them, so the release resumes just those. The
// early return protects that list: a second hold would find nothing playing, clear it, and leave
// the paused sounds paused for good.
void OpenAlOutput::set_held(bool held) {
  if (held == held_) return;
  held_ = held;
  if (device_ == nullptr) return;
  if (held) {
    held_sources_.clear();
    for (unsigned s : al_sources_) {
      ALint state = AL_STOPPED;
      if (s != 0) alGetSourcei(s, AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING) continue;
      alSourcePause(s);
      held_sources_.push_back(s);
    }
    return;
  }
  for (unsigned s : held_sources_) {
    ALint state = AL_STOPPED;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    // A source stopped or started again during the hold is no longer paused and is left alone;
    // playing it here would restart it.
    if (state == AL_PAUSED) alSourcePlay(s);
  }
  held_sources_.clear();
}

void OpenAlOutput::update(double seconds) {
  // During a hold time stands still for the silent output too, so one-shots keep their remaining
  // seconds.
  if (held_) return;
  if (device_ == nullptr) {
    SilentOutput::update(seconds);
    return;
  }
  // The device decides when a one-shot ends; keep the recorded state in step with it.
  for (std::uint32_t i = 0; i < sources_.size(); ++i) {
    Source& s = sources_[i];
    // The handle is rebuilt with the slot's current generation so that it passes the alive()
    // check. The flag can only go from true to false here; play() is what sets it.
    if (s.in_use && s.playing && i < al_sources_.size()) s.playing = playing(SourceHandle{i, s.generation});
  }
}

}  // namespace platform::audio
