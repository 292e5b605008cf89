// Audio sources mirrored into voices of a silent output: each new play starts the voice with the
// source's settings, mute and pitch follow while it plays, a stop stops it, removed sources free
// their voices, and a clip no recipe made is reported.
#include "host/desktop/audio_bridge.h"

#include <gtest/gtest.h>

#include "platform/audio/audio_output.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"

namespace {

using namespace platform;

// An output that counts how often voices were started, over the silent output's state.
class CountingOutput : public audio::SilentOutput {
 public:
  void play(audio::SourceHandle s) override {
    ++plays;
    last_pitch = pitch(s);
    SilentOutput::play(s);
  }
  int live_voices() const {
    int n = 0;
    for (const auto& s : sources_) n += s.in_use;
    return n;
  }
  int plays = 0;
  float last_pitch = 0.0f;
};

class AudioBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::PcmClip pickup;
    pickup.name = "pickup";
    pickup.samples.assign(audio::k_sample_rate / 5, 0.0f);
    clips_.emplace_back("pickup", output_.add_clip(pickup));
    audio::AudioSource::set_clip_duration(world_, "pickup", 0.2);
    core::Object* o = world_.create_object("Gain");
    source_ = o->add_component<audio::AudioSource>();
    source_->clip = "pickup";
  }

  void frame() {
    world_.frame(1.0f / 60.0f);
    bridge_.sync(world_);
    output_.update(1.0 / 60.0);
  }

  CountingOutput output_;
  app::desktop::AudioBridge::ClipTable clips_;
  app::desktop::AudioBridge bridge_{output_, clips_};
  core::World world_;
  audio::AudioSource* source_ = nullptr;
};

TEST_F(AudioBridgeTest, EachPlayStartsTheVoiceWithTheSourcesSettings) {
  frame();
  EXPECT_EQ(output_.plays, 0) << "a source that never played makes no sound";
  source_->pitch = 1.2f;
  source_->play();
  frame();
  EXPECT_EQ(output_.plays, 1);
  EXPECT_FLOAT_EQ(output_.last_pitch, 1.2f) << "the pitch is set before the voice starts";
  frame();
  EXPECT_EQ(output_.plays, 1) << "one play, one start";

  // Played again within a frame (two pickups close together): a restart at the new pitch.
  source_->pitch = 1.4f;
  source_->play();
  frame();
  EXPECT_EQ(output_.plays, 2);
  EXPECT_FLOAT_EQ(output_.last_pitch, 1.4f);
  EXPECT_EQ(output_.live_voices(), 1) << "the same voice is reused";

  source_->mute = true;
  frame();
  ASSERT_EQ(bridge_.voice_count(), 1u);
  int muted = 0;
  for (std::uint32_t i = 0; i < 4; ++i) muted += output_.muted({i, 1});
  EXPECT_EQ(muted, 1);

  source_->stop();
  frame();
  int playing = 0;
  for (std::uint32_t i = 0; i < 4; ++i) playing += output_.playing({i, 1});
  EXPECT_EQ(playing, 0);
}

// The pause panel stops time: a looping tune goes quiet under it and comes back when time runs,
// and a source the player muted stays muted after the pause.
TEST_F(AudioBridgeTest, SoundHoldsWhileTimeStandsStill) {
  source_->loop = true;
  source_->play();
  frame();
  auto muted_voices = [this] {
    int muted = 0;
    for (std::uint32_t i = 0; i < 4; ++i) muted += output_.muted({i, 1});
    return muted;
  };
  ASSERT_EQ(muted_voices(), 0);
  struct Step {
    float time_scale;
    bool source_mute;
    int muted;
  };
  for (const Step& step :
       {Step{0.0f, false, 1}, Step{1.0f, false, 0}, Step{0.0f, true, 1}, Step{1.0f, true, 1}, Step{1.0f, false, 0}}) {
    world_.time().time_scale = step.time_scale;
    source_->mute = step.source_mute;
    frame();
    EXPECT_EQ(muted_voices(), step.muted) << "time scale " << step.time_scale << ", source mute " << step.source_mute;
  }
  EXPECT_EQ(output_.plays, 1) << "a pause holds the tune, it does not start it over";
}

TEST_F(AudioBridgeTest, RemovedSourcesFreeTheirVoicesAndUnknownClipsAreReported) {
  source_->play();
  frame();
  EXPECT_EQ(output_.live_voices(), 1);
  world_.destroy(&source_->object());
  frame();
  EXPECT_EQ(bridge_.voice_count(), 0u);
  EXPECT_EQ(output_.live_voices(), 0);

  auto* odd = world_.create_object("Odd")->add_component<audio::AudioSource>();
  odd->clip = "no_such_sound";
  odd->play();
  frame();
  EXPECT_EQ(output_.plays, 1);
  ASSERT_EQ(bridge_.unknown_clips().size(), 1u);
  EXPECT_EQ(bridge_.unknown_clips()[0], "no_such_sound");

  // A new world (a new launch): the bridge lets go of the old one without reading it.
  bridge_.reset();
  EXPECT_EQ(output_.live_voices(), 0);
}

}  // namespace
