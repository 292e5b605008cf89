// The synthesized sounds kept between launches: the second launch reads exactly what the first
// rendered; a changed recipe, a damaged file or a file from elsewhere is rendered afresh; a cache
// that cannot be written changes nothing.
#include "platform/audio/clip_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder with its own copies of three recipes, so a test can edit them
// without touching the originals. The tests pair load(), which goes through a cache file, with a
// plain synthesize_folder() of the same recipes, and expect_same() demands identical clips from
// both. Whatever state the cache is in, load() also expects the call to succeed.
class ClipCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("tapdrift_clip_cache_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sounds");
    for (const char* name : {"pickup.json", "jump.json", "menu_music.json"})
      fs::copy_file(fs::path(TAPDRIFT_TESTS_DIR) / ".." / "data" / "sounds" / name, dir_ / "sounds" / name);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<platform::audio::PcmClip> load(const fs::path& cache) {
    std::vector<platform::audio::PcmClip> clips;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return the clips.
    EXPECT_TRUE(platform::audio::synthesize_folder_cached((dir_ / "sounds").string(), cache.string(), clips, &error))
        << error;
    return clips;
  }

  static void expect_same(const std::vector<platform::audio::PcmClip>& a,
                          const std::vector<platform::audio::PcmClip>& b) {
    // Guards the indexing below. It leaves only this helper, so the calling test goes on after a
    // size mismatch.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].name, b[i].name);
      EXPECT_EQ(a[i].loop, b[i].loop);
      EXPECT_EQ(a[i].sample_rate, b[i].sample_rate);
      EXPECT_EQ(a[i].samples, b[i].samples) << a[i].name;
    }
  }

  fs::path dir_;
};

}  // namespace

TEST_F(ClipCache, TheSecondLaunchReadsWhatTheFirstRendered) {
  std::vector<platform::audio::PcmClip> fresh;
  ASSERT_TRUE(platform::audio::synthesize_folder((dir_ / "sounds").string(), fresh));
  // The fixture makes no cache folder, so the first load has to create it along with the file.
  const fs::path cache = dir_ / "cache" / "clips.bin";
  expect_same(load(cache), fresh);
  ASSERT_TRUE(fs::exists(cache));
  const auto written = fs::last_write_time(cache);
  expect_same(load(cache), fresh);
  EXPECT_EQ(fs::last_write_time(cache), written) << "read, not written again";
}

TEST_F(ClipCache, AChangedRecipeOrADamagedFileIsRenderedAfresh) {
  const fs::path cache = dir_ / "clips.bin";
  const auto before = load(cache);
  // A louder pickup: the kept clips no longer belong to these recipes.
  {
    std::ifstream in(dir_ / "sounds" / "pickup.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find("\"gain\": 0.9");
    ASSERT_NE(at, std::string::npos);
    // The 11 characters replaced and their replacement are equally long, so the recipe keeps its
    // size and a size check alone would miss the edit.
    text.replace(at, 11, "\"gain\": 0.5");
    // The temporary stream closes at the end of this statement, so the new text is on disk before
    // the recipes are read again.
    std::ofstream(dir_ / "sounds" / "pickup.json") << text;
  }
  std::vector<platform::audio::PcmClip> changed;
  ASSERT_TRUE(platform::audio::synthesize_folder((dir_ / "sounds").string(), changed));
  expect_same(load(cache), changed);

  // Cut short, or garbage: rendered again and the file mended.
  const auto size = fs::file_size(cache);
  fs::resize_file(cache, size / 2);
  expect_same(load(cache), changed);
  // Getting the full size back shows that the file was written again, not just that the clips were
  // rendered in memory.
  EXPECT_EQ(fs::file_size(cache), size);
  std::ofstream(cache, std::ios::binary | std::ios::trunc) << "tapdrift-clips 1 and then nonsense";
  expect_same(load(cache), changed);
  EXPECT_EQ(fs::file_size(cache), size);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(before.back().name, "pickup");
  // Without this, the comparison after the edit would prove little: if both recipes gave the same
  // sound, stale clips would pass too.
  EXPECT_NE(before.back().samples, changed.back().samples) << "the edit changed the sound";
}

TEST_F(ClipCache, ACacheThatCannotBeWrittenChangesNothing) {
  std::vector<platform::audio::PcmClip> fresh;
  ASSERT_TRUE(platform::audio::synthesize_folder((dir_ / "sounds").string(), fresh));
  // Its folder is a file.
  std::ofstream(dir_ / "blocked") << "x";
  expect_same(load(dir_ / "blocked" / "clips.bin"), fresh);
  expect_same(load(""), fresh);
}
