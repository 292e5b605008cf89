// One damage loses nothing: prefs.txt with any single bit flipped, cut short at any byte, removed
// or left as a link to nowhere still gives every newest value (from the copy written after it),
// with or without the previous generation beside it. Also what an editor or a sync tool does to
// the file (CR LF, a byte order mark, a link to another folder), a flood of malformed lines, and
// two copies of the game adding to the same keys at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/file_backend.h"
#include "platform/storage/preference_store.h"
#include "state/prefs_keys.h"

namespace platform::storage {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A folder of its own, on a memory file system when there is one: the damage table below opens
// the store some 16,000 times, and each mend flushes its files.
fs::path scratch_folder() {
  fs::path base = fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                    : fs::temp_directory_path();
  std::string pattern = (base / "tapdrift-prefs-copies-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

class PrefsCopies : public testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_folder();
    ASSERT_FALSE(root_.empty());
    dir_ = root_ / "data";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The game's 25 keys as a player mid-game has them; `generation` 0 is the save before.
  static PreferenceMap player(int generation) {
    PreferenceMap v;
    for (std::size_t i = 0; i < state::k_all_keys.size(); ++i) v[state::k_all_keys[i]] = static_cast<int>(i % 2);
    v[state::k_LifeCounter] = 17 + generation;
    v[state::k_bestrec] = 1840 + 57 * generation;
    v[state::k_cur_rec] = 57 * generation;
    v[state::k_cur_lvl_txt] = 11 + generation;
    v[state::k_nxt_lvl_txt] = 12 + generation;
    v[state::k_ch_indx] = 3;
    return v;
  }

  // Saves two generations through a store, as the game does, and returns the folder's files.
  struct Saved {
    std::string text, copy, previous;
  };
  Saved save_two_generations() {
    PreferenceStore store;
    store.open(dir_);
    for (int g = 0; g < 2; ++g) {
      for (const auto& [key, value] : player(g)) store.set_int(key, value);
      EXPECT_TRUE(store.flush_and_wait());
    }
    return {read_file(dir_ / "prefs.txt"), read_file(dir_ / "prefs.txt.copy"), read_file(dir_ / "prefs.txt.prev")};
  }

  fs::path root_;
  fs::path dir_;
};

TEST_F(PrefsCopies, NoSingleFlipOrCutOfTheFileLosesAValueWithOrWithoutThePreviousGeneration) {
  const Saved saved = save_two_generations();
  ASSERT_EQ(saved.text, saved.copy);
  ASSERT_NE(saved.text, saved.previous);
  const PreferenceMap newest = player(1);

  struct Damage {
    std::string what, text;
  };
  std::vector<Damage> damages;
  for (std::size_t byte = 0; byte < saved.text.size(); ++byte)
    for (int bit = 0; bit < 8; ++bit) {
      std::string t = saved.text;
      t[byte] = static_cast<char>(t[byte] ^ (1 << bit));
      damages.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(byte), std::move(t)});
    }
  for (std::size_t length = 0; length < saved.text.size(); ++length)
    damages.push_back({"cut to " + std::to_string(length) + " bytes", saved.text.substr(0, length)});

  for (const bool with_previous : {true, false}) {
    std::size_t losses = 0;
    std::string first;
    for (const Damage& d : damages) {
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      write_file(dir_ / "prefs.txt", d.text);
      write_file(dir_ / "prefs.txt.copy", saved.copy);
      if (with_previous) write_file(dir_ / "prefs.txt.prev", saved.previous);
      PreferenceStore store;
      const OpenStatus status = store.open(dir_);
      bool lost = false;
      for (const char* key : state::k_all_keys) lost = lost || store.lost(key);
      if (store.values() != newest || lost || status.kind != OpenStatus::Kind::recovered) {
        if (++losses == 1) first = d.what + ": " + status.message;
      }
    }
    EXPECT_EQ(losses, 0u) << (with_previous ? "with" : "without") << " prefs.txt.prev, of " << damages.size()
                          << " damaged files; the first: " << first;
  }
}

