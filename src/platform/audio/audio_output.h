// The audio output seam: clips go in once, sources play them. The game side (audio sources) talks
// only to this interface; the desktop and browser hosts give it an OpenAL device, the headless host
// a silent output. A silent output keeps every source's state (playing, loop, mute, pitch) so the
// game behaves the same with or without sound.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/synth.h"

namespace platform::audio {

// A clip added to an output. 0 is no clip.
struct ClipHandle {
  std::uint32_t value = 0;
  bool valid() const { return value != 0; }
  friend bool operator==(ClipHandle, ClipHandle) = default;
};

// A playing voice. Index + generation: a handle to a destroyed source reads as absent.
struct SourceHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  friend bool operator==(SourceHandle, SourceHandle) = default;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // True when sound actually reaches a device.
  virtual bool audible() const = 0;

  // Takes a copy of the clip's samples; valid for the output's lifetime.
  virtual ClipHandle add_clip(const PcmClip& clip) = 0;

  // A new stopped source for a clip (pitch 1, not looping, not muted, volume 1).
  virtual SourceHandle create_source(ClipHandle clip) = 0;
  virtual void destroy_source(SourceHandle source) = 0;
  virtual bool alive(SourceHandle source) const = 0;

  // Source controls; calls on a dead handle do nothing. play() restarts a playing source.
  virtual void play(SourceHandle source) = 0;
  virtual void stop(SourceHandle source) = 0;
  virtual void set_loop(SourceHandle source, bool loop) = 0;
  virtual void set_mute(SourceHandle source, bool mute) = 0;     // a muted source plays on at gain 0
  virtual void set_pitch(SourceHandle source, float pitch) = 0;  // playback rate; > 0
  virtual void set_volume(SourceHandle source, float volume) = 0;

  virtual bool playing(SourceHandle source) const = 0;
  virtual bool muted(SourceHandle source) const = 0;
  virtual bool looping(SourceHandle source) const = 0;
  virtual float pitch(SourceHandle source) const = 0;

  // Called once per frame with the frame time: a silent output ends one-shot playback when the
  // clip would have finished.
  virtual void update(double seconds) = 0;
};

// The output with no device: state only.
class SilentOutput : public AudioOutput {
 public:
  bool audible() const override { return false; }
  ClipHandle add_clip(const PcmClip& clip) override;
  SourceHandle create_source(ClipHandle clip) override;
  void destroy_source(SourceHandle source) override;
  bool alive(SourceHandle source) const override;
  void play(SourceHandle source) override;
  void stop(SourceHandle source) override;
  void set_loop(SourceHandle source, bool loop) override;
  void set_mute(SourceHandle source, bool mute) override;
  void set_pitch(SourceHandle source, float pitch) override;
  void set_volume(SourceHandle source, float volume) override;
  bool playing(SourceHandle source) const override;
  bool muted(SourceHandle source) const override;
  bool looping(SourceHandle source) const override;
  float pitch(SourceHandle source) const override;
  void update(double seconds) override;

 protected:
  struct Source {
    std::uint32_t generation = 1;
    bool in_use = false;
    ClipHandle clip;
    bool playing = false, loop = false, mute = false;
    float pitch = 1.0f, volume = 1.0f;
    double remaining = 0.0;  // seconds of one-shot playback left
  };
  Source* find(SourceHandle source);
  const Source* find(SourceHandle source) const;
  double clip_seconds(ClipHandle clip) const;
  // The slot a source lives in, for outputs that keep a device voice per slot.
  std::uint32_t slot_of(SourceHandle source) const { return source.index; }

  std::vector<double> clip_durations_;  // by handle value - 1
  std::vector<Source> sources_;
};

}  // namespace platform::audio
