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

#include "audio_measure.h"
#include "platform/audio/openal/openal_output.h"
#include "platform/audio/synth.h"

namespace {

using namespace platform::audio;
namespace fs = std::filesystem;

// OpenAL Soft reads its configuration once, when first used; this runs before any test does, so
// every device this test binary opens is the file writer and no test makes a sound.
struct WaveConfig {
  fs::path folder, wav;
  WaveConfig() {
    folder = fs::temp_directory_path() / ("tapdrift_present_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    wav = folder / "out.wav";
    std::ofstream conf(folder / "alsoft.conf");
    conf << "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 44100\n"
         << "[wave]\nfile = " << wav.string() << "\n";
    setenv("ALSOFT_CONF", (folder / "alsoft.conf").c_str(), 1);
  }
  ~WaveConfig() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};
const WaveConfig g_wave_config;

// Reads a PCM WAV file (16-bit or 32-bit float, any channel count) as mono floats from channel 0.
bool read_wav(const fs::path& path, std::vector<float>& out, int& rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 44 || std::memcmp(data.data(), "RIFF", 4) != 0) return false;
  int format = 0, channels = 0, bits = 0;
  std::size_t pos = 12;
  auto u32 = [&](std::size_t at) { std::uint32_t v; std::memcpy(&v, &data[at], 4); return v; };
  auto u16 = [&](std::size_t at) { std::uint16_t v; std::memcpy(&v, &data[at], 2); return v; };
  while (pos + 8 <= data.size()) {
    const std::string id(&data[pos], 4);
    std::size_t size = u32(pos + 4);
    if (id == "fmt ") {
      format = u16(pos + 8);
      channels = u16(pos + 10);
      rate = static_cast<int>(u32(pos + 12));
      bits = u16(pos + 22);
      if (format == 0xFFFE) format = u16(pos + 32);  // extensible: the sub-format's first two bytes
    } else if (id == "data") {
      // A writer killed before finishing leaves the size unset; take what is there.
      size = std::min(size, data.size() - pos - 8);
      const int frame = channels * bits / 8;
      if (frame <= 0) return false;
      for (std::size_t f = 0; f + frame <= size; f += frame) {
        const char* p = &data[pos + 8 + f];
        if (format == 1 && bits == 16) {
          std::int16_t v;
          std::memcpy(&v, p, 2);
          out.push_back(v / 32768.0f);
        } else if (format == 3 && bits == 32) {
          float v;
          std::memcpy(&v, p, 4);
          out.push_back(v);
        } else {
          return false;
        }
      }
      return true;
    }
    pos += 8 + size + (size & 1);
  }
  return false;
}

// Stretches of the recording louder than the noise floor, as [begin, end) sample ranges.
std::vector<std::pair<std::size_t, std::size_t>> bursts(const std::vector<float>& s, int rate) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  const std::size_t window = static_cast<std::size_t>(rate) / 100;
  bool in_burst = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i + window <= s.size(); i += window) {
    const bool loud = present_test::rms(s, i, i + window) > 0.01;
    if (loud && !in_burst) start = i;
    if (!loud && in_burst) found.emplace_back(start, i);
    in_burst = loud;
  }
  if (in_burst) found.emplace_back(start, s.size());
  return found;
}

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
