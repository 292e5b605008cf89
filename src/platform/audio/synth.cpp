// Synthesis: every voice is rendered sample by sample (phase accumulator, ADSR envelope, optional
// filter) and mixed into the clip; music voices are placed on the step grid of their track.
#include "platform/audio/synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace platform::audio {
namespace {

using nlohmann::json;
constexpr double k_two_pi = 6.283185307179586;

enum class Wave { sine, square, triangle, saw, noise };

// One oscillator voice, with times in seconds and frequencies in Hz. Attack and decay run inside
// duration; release is added after it. For music a Voice serves as a track's template: each note
// copies it and sets its own start, duration, freq and seed.
struct Voice {
  Wave wave = Wave::sine;
  double start = 0.0, duration = 0.1;
  double freq = 440.0, freq_end = 0.0;  // 0: no sweep
  double attack = 0.005, decay = 0.05, sustain = 0.7, release = 0.05;
  double gain = 0.5, duty = 0.5;
  double lowpass = 0.0, lowpass_end = 0.0;  // 0: no filter
  double vibrato_rate = 0.0, vibrato_depth = 0.0;
  std::uint32_t seed = 1;
};

// Matches the exact lower-case name; an unknown one returns false and leaves wave as it was.
bool parse_wave(const std::string& name, Wave& wave) {
  static const std::pair<const char*, Wave> k_waves[] = {{"sine", Wave::sine},
                                                         {"square", Wave::square},
                                                         {"triangle", Wave::triangle},
                                                         {"saw", Wave::saw},
                                                         {"noise", Wave::noise}};
  for (const auto& [n, w] : k_waves) {
    if (name == n) {
      wave = w;
      return true;
    }
  }
  return false;
}

// Reads the sound-shaping fields shared by effect voices and music tracks.
bool parse_tone(const json& j, Voice& v, std::string* error) {
  if (!parse_wave(j.value("wave", std::string("sine")), v.wave)) {
    if (error) *error = "unknown wave " + j.value("wave", std::string());
    return false;
  }
  // Each absent field keeps the value already in v, so the defaults of Voice are the recipe's
  // defaults. A field of the wrong type throws a json exception, which synthesize() turns into an
  // error.
  v.attack = j.value("attack", v.attack);
  v.decay = j.value("decay", v.decay);
  v.sustain = j.value("sustain", v.sustain);
  v.release = j.value("release", v.release);
  v.gain = j.value("gain", v.gain);
  v.duty = j.value("duty", v.duty);
  v.lowpass = j.value("lowpass", v.lowpass);
  v.lowpass_end = j.value("lowpass_end", v.lowpass_end);
  if (j.contains("vibrato")) {
    v.vibrato_rate = j["vibrato"].at(0).get<double>();
    v.vibrato_depth = j["vibrato"].at(1).get<double>();
  }
  // Zero times are allowed, because envelope() skips a stage of no length before it would divide
  // by it.
  if (v.attack < 0 || v.decay < 0 || v.release < 0 || v.sustain < 0 || v.sustain > 1) {
    if (error) *error = "envelope times must be >= 0 and sustain 0 to 1";
    return false;
  }
  return true;
}

// Gain at t seconds into the voice. With the default voice (attack 0.005, decay 0.05, sustain 0.7,
// duration 0.1, release 0.05), t = 0.03 is halfway through the decay and gives 0.85; t = 0.125 is
// halfway through the release and gives 0.35.
double envelope(const Voice& v, double t) {
  if (t < 0.0) return 0.0;
  auto held = [&](double at) {
    if (at < v.attack) return at / v.attack;
    if (at < v.attack + v.decay) return 1.0 - (1.0 - v.sustain) * (at - v.attack) / v.decay;
    return v.sustain;
  };
  if (t < v.duration) return held(t);
  if (t >= v.duration + v.release || v.release <= 0.0) return 0.0;
  // The fade starts from the level reached at duration, not from sustain: a voice that ends
  // halfway through its attack fades from 0.5, without a jump.
  return held(v.duration) * (1.0 - (t - v.duration) / v.release);
}

// Mixes one voice into out; samples past the end wrap to the start when wrap is set (loops).
void render_voice(const Voice& v, std::vector<float>& out, int sample_rate, bool wrap) {
  const double length = v.duration + v.release;
  const auto count = static_cast<std::size_t>(std::ceil(length * sample_rate));
  const auto first = static_cast<std::size_t>(std::llround(v.start * sample_rate));
  double phase = 0.0;
  double filtered = 0.0;
  std::uint32_t noise = v.seed * 2654435761u + 1u;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / sample_rate;
    // Sweeps take the whole sounding time, release included, as their 0 to 1 range.
    const double sweep = length > 0.0 ? std::min(t / length, 1.0) : 0.0;
    // Equal times give equal ratios: 880 to 1320 Hz passes about 1078 Hz halfway, not 1100. The
    // division needs a freq that is not zero.
    double f = v.freq_end > 0.0 ? v.freq * std::pow(v.freq_end / v.freq, sweep) : v.freq;
    // Depth is in semitones either way, so a depth of 1 raises the pitch by at most about 5.9 %.
    if (v.vibrato_depth > 0.0) f *= std::pow(2.0, v.vibrato_depth / 12.0 * std::sin(k_two_pi * v.vibrato_rate * t));
    // Phase counts cycles and grows by the current frequency, so the wave stays continuous while
    // sweep and vibrato change f; computing it as f * t would make it jump. Dropping the whole
    // cycles keeps it in 0 to 1, as the wave shapes below expect.
    phase += f / sample_rate;
    phase -= std::floor(phase);
    double s = 0.0;
    switch (v.wave) {
      case Wave::sine:
        s = std::sin(k_two_pi * phase);
        break;
      case Wave::square:
        s = phase < v.duty ? 1.0 : -1.0;
        break;
      case Wave::triangle:
        s = 4.0 * std::abs(phase - 0.5) - 1.0;
        break;
      case Wave::saw:
        s = 2.0 * phase - 1.0;
        break;
      case Wave::noise:
        // Draws a new value for each sample, so freq has no effect on noise. The low bits of such
        // a generator repeat soonest and are dropped; the remaining 24 bits, 0 to 16777215, map
        // onto -1 to 1.
        noise = noise * 1664525u + 1013904223u;
        s = static_cast<double>(noise >> 8) / 8388607.5 - 1.0;
        break;
    }
    if (v.lowpass > 0.0) {
      const double cutoff = v.lowpass_end > 0.0 ? v.lowpass * std::pow(v.lowpass_end / v.lowpass, sweep) : v.lowpass;
      // Share of the gap to the input closed per sample: at 44100 Hz a 6000 Hz cutoff gives about
      // 0.57 and 800 Hz about 0.11, which is duller. The filter's state carries over from sample
      // to sample, so it must run in order.
      const double a = 1.0 - std::exp(-k_two_pi * cutoff / sample_rate);
      filtered += a * (s - filtered);
      s = filtered;
    }
    std::size_t at = first + i;
    if (at >= out.size()) {
      // Without wrap, rounding the start and the length separately can put a last sample past the
      // end, and it is dropped. The empty check also keeps the modulo below from dividing by zero.
      if (!wrap || out.empty()) break;
      at %= out.size();
    }
    out[at] += static_cast<float>(s * envelope(v, t) * v.gain);
  }
}

