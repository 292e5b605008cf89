// The clip cache file: "tapdrift-clips 1", the key, the clip count, then per clip its name, loop
// flag, sample rate and samples (32-bit floats in the machine's byte order; the key includes it).
#include "platform/audio/clip_cache.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/core/content_hash.h"

namespace platform::audio {

namespace {

namespace fs = std::filesystem;

// Returns a sound folder's clips from a file when the file matches what they would be made from,
// and renders them otherwise. The key is computed first, then the file is tried, and after a miss
// the fresh clips go back under the same key. Reader and writer move raw values with no field
// tags, so their order and widths must change together. Trouble with the file is never reported,
// it only costs a rendering.
constexpr char k_magic[] = "tapdrift-clips 1";
// A clip longer than this (ten minutes at the sample rate) is not a clip of ours: damage.
constexpr std::uint64_t k_max_samples = 10ull * 60 * 48000;

// What the clips are made from; false when the folder cannot be read (then nothing is cached).
bool cache_key(const std::string& folder, int sample_rate, std::uint64_t& key) {
  using core::fnv1a;
  std::uint64_t h = core::k_fnv1a_start;
  const std::string build = synthesizer_build();
  h = fnv1a(h, build.data(), build.size());
  h = fnv1a(h, &sample_rate, sizeof sample_rate);
  // Samples and numbers are stored as raw memory, so a file from a machine of the other byte order
  // must miss.
  const std::uint32_t order = std::endian::native == std::endian::little ? 1u : 2u;
  h = fnv1a(h, &order, sizeof order);
  // The caller's key is set only after this succeeds; a folder read halfway leaves it untouched.
  if (!core::fold_folder_files(folder, ".json", h)) return false;
  key = h;
  return true;
}

template <class T>
bool read_value(std::istream& in, T& v) {
  return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof v));
}
template <class T>
void write_value(std::ostream& out, const T& v) {
  out.write(reinterpret_cast<const char*>(&v), sizeof v);
}

// Fills a local vector and appends to clips only once the whole file has passed, so a miss leaves
// clips as it was and the caller can render into it.
bool read_cache(const std::string& file, std::uint64_t key, std::vector<PcmClip>& clips) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  char magic[sizeof k_magic] = {};
  std::uint64_t stored = 0, count = 0;
  // The array's size counts the closing zero, so 17 bytes are read and the 16 visible characters
  // are compared.
  if (!in.read(magic, sizeof magic) || std::string(magic, sizeof magic - 1) != k_magic) return false;
  if (!read_value(in, stored) || stored != key || !read_value(in, count) || count > 1000) return false;
  std::vector<PcmClip> read(count);
  for (PcmClip& c : read) {
    std::uint32_t name_length = 0;
    std::uint8_t loop = 0;
    std::int32_t rate = 0;
    std::uint64_t samples = 0;
    if (!read_value(in, name_length) || name_length > 256) return false;
    c.name.resize(name_length);
    // The count is checked before the resize below: 28,800,000 samples at most, or 115,200,000
    // bytes, so a damaged number cannot ask for more memory. A rate of 0 would later be a divisor
    // in duration_seconds.
    if (!in.read(c.name.data(), name_length) || !read_value(in, loop) || !read_value(in, rate) ||
        !read_value(in, samples) || samples > k_max_samples || rate <= 0)
      return false;
    c.loop = loop != 0;
    c.sample_rate = rate;
    c.samples.resize(samples);
    if (!in.read(reinterpret_cast<char*>(c.samples.data()), static_cast<std::streamsize>(samples * sizeof(float))))
      return false;
  }
  // Exactly that much: a longer file is not one this build wrote.
  if (in.peek() != std::char_traits<char>::eof()) return false;
  for (PcmClip& c : read) clips.push_back(std::move(c));
  return true;
}

void write_cache(const std::string& file, std::uint64_t key, const std::vector<PcmClip>& clips) {
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);
  // The process id keeps two running copies from writing into the same temporary file.
  const std::string temporary = file + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(k_magic, sizeof k_magic);
    write_value(out, key);
    write_value(out, static_cast<std::uint64_t>(clips.size()));
    for (const PcmClip& c : clips) {
      write_value(out, static_cast<std::uint32_t>(c.name.size()));
      out.write(c.name.data(), static_cast<std::streamsize>(c.name.size()));
      write_value(out, static_cast<std::uint8_t>(c.loop ? 1 : 0));
      write_value(out, static_cast<std::int32_t>(c.sample_rate));
      write_value(out, static_cast<std::uint64_t>(c.samples.size()));
      out.write(reinterpret_cast<const char*>(c.samples.data()),
                static_cast<std::streamsize>(c.samples.size() * sizeof(float)));
    }
    // Buffered bytes may still fail to reach the disk; flushing brings that out while the old
    // cache file is still in place.
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temporary, ec);
      return;
    }
  }
  // The stream has closed with its block, so the renamed file is complete.
  fs::rename(temporary, file, ec);
  if (ec) fs::remove(temporary, ec);
}

}  // namespace

bool synthesize_folder_cached(const std::string& folder, const std::string& cache_file, std::vector<PcmClip>& clips,
                              std::string* error, int sample_rate) {
  std::uint64_t key = 0;
  const bool keyed = !cache_file.empty() && cache_key(folder, sample_rate, key);
  if (keyed && read_cache(cache_file, key, clips)) return true;
  // clips may already hold entries from elsewhere. With 2 there, first is 2 and only the clips
  // from index 2 on are stored.
  const std::size_t first = clips.size();
  // A failed folder is not cached, though the clips that did render stay in the list; the error
  // therefore comes up again at the next launch.
  if (!synthesize_folder(folder, clips, error, sample_rate)) return false;
  if (keyed)
    write_cache(cache_file, key, std::vector<PcmClip>(clips.begin() + static_cast<std::ptrdiff_t>(first), clips.end()));
  return true;
}

}  // namespace platform::audio
