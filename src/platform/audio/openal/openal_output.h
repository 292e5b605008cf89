// Sound output through OpenAL (OpenAL Soft on the desktop, the browser's OpenAL under Emscripten):
// one AL buffer per clip and one AL source per game source. When no device can be opened the
// output stays silent and behaves as a SilentOutput, so the game runs on unaffected.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/audio_output.h"

namespace platform::audio {

class OpenAlOutput : public SilentOutput {
 public:
  OpenAlOutput() = default;
  OpenAlOutput(const OpenAlOutput&) = delete;
  OpenAlOutput& operator=(const OpenAlOutput&) = delete;
  ~OpenAlOutput() override;

  // Opens a device (nullptr: the default one) and makes its context current. Returns false, and
  // stays silent, when there is none; error then says why. Call before adding clips.
  bool open(const char* device_name = nullptr, std::string* error = nullptr);

  // Releases every AL object and the device (OpenAL Soft's file writer finishes its file here).
  void close();

  bool audible() const override { return device_ != nullptr; }
  ClipHandle add_clip(const PcmClip& clip) override;
  SourceHandle create_source(ClipHandle clip) override;
  void destroy_source(SourceHandle source) override;
  void play(SourceHandle source) override;
  void stop(SourceHandle source) override;
  void set_loop(SourceHandle source, bool loop) override;
  void set_mute(SourceHandle source, bool mute) override;
  void set_pitch(SourceHandle source, float pitch) override;
  void set_volume(SourceHandle source, float volume) override;
  bool playing(SourceHandle source) const override;
  void update(double seconds) override;

  // Holds every sound where it is (a run on hold), or lets the held ones play on. While held,
  // update() keeps every source as it stands.
  void set_held(bool held);
  bool held() const { return held_; }

 private:
  void apply_gain(SourceHandle source);

  void* device_ = nullptr;            // ALCdevice
  void* context_ = nullptr;           // ALCcontext
  std::vector<unsigned> buffers_;     // by clip handle value - 1
  std::vector<unsigned> al_sources_;  // by source slot; 0 when none
  std::vector<short> convert_;        // reused when converting clips to 16 bits
  std::vector<unsigned> held_sources_;  // the AL sources set_held(true) paused
  bool held_ = false;
};

}  // namespace platform::audio