// Turns the note text into one entry per step: no values for a rest, a single -1 for a hold,
// otherwise the frequencies to sound together. "C4 - . C5+E5" becomes {261.6}, {-1}, {}, {523.3,
// 659.3}.
bool parse_notes(const std::string& text, std::vector<std::vector<double>>& steps, double drum_freq,
                 std::string* error) {
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    std::vector<double>& step = steps.emplace_back();
    if (token == "." || token == "-") {
      if (token == "-") step.push_back(-1.0);  // marks a hold
      continue;
    }
    if (token == "x") {
      step.push_back(drum_freq);
      continue;
    }
    std::size_t begin = 0;
    // Equality is let through on purpose: after a trailing '+', as in "C4+", the name is empty and
    // is reported as a bad note.
    while (begin <= token.size()) {
      const std::size_t plus = token.find('+', begin);
      const std::string name = token.substr(begin, plus == std::string::npos ? std::string::npos : plus - begin);
      const double f = note_frequency(name);
      if (f <= 0.0) {
        if (error) *error = "bad note " + name;
        return false;
      }
      step.push_back(f);
      if (plus == std::string::npos) break;
      begin = plus + 1;
    }
  }
  return true;
}

// Parses all tracks first, since the longest one sets the clip's length, then renders note by note
// into the shared buffer. Json exceptions pass through to synthesize().
bool synthesize_music(const json& recipe, PcmClip& clip, std::string* error, int sample_rate) {
  const double bpm = recipe.value("bpm", 100.0);
  const double steps_per_beat = recipe.value("steps_per_beat", 2.0);
  if (bpm <= 0.0 || steps_per_beat <= 0.0) {
    if (error) *error = "bpm and steps_per_beat must be positive";
    return false;
  }
  // At 100 bpm and 2 steps per beat a step lasts 0.3 s, so seven steps make 2.1 s, or 92610
  // samples at 44100 Hz.
  const double step_seconds = 60.0 / bpm / steps_per_beat;
  struct Track {
    Voice tone;
    std::vector<std::vector<double>> steps;
  };
  std::vector<Track> tracks;
  std::size_t longest = 0;
  for (const json& j : recipe.at("tracks")) {
    Track& t = tracks.emplace_back();
    if (!parse_tone(j, t.tone, error)) return false;
    if (!parse_notes(j.at("notes").get<std::string>(), t.steps, j.value("freq", 100.0), error)) return false;
    t.tone.seed = static_cast<std::uint32_t>(tracks.size());
    // A drum voice may fall in pitch over its strike (a kick): freq_ratio is the end over the start.
    t.tone.freq_end = j.value("freq_ratio", 0.0);
    longest = std::max(longest, t.steps.size());
  }
  if (longest == 0) {
    if (error) *error = "music without notes";
    return false;
  }
  clip.samples.assign(static_cast<std::size_t>(std::llround(longest * step_seconds * sample_rate)), 0.0f);
  for (const Track& t : tracks) {
    // A track without steps would make the modulo below divide by zero.
    if (t.steps.empty()) continue;
    for (std::size_t s = 0; s < longest; ++s) {
      const std::vector<double>& step = t.steps[s % t.steps.size()];
      // A hold is skipped here because the note before it has already counted it; one with no note
      // before it is silent.
      if (step.empty() || step[0] < 0.0) continue;
      // The note lasts this step and every '-' that follows it.
      std::size_t held = 1;
      // The modulo lets a note at the end of a short track be held by a '-' at the start of its
      // next repeat, but no note is held past the end of the clip.
      while (s + held < longest) {
        const std::vector<double>& next = t.steps[(s + held) % t.steps.size()];
        if (next.empty() || next[0] >= 0.0) break;
        ++held;
      }
      for (double f : step) {
        // Each note of a chord is a voice at the track's full gain, so chords are louder than
        // single notes.
        Voice v = t.tone;
        v.start = static_cast<double>(s) * step_seconds;
        v.duration = static_cast<double>(held) * step_seconds;
        v.freq = f;
        // The track's freq_end holds a ratio until here: 0.5 on a 60 Hz strike ends at 30 Hz.
        if (t.tone.freq_end > 0.0) v.freq_end = f * t.tone.freq_end;
        // Derived from the step alone, so noise varies along the track yet a recipe renders the
        // same each time.
        v.seed = static_cast<std::uint32_t>(s * 31 + 7);
        render_voice(v, clip.samples, sample_rate, true);
      }
    }
  }
  return true;
}

}  // namespace