// Two damages (the file and its copy) can lose a value; the store names the keys it lost, so
// that a 0 read for them is not taken for a value the player never had.
TEST_F(PrefsCopies, KeysThatNoCopyHoldsAreNamedAsLostUntilWrittenAgain) {
  const Saved saved = save_two_generations();
  const std::string total = "bestrec=" + std::to_string(player(1).at("bestrec"));
  std::string damaged = saved.text;
  damaged.replace(damaged.find(total), total.size(), "bestrec=1");
  write_file(dir_ / "prefs.txt", damaged);
  write_file(dir_ / "prefs.txt.copy", damaged);
  fs::remove(dir_ / "prefs.txt.prev");
  PreferenceStore store;
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::recovered);
  EXPECT_TRUE(store.lost("bestrec"));
  EXPECT_FALSE(store.lost("cur_lvl_txt"));
  EXPECT_EQ(store.get_int("cur_lvl_txt", 0), 12);
  EXPECT_EQ(store.take_notice(), "Part of your saved progress was damaged and could not be restored.");
  // The next launch still knows, from the mended file; a value written ends it.
  PreferenceStore next;
  EXPECT_EQ(next.open(dir_).kind, OpenStatus::Kind::loaded);
  EXPECT_TRUE(next.lost("bestrec"));
  EXPECT_FALSE(next.has("bestrec"));
  next.set_int("bestrec", 5);
  EXPECT_FALSE(next.lost("bestrec"));
  ASSERT_TRUE(next.flush_and_wait());
  PreferenceStore last;
  last.open(dir_);
  EXPECT_FALSE(last.lost("bestrec"));
  EXPECT_EQ(last.get_int("bestrec", 0), 5);
}

// prefs.txt removed, or a link whose file is gone, beside its copy or its previous generation:
// restored and said so, and the restored values are what later saves carry on from.
TEST_F(PrefsCopies, AMissingOrDanglingFileIsRestoredFromWhatIsBesideIt) {
  struct Case {
    const char* what;
    bool dangling_link, keep_copy;
  };
  for (const Case c : {Case{"removed, copy beside", false, true}, Case{"removed, previous only", false, false},
                       Case{"dangling link, copy beside", true, true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    const Saved saved = save_two_generations();
    fs::remove(dir_ / "prefs.txt");
    if (!c.keep_copy) fs::remove(dir_ / "prefs.txt.copy");
    if (c.dangling_link) fs::create_symlink(root_ / "gone" / "prefs.txt", dir_ / "prefs.txt");
    const PreferenceMap expected = c.keep_copy ? player(1) : parse_preferences(saved.previous).values;
    std::vector<std::string> reports;
    PreferenceStore store([&](std::string_view m) { reports.emplace_back(m); });
    EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::recovered);
    EXPECT_EQ(store.values(), expected);
    EXPECT_EQ(store.take_notice(), "Your saved progress was missing and has been restored.");
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports[0].find("prefs.txt is missing"), std::string::npos) << reports[0];
    for (int save = 0; save < 2; ++save) {
      store.set_int("snd", save);
      store.flush();
    }
    PreferenceStore again;
    EXPECT_EQ(again.open(dir_).kind, OpenStatus::Kind::loaded);
    PreferenceMap later = expected;
    later["snd"] = 1;
    EXPECT_EQ(again.values(), later);
    EXPECT_EQ(parse_preferences(read_file(dir_ / "prefs.txt.prev")).values.at("bestrec"), expected.at("bestrec"));
  }
}

