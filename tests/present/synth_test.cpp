// The synthesizer: every recipe in data renders audible and unclipped, music loops exactly, notes
// have the right pitch, and sweeps move the frequency the way the recipe says.
#include "platform/audio/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "audio_measure.h"

namespace {

using namespace platform::audio;
using nlohmann::json;

TEST(Synth, EverySoundAndMusicInDataRenders) {
  std::vector<PcmClip> clips;
  std::string error;
  ASSERT_TRUE(synthesize_folder(TAPDRIFT_SOURCE_DIR "/data/sounds", clips, &error)) << error;
  // The map points into `clips`, so the vector must not grow or be moved from while the map is in
  // use.
  std::map<std::string, const PcmClip*> by_name;
  for (const PcmClip& c : clips) by_name[c.name] = &c;
  for (const char* name : {"pickup", "explosion", "jump", "gate", "lose", "win", "menu_music", "gameplay_music"}) {
    ASSERT_TRUE(by_name.count(name)) << name;
    const PcmClip& c = *by_name[name];
    EXPECT_GT(present_test::rms(c.samples, 0, c.samples.size()), 0.03) << name << " is nearly silent";
    float peak = 0.0f;
    for (float s : c.samples) peak = std::max(peak, std::abs(s));
    EXPECT_LE(peak, 1.0f) << name;
    // Stricter than the bound above: a clip that merely reaches full scale already counts as
    // clipping.
    EXPECT_LT(peak, 0.999f) << name << " clips";
    // The name decides what is expected: the two names containing "music" must loop, and the six
    // effects must not.
    const bool music = std::string(name).find("music") != std::string::npos;
    EXPECT_EQ(c.loop, music) << name;
    if (music) {
      EXPECT_GT(c.duration_seconds(), 4.0) << name;
    } else {
      EXPECT_LT(c.duration_seconds(), 1.5) << name;
    }
  }
  // The loop length is the step grid exactly: 32 steps of 60 / 92 / 2 seconds.
  EXPECT_EQ(by_name["menu_music"]->samples.size(), static_cast<std::size_t>(std::llround(32 * 60.0 / 92 / 2 * 44100)));
}

// Each semitone multiplies the frequency by 2^(1/12). C4 lies nine semitones below A4, so it is
// 440 * 2^(-9/12) = 261.626 Hz, and C#4 and Db4 are one pitch under two names.
TEST(Synth, NoteNamesGiveEqualTemperedFrequencies) {
  const std::pair<const char*, double> cases[] = {{"A4", 440.0},    {"A3", 220.0},   {"C4", 261.626}, {"C#4", 277.183},
                                                  {"Db4", 277.183}, {"B2", 123.471}, {"G9", 12543.85}};
  for (const auto& [name, hz] : cases) EXPECT_NEAR(note_frequency(name), hz, 0.01) << name;
  // Zero is the answer for a name that cannot be read, so it can be compared exactly.
  for (const char* bad : {"", "H4", "A", "A#", "A10", "a4x"}) EXPECT_EQ(note_frequency(bad), 0.0) << bad;
}

TEST(Synth, FrequencyFollowsTheRecipe) {
  auto measured = [](const char* text) {
    PcmClip clip;
    std::string error;
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and this lambda
    // must return a clip.
    EXPECT_TRUE(synthesize(json::parse(text), clip, &error)) << error;
    return clip;
  };
  const PcmClip steady = measured(R"({"name": "a", "voices": [{"wave": "sine", "freq": 440, "duration": 0.5,
      "attack": 0.01, "release": 0.01, "sustain": 1.0}]})");
  // Samples 4410 to 17640 are 0.1 to 0.4 seconds of a half-second note, clear of its 0.01 second
  // attack and release.
  EXPECT_NEAR(present_test::frequency(steady.samples, 4410, 17640, 44100), 440.0, 3.0);
  const PcmClip square =
      measured(R"({"name": "b", "voices": [{"wave": "square", "freq": 300, "duration": 0.5, "sustain": 1.0}]})");
  EXPECT_NEAR(present_test::frequency(square.samples, 4410, 17640, 44100), 300.0, 3.0);
  const PcmClip sweep = measured(R"({"name": "c", "voices": [{"wave": "sine", "freq": 400, "freq_end": 1600,
      "duration": 1.0, "release": 0.0, "sustain": 1.0}]})");
  const double early = present_test::frequency(sweep.samples, 0, 4410, 44100);
  const double late = present_test::frequency(sweep.samples, 39690, 44100, 44100);
  // The sweep covers a ratio of 4 exponentially, and each window is judged at its middle: 400 *
  // 4^0.05 is about 429 Hz at 0.05 seconds. A linear sweep would give 460 Hz there, outside the
  // tolerance of 25.
  EXPECT_NEAR(early, 400 * std::pow(4.0, 0.05), 25.0);
  EXPECT_NEAR(late, 400 * std::pow(4.0, 0.95), 80.0);
  // The pickup sound chirps upward.
  std::vector<PcmClip> clips;
  synthesize_folder(TAPDRIFT_SOURCE_DIR "/data/sounds", clips);
  for (const PcmClip& c : clips) {
    if (c.name != "pickup") continue;
    const std::size_t third = c.samples.size() / 3;
    EXPECT_GT(present_test::frequency(c.samples, third, 2 * third, 44100),
              present_test::frequency(c.samples, 0, third, 44100));
  }
}

// Four steps of half a second make a two-second loop. The note sounds from 1.5 to 2.0 seconds, and
// its 0.2 second release lands on the first 0.2 seconds of the loop.
TEST(Synth, MusicTailsWrapAroundTheLoop) {
  // One long note on the last step: its release must continue at the start of the loop.
  PcmClip clip;
  ASSERT_TRUE(synthesize(json::parse(R"({"name": "m", "loop": true, "bpm": 120, "steps_per_beat": 1,
      "tracks": [{"wave": "sine", "attack": 0.001, "sustain": 1.0, "release": 0.2, "notes": ". . . A4"}]})"),
                         clip));
  ASSERT_EQ(clip.samples.size(), 2u * 44100u);
  EXPECT_GT(present_test::rms(clip.samples, 0, 2205), 0.05) << "the release did not wrap";
  // This window is the second step, 0.5 to 1.0 seconds, which begins after the wrapped release has
  // ended.
  EXPECT_LT(present_test::rms(clip.samples, 22050, 44100), 1e-6) << "silent steps sound";
}

TEST(Synth, RefusesBrokenRecipes) {
  // In order: no name, an unknown wave, a negative frequency, a sustain above 1, no voices, an
  // unreadable note and a tempo of zero.
  const char* const broken[] = {
      R"({"voices": [{"freq": 440}]})",
      R"({"name": "x", "voices": [{"wave": "organ", "freq": 440}]})",
      R"({"name": "x", "voices": [{"freq": -5}]})",
      R"({"name": "x", "voices": [{"freq": 440, "sustain": 2}]})",
      R"({"name": "x", "voices": []})",
      R"({"name": "x", "tracks": [{"notes": "A4 Q9"}]})",
      R"({"name": "x", "bpm": 0, "tracks": [{"notes": "A4"}]})",
  };
  for (const char* text : broken) {
    PcmClip clip;
    std::string error;
    EXPECT_FALSE(synthesize(json::parse(text), clip, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
