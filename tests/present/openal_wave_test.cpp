// Real output through OpenAL Soft, rendered into a WAV file by its file-writing backend: the pickup
// sound is audible, a higher pitch raises its frequency, and a muted source is silent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/audio/openal/openal_output.h"
#include "platform/audio/synth.h"
#include "wave_capture.h"

namespace {

using namespace platform::audio;
using present_test::bursts;
using present_test::g_wave_config;
using present_test::read_wav;

TEST(OpenAlWave, PickupIsAudibleRisesWithPitchAndMuteSilences) {
  std::vector<PcmClip> clips;
  ASSERT_TRUE(synthesize_folder(TAPDRIFT_SOURCE_DIR "/data/sounds", clips));
  const PcmClip* pickup = nullptr;
  for (const PcmClip& c : clips) pickup = c.name == "pickup" ? &c : pickup;
  ASSERT_NE(pickup, nullptr);

  {
    OpenAlOutput out;
    std::string error;
    ASSERT_TRUE(out.open(nullptr, &error)) << error;
    ASSERT_TRUE(out.audible());
    const SourceHandle gain = out.create_source(out.add_clip(*pickup));
    // Three pickups in a row, the pitch raised by 0.2 each time, then one while muted.
    const float pitches[] = {1.0f, 1.2f, 1.4f};
    for (float p : pitches) {
      out.set_pitch(gain, p);
      out.play(gain);
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    out.set_mute(gain, true);
    out.play(gain);
    EXPECT_TRUE(out.playing(gain)) << "a muted source must still play";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    out.close();
  }

  std::vector<float> recorded;
  int rate = 0;
  ASSERT_TRUE(read_wav(g_wave_config.wav, recorded, rate)) << g_wave_config.wav;
  ASSERT_GT(rate, 0);
  const auto found = bursts(recorded, rate);
  ASSERT_EQ(found.size(), 3u) << "expected three audible pickups and a silent muted one";
  double previous = 0.0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const auto [begin, end] = found[i];
    EXPECT_GT(present_test::rms(recorded, begin, end), 0.05) << "pickup " << i;
    const double hz = present_test::frequency(recorded, begin, end, rate);
    if (i > 0) {
      // Each step of pitch multiplies the frequency by its ratio to the last one.
      const double ratio = hz / previous;
      const double expected = (1.0 + 0.2 * static_cast<double>(i)) / (1.0 + 0.2 * static_cast<double>(i - 1));
      EXPECT_NEAR(ratio, expected, 0.04) << "pickup " << i << " at " << hz << " Hz";
    }
    std::printf("pickup %zu: %.1f Hz, rms %.3f\n", i, hz, present_test::rms(recorded, begin, end));
    previous = hz;
  }
}

}  // namespace
