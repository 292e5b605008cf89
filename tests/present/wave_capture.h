// Capturing what OpenAL Soft plays: its file-writing backend renders the mix into a WAV file
// that the tests read back. Every device this test binary opens is that file writer, so no test
// makes a sound; the file holds what the last device played, complete once it is closed.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "audio_measure.h"

namespace present_test {

namespace fs = std::filesystem;

// The configuration file naming the WAV file, in a folder of this process.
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
// OpenAL Soft reads its configuration once, when first used: set up before main() runs.
inline const WaveConfig g_wave_config;

// Reads a PCM WAV file (16-bit or 32-bit float, any channel count) as mono floats from channel 0.
inline bool read_wav(const fs::path& path, std::vector<float>& out, int& rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 44 || std::memcmp(data.data(), "RIFF", 4) != 0) return false;
  int format = 0, channels = 0, bits = 0;
  std::size_t pos = 12;
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, &data[at], 4);
    return v;
  };
  auto u16 = [&](std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, &data[at], 2);
    return v;
  };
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
inline std::vector<std::pair<std::size_t, std::size_t>> bursts(const std::vector<float>& s, int rate) {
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

}  // namespace present_test