// A prefs.txt that links into another folder (a synced one) is saved through the link: the link
// stays, the new file is made beside its target, and the copies stay in the data folder.
TEST_F(PrefsCopies, ALinkedFileIsSavedThroughItsLink) {
  fs::create_directories(dir_);
  fs::create_directories(root_ / "synced");
  write_file(root_ / "synced" / "prefs.txt", "tapdrift-prefs 1\nbestrec=57\nend\n");
  fs::create_symlink(root_ / "synced" / "prefs.txt", dir_ / "prefs.txt");
  PreferenceStore store;
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::loaded);
  store.set_int("bestrec", 60);
  ASSERT_TRUE(store.flush_and_wait());
  EXPECT_TRUE(fs::is_symlink(dir_ / "prefs.txt"));
  EXPECT_EQ(parse_preferences(read_file(root_ / "synced" / "prefs.txt")).values.at("bestrec"), 60);
  EXPECT_EQ(read_file(dir_ / "prefs.txt.copy"), read_file(root_ / "synced" / "prefs.txt"));
  EXPECT_EQ(parse_preferences(read_file(dir_ / "prefs.txt.prev")).values.at("bestrec"), 57);
  EXPECT_FALSE(fs::exists(root_ / "synced" / "prefs.txt.tmp"));
  // Damaged behind the link, it is mended behind the link too.
  write_file(root_ / "synced" / "prefs.txt", "tapdrift-prefs 1\nbestrec=6");
  PreferenceStore again;
  EXPECT_EQ(again.open(dir_).kind, OpenStatus::Kind::recovered);
  EXPECT_EQ(again.get_int("bestrec", 0), 60);
  EXPECT_TRUE(fs::is_symlink(dir_ / "prefs.txt"));
  EXPECT_EQ(parse_preferences(read_file(root_ / "synced" / "prefs.txt")).values.at("bestrec"), 60);
}

// A file of a million malformed lines costs one short log line, not one naming each of them.
TEST_F(PrefsCopies, AFloodOfMalformedLinesIsLoggedUpToACapThenCounted) {
  fs::create_directories(dir_);
  write_file(dir_ / "prefs.txt", "tapdrift-prefs 1\nbestrec=57\n" + std::string(1000000, '\n') + "end\n");
  std::vector<std::string> reports;
  PreferenceStore store([&](std::string_view m) { reports.emplace_back(m); });
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::recovered);
  EXPECT_EQ(store.get_int("bestrec", 0), 57);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_LT(reports[0].size(), 4000u);
  EXPECT_NE(reports[0].find("and " + std::to_string(1000000 - k_logged_dropped_lines) + " more dropped lines"),
            std::string::npos);
}

// Two copies of the game on one folder change the same keys between their saves: each key
// merges by its kind instead of the last save winning.
TEST_F(PrefsCopies, TwoCopiesMergeEachKeyByItsKind) {
  const auto declared = [](PreferenceStore& s) {
    s.set_merge_kind("bestrec", MergeKind::added);
    s.set_merge_kind("cur_lvl_txt", MergeKind::higher);
  };
  PreferenceStore a, b;
  declared(a);
  declared(b);
  a.open(dir_);
  a.set_int("bestrec", 100);
  a.set_int("cur_lvl_txt", 4);
  a.set_int("ch_indx", 3);
  a.flush();
  b.open(dir_);  // both have read the same
  a.set_int("bestrec", 130);  // +30
  a.set_int("cur_lvl_txt", 6);
  a.set_int("ch_indx", 7);
  a.flush();
  b.set_int("bestrec", 105);  // +5, saved after A's
  b.set_int("cur_lvl_txt", 5);
  b.set_int("ch_indx", 9);
  b.flush();
  const PreferenceMap expected{{"bestrec", 135}, {"ch_indx", 9}, {"cur_lvl_txt", 6}};
  EXPECT_EQ(b.values(), expected);  // B shows the merge at once
  PreferenceStore reader;
  reader.open(dir_);
  EXPECT_EQ(reader.values(), expected);
  // A takes in B's save at its next one; a gain made meanwhile still counts.
  a.set_int("bestrec", a.get_int("bestrec", 0) + 1);
  a.flush();
  EXPECT_EQ(a.get_int("bestrec", 0), 136);
}

}  // namespace
}  // namespace platform::storage
