// Audio sources without a device: a play lasts as long as its clip at its pitch, loops until
// stopped, keeps going muted, and only active, enabled sources play.
#include "platform/audio/audio_source.h"

#include <gtest/gtest.h>

#include "platform/core/reflect.h"
#include "platform/core/world.h"

using namespace platform;
using audio::AudioSource;

namespace {

// 1/64 s is exact in binary, so 32 frames add up to exactly 0.5 s and frame counts can be compared
// with equality. A step such as 1/60 is rounded and could move an ending by a frame.
constexpr float k_dt = 1.0f / 64.0f;

// Steps the world until the source reports silence and returns the frames taken, 0 if it was
// silent already. The limit keeps a source that never ends from hanging the test.
int frames_until_silent(core::World& w, AudioSource& s, int limit = 1000) {
  int n = 0;
  while (s.is_playing() && n < limit) {
    w.frame(k_dt);
    ++n;
  }
  return n;
}

}  // namespace

TEST(AudioSourcePlayback, APlayLastsTheClipAtItsPitch) {
  const struct {
    const char* clip;
    float pitch;
    // Clip length divided by pitch, times 64: 0.5 s at pitch 2 lasts 0.25 s, which is 16 frames.
    // The clip with no length set is expected to last one second.
    int frames;
  } cases[] = {
      {"test_blip", 1.0f, 32}, {"test_blip", 2.0f, 16}, {"test_blip", 0.5f, 64}, {"test_unknown_clip", 1.0f, 64}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.clip) + " at pitch " + std::to_string(c.pitch));
    core::World w;
    // The length is set through the world, and each case builds a new one, so it has to be set
    // again before playing.
    AudioSource::set_clip_duration(w, "test_blip", 0.5);
    auto* s = w.create_object("Gain_catch")->add_component<AudioSource>();
    s->clip = c.clip;
    s->pitch = c.pitch;
    s->play();
    EXPECT_TRUE(s->is_playing());
    EXPECT_EQ(frames_until_silent(w, *s), c.frames);
    EXPECT_EQ(s->play_count(), 1u);
  }
}

TEST(AudioSourcePlayback, PlayRestartsLoopsRunUntilStoppedAndMuteKeepsPlaying) {
  core::World w;
  AudioSource::set_clip_duration(w, "test_blip", 0.5);
  auto* s = w.create_object("Ball_gain")->add_component<AudioSource>();
  s->clip = "test_blip";
  s->play();
  for (int i = 0; i < 16; ++i) w.frame(k_dt);
  s->play();  // again from the start
  EXPECT_EQ(s->playback_time(), 0.0);
  EXPECT_EQ(s->play_count(), 2u);
  // The full 32 frames, not the 16 that were left before the restart.
  EXPECT_EQ(frames_until_silent(w, *s), 32);

  s->loop = true;
  s->mute = true;
  s->play();
  // 200 frames are 3.125 s, more than six passes of the clip, so the position below must have
  // wrapped to stay under 0.5.
  for (int i = 0; i < 200; ++i) w.frame(k_dt);
  EXPECT_TRUE(s->is_playing());
  EXPECT_LT(s->playback_time(), 0.5);
  s->stop();
  EXPECT_FALSE(s->is_playing());

  // Sounds run on while the game is paused.
  s->loop = false;
  s->play();
  w.time().time_scale = 0.0f;
  EXPECT_EQ(frames_until_silent(w, *s), 32);
}

TEST(AudioSourcePlayback, OnlyActiveEnabledSourcesPlayAndSwitchingOffStops) {
  core::World w;
  core::Object* o = w.create_object("Lose");
  auto* s = o->add_component<AudioSource>();
  s->loop = true;
  s->set_enabled(false);
  s->play();
  EXPECT_FALSE(s->is_playing());
  EXPECT_EQ(s->play_count(), 0u);
  s->set_enabled(true);
  s->play();
  EXPECT_TRUE(s->is_playing());
  o->set_active(false);
  EXPECT_FALSE(s->is_playing());
  // Refused while the object is inactive, so the count stays at 1 from the earlier play.
  s->play();
  EXPECT_EQ(s->play_count(), 1u);

  // A source that plays on awake starts each time it is switched on.
  s->play_on_awake = true;
  o->set_active(true);
  EXPECT_TRUE(s->is_playing());
  EXPECT_EQ(s->play_count(), 2u);
}

TEST(AudioSourcePlayback, CopiesTakeTheSettingsAndTheConsoleNames) {
  core::World w;
  core::Object* music = w.create_object("Gameplay Music");
  auto* s = music->add_component<AudioSource>();
  s->clip = "gameplay_music";
  s->loop = true;
  s->pitch = 1.2f;
  s->volume = 0.5f;
  s->play();
  // Copied while the original is playing: settings carry over, but the playing state and the play
  // count do not.
  auto* copy = w.instantiate(*music)->get_component<AudioSource>();
  EXPECT_EQ(copy->clip, "gameplay_music");
  EXPECT_TRUE(copy->loop);
  EXPECT_EQ(copy->pitch, 1.2f);
  EXPECT_EQ(copy->volume, 0.5f);
  EXPECT_FALSE(copy->is_playing());
  EXPECT_EQ(copy->play_count(), 0u);

  const core::ClassInfo& info = copy->class_info();
  EXPECT_EQ(info.find_field("mute")->set(copy, core::Value(true)), "");
  EXPECT_TRUE(copy->mute);
  EXPECT_EQ(info.find_field("pitch")->set(copy, core::Value(1.4)), "");
  EXPECT_FLOAT_EQ(copy->pitch, 1.4f);
  // Writing this field starts the source as play() does, which is why the count read below is 1.
  EXPECT_EQ(info.find_field("playing")->set(copy, core::Value(true)), "");
  EXPECT_TRUE(copy->is_playing());
  EXPECT_EQ(info.find_field("playCount")->get(copy).as<std::int64_t>(), 1);
}
