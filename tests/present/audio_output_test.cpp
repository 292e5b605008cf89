// The silent output (no sound device): sources keep their state, one-shots end on time, and
// handles to destroyed sources read as gone.
#include "platform/audio/audio_output.h"

#include <gtest/gtest.h>

#include "platform/audio/openal/openal_output.h"

namespace {

using namespace platform::audio;

// Builds a clip of constant, non-zero samples. Its length follows the clip's own default
// sample_rate, so the tests can reason in seconds whatever that rate is.
PcmClip clip_of(double seconds) {
  PcmClip c;
  c.name = "c";
  c.samples.assign(static_cast<std::size_t>(seconds * c.sample_rate), 0.1f);
  return c;
}

TEST(SilentOutput, KeepsSourceStateAndEndsOneShotsOnTime) {
  SilentOutput out;
  EXPECT_FALSE(out.audible());
  const ClipHandle clip = out.add_clip(clip_of(0.5));
  const SourceHandle a = out.create_source(clip);
  const SourceHandle music = out.create_source(clip);
  out.set_loop(music, true);
  out.set_mute(music, true);
  out.play(a);
  out.play(music);
  // The pitch changes after play, so it has to reach a source that is already running.
  out.set_pitch(a, 2.0f);
  EXPECT_TRUE(out.playing(a));
  out.update(0.2);  // at pitch 2 that is 0.4 s of the clip
  EXPECT_TRUE(out.playing(a));
  // Another 0.06 s at pitch 2 adds 0.12 s, which makes 0.52 s of a 0.5 s clip.
  out.update(0.06);
  EXPECT_FALSE(out.playing(a)) << "a one-shot at pitch 2 outlived its clip";
  EXPECT_TRUE(out.playing(music));
  EXPECT_TRUE(out.muted(music));
  EXPECT_TRUE(out.looping(music));
  out.update(100.0);
  EXPECT_TRUE(out.playing(music)) << "a loop stopped by itself";
  out.stop(music);
  EXPECT_FALSE(out.playing(music));
  out.set_pitch(a, -1.0f);
  EXPECT_FLOAT_EQ(out.pitch(a), 2.0f) << "a non-positive pitch was taken";
}

TEST(SilentOutput, StaleHandlesReadAsGone) {
  SilentOutput out;
  const ClipHandle clip = out.add_clip(clip_of(0.1));
  const SourceHandle a = out.create_source(clip);
  out.destroy_source(a);
  const SourceHandle b = out.create_source(clip);
  // Both handles share an index, so the rest of the handle is what tells the old source from the
  // new one.
  EXPECT_EQ(a.index, b.index) << "the slot is reused";
  EXPECT_FALSE(out.alive(a));
  EXPECT_TRUE(out.alive(b));
  out.play(a);  // harmless
  EXPECT_FALSE(out.playing(b));
  EXPECT_FALSE(out.playing(a));
  out.destroy_source(a);  // twice: harmless, and b survives
  EXPECT_TRUE(out.alive(b));
}

TEST(OpenAlOutput, WithoutADeviceRunsSilentAndKeepsState) {
  OpenAlOutput out;
  std::string error;
  // A failed open reports why and leaves the output usable: the calls below run on the same
  // object.
  EXPECT_FALSE(out.open("no such sound device", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(out.audible());
  const SourceHandle s = out.create_source(out.add_clip(clip_of(0.3)));
  out.play(s);
  out.set_pitch(s, 1.4f);
  EXPECT_TRUE(out.playing(s));
  EXPECT_FLOAT_EQ(out.pitch(s), 1.4f);
  // At pitch 1.4 the 0.3 s clip lasts about 0.21 s, so 0.5 s is well past its end.
  out.update(0.5);
  EXPECT_FALSE(out.playing(s));
}

}  // namespace
