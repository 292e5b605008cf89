// The sound synthesizer: turns the recipes in data/sounds/*.json into mono PCM clips at start-up,
// so the game ships no sound files. Headless-safe (no device needed).
//
// A sound effect recipe lists voices, each an oscillator with an envelope:
//   {"name": "pickup", "gain": 0.8, "voices": [{"wave": "sine", "start": 0, "duration": 0.1,
//     "freq": 880, "freq_end": 1320, "attack": 0.005, "decay": 0.04, "sustain": 0.6,
//     "release": 0.08, "gain": 0.7, "lowpass": 6000, "lowpass_end": 800, "duty": 0.5,
//     "vibrato": [rate_hz, depth_semitones]}]}
// waves: sine, square, triangle, saw, noise. freq_end sweeps the frequency exponentially over the
// voice's duration (and release); lowpass/lowpass_end sweep a one-pole low-pass filter likewise.
// A voice sounds for duration seconds, then fades over release.
//
// A music recipe is a loop of tracks on a step grid:
//   {"name": "menu_music", "loop": true, "bpm": 100, "steps_per_beat": 2, "gain": 0.5,
//    "tracks": [{"wave": "triangle", "gain": 0.3, "attack": ..., "release": ..., "freq": 60,
//                "notes": "C4 - E4 G4 . C5+E5 x"}]}
// Each token is one step: a note name (C4, F#3, Bb2), notes joined by '+' (a chord), '-' holds the
// previous note one more step, '.' is a rest, 'x' strikes the track's own freq (drums). A track
// shorter than the longest repeats; the clip is exactly the longest track long and tails that run
// past its end wrap to its start, so the loop joins without a click.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace platform::audio {

inline constexpr int k_sample_rate = 44100;

struct PcmClip {
  std::string name;
  int sample_rate = k_sample_rate;
  std::vector<float> samples;  // mono, -1 to 1
  bool loop = false;           // music: meant to be played looping
  double duration_seconds() const { return static_cast<double>(samples.size()) / sample_rate; }
};

// Renders one recipe. Returns false and fills error when the recipe is malformed.
bool synthesize(const nlohmann::json& recipe, PcmClip& clip, std::string* error = nullptr,
                int sample_rate = k_sample_rate);

// The recipes of a folder: its *.json files, in name order. Returns false and fills error when the
// folder cannot be read.
bool sound_recipes(const std::string& folder, std::vector<std::string>& files, std::string* error = nullptr);

// Renders the recipe in one file. Returns false and fills error ("NAME.json: WHY") when the file
// is not JSON or the recipe is malformed.
bool synthesize_file(const std::string& file, PcmClip& clip, std::string* error = nullptr,
                     int sample_rate = k_sample_rate);

// Renders every *.json of a folder, in name order. Returns false and fills error when the folder
// cannot be read or a recipe is malformed; clips holds the ones that rendered.
bool synthesize_folder(const std::string& folder, std::vector<PcmClip>& clips, std::string* error = nullptr,
                       int sample_rate = k_sample_rate);

// Names this build of the synthesizer (its source's compile time): clips kept from another build
// are rendered again (clip_cache.h).
std::string synthesizer_build();

// The frequency in Hz of a note name such as "A4" (440), "C#5" or "Bb2"; 0 for a malformed name.
double note_frequency(const std::string& name);

}  // namespace platform::audio