double note_frequency(const std::string& name) {
  if (name.size() < 2) return 0.0;
  // Semitones above C, since octave numbers change at C and not at A.
  static const int k_semitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  if (letter < 'A' || letter > 'G') return 0.0;
  int semitone = k_semitone[letter - 'A'];
  std::size_t i = 1;
  if (name[i] == '#') {
    ++semitone;
    ++i;
  } else if (name[i] == 'b') {
    --semitone;
    ++i;
  }
  // Exactly one octave digit must remain, so octaves run from 0 to 9. The length test comes first
  // and rejects "C#" before name[i] is read.
  if (i + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[i]))) return 0.0;
  const int octave = name[i] - '0';
  // Bb2 gives 3 * 12 + 10 = 46, which is 23 semitones below A4 (69), or about 116.5 Hz. Cb4 has
  // semitone -1 and lands correctly on B3.
  const int midi = (octave + 1) * 12 + semitone;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Resets clip, then renders either tracks or voices; when a recipe has both, voices is ignored.
// After a failure clip may be partly filled, so use it only when this returns true.
bool synthesize(const json& recipe, PcmClip& clip, std::string* error, int sample_rate) {
  clip = PcmClip{};
  clip.sample_rate = sample_rate;
  try {
    clip.name = recipe.at("name").get<std::string>();
    clip.loop = recipe.value("loop", false);
    if (recipe.contains("tracks")) {
      if (!synthesize_music(recipe, clip, error, sample_rate)) return false;
    } else {
      std::vector<Voice> voices;
      double length = 0.0;
      for (const json& j : recipe.at("voices")) {
        Voice& v = voices.emplace_back();
        if (!parse_tone(j, v, error)) return false;
        v.start = j.value("start", 0.0);
        v.duration = j.value("duration", v.duration);
        v.freq = j.value("freq", v.freq);
        v.freq_end = j.value("freq_end", 0.0);
        v.seed = static_cast<std::uint32_t>(voices.size());
        // render_voice() divides by freq when sweeping and converts start to an unsigned index, so
        // both are checked before rendering.
        if (v.duration <= 0.0 || v.freq <= 0.0 || v.start < 0.0) {
          if (error) *error = "voice needs a positive duration and frequency";
          return false;
        }
        length = std::max(length, v.start + v.duration + v.release);
      }
      clip.samples.assign(static_cast<std::size_t>(std::ceil(length * sample_rate)), 0.0f);
      for (const Voice& v : voices) render_voice(v, clip.samples, sample_rate, false);
    }
    const auto gain = static_cast<float>(recipe.value("gain", 1.0));
    // Voices add up without a limit until here. Two peaks of 0.7 make 1.4; a gain of 0.8 leaves
    // 1.12, which is cut to 1.
    for (float& s : clip.samples) s = std::clamp(s * gain, -1.0f, 1.0f);
  } catch (const json::exception& e) {
    if (error) *error = std::string("sound recipe: ") + e.what();
    return false;
  }
  // Reached, for example, with an empty voices list, where length stays 0.
  if (clip.samples.empty()) {
    if (error) *error = clip.name + ": no samples";
    return false;
  }
  return true;
}

bool sound_recipes(const std::string& folder, std::vector<std::string>& files, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  files.clear();
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path().string());
  }
  if (ec) {
    if (error) *error = "cannot read sound folder " + folder;
    return false;
  }
  // Directory order is unspecified; sorting gives the same order on each run.
  std::sort(files.begin(), files.end());
  return true;
}

bool synthesize_file(const std::string& file, PcmClip& clip, std::string* error, int sample_rate) {
  std::ifstream in(file);
  // With exceptions off, bad text yields a discarded value. A file that cannot be opened reads as
  // empty and so is also reported as "not JSON".
  const json recipe = json::parse(in, nullptr, false);
  std::string why = "not JSON";
  if (!recipe.is_discarded() && synthesize(recipe, clip, &why, sample_rate)) return true;
  if (error) *error = std::filesystem::path(file).filename().string() + ": " + why;
  return false;
}

bool synthesize_folder(const std::string& folder, std::vector<PcmClip>& clips, std::string* error, int sample_rate) {
  std::vector<std::string> files;
  if (!sound_recipes(folder, files, error)) return false;
  bool ok = true;
  for (const std::string& file : files) {
    PcmClip clip;
    // Only the first failure is written to error; later files are still rendered. Clips are
    // appended to what the caller passed in.
    if (synthesize_file(file, clip, ok ? error : nullptr, sample_rate)) {
      clips.push_back(std::move(clip));
      continue;
    }
    ok = false;
  }
  return ok;
}

// Both macros are filled in when this source file is compiled, so the text stays the same until
// this file itself is compiled again.
std::string synthesizer_build() { return __DATE__ " " __TIME__; }

}  // namespace platform::audio
