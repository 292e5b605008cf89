// The preference store on a real directory and on memory: values survive a restart, every write
// is saved at once, damaged or unreadable data is kept aside without ever replacing an earlier
// copy, and an interrupted or failed save never loses the file that was in force.
#include "platform/storage/preference_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/file_backend.h"
#include "platform/storage/memory_backend.h"
#include "platform/storage/store_preferences.h"

namespace platform::storage {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

class PreferenceStoreFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tapdrift-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / "data" / "tapdrift";  // not there yet: open() must create it
  }
  void TearDown() override { fs::remove_all(root_); }

  // A store whose reports go to reports_.
  PreferenceStore make_store() {
    return PreferenceStore([this](std::string_view m) { reports_.emplace_back(m); });
  }
  fs::path prefs() const { return dir_ / "prefs.txt"; }

  fs::path root_;
  fs::path dir_;
  std::vector<std::string> reports_;
};

TEST_F(PreferenceStoreFile, FreshStartCreatesTheDirectoryAndWritesReachTheNextLaunch) {
  {
    PreferenceStore store = make_store();
    EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::fresh);
    EXPECT_TRUE(fs::is_directory(dir_));
    EXPECT_EQ(store.get_int("LifeCounter", 19), 19);
    EXPECT_FALSE(store.has("LifeCounter"));

    EXPECT_TRUE(store.set_int("LifeCounter", 20));
    EXPECT_TRUE(store.set_int("bestrec", 0));  // a written 0 is not the same as absent
    EXPECT_TRUE(store.set_int("line\nbreak=", -5));

    // Written at once: a second reader sees the values while the first store is still open.
    PreferenceStore other;
    EXPECT_EQ(other.open(dir_).kind, OpenStatus::Kind::loaded);
    EXPECT_EQ(other.get_int("LifeCounter", 19), 20);
  }
  PreferenceStore store = make_store();
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(store.get_int("LifeCounter", 19), 20);
  EXPECT_TRUE(store.has("bestrec"));
  EXPECT_EQ(store.get_int("bestrec", 7), 0);
  EXPECT_EQ(store.get_int("line\nbreak=", 0), -5);
  EXPECT_EQ(store.get_int("ch_indx", 0), 0);
  EXPECT_FALSE(store.has("ch_indx"));
  EXPECT_TRUE(reports_.empty()) << reports_.front();
  EXPECT_FALSE(fs::exists(dir_ / "prefs.txt.tmp"));
}

struct BadFile {
  const char* what;
  std::string bytes;
};

void PrintTo(const BadFile& f, std::ostream* os) { *os << f.what; }

class PreferenceStoreDamagedFile : public PreferenceStoreFile, public testing::WithParamInterface<BadFile> {};

TEST_P(PreferenceStoreDamagedFile, IsKeptAsideReportedAndTheStoreStartsEmpty) {
  fs::create_directories(dir_);
  write_file(prefs(), GetParam().bytes);

  PreferenceStore store = make_store();
  const OpenStatus status = store.open(dir_);
  EXPECT_EQ(status.kind, OpenStatus::Kind::recovered);
  EXPECT_TRUE(store.values().empty());
  EXPECT_EQ(store.get_int("LifeCounter", 19), 19);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], status.message);
  EXPECT_NE(status.message.find("prefs.txt.damaged-1"), std::string::npos) << status.message;

  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-1"), GetParam().bytes);
  EXPECT_FALSE(fs::exists(prefs()));
  EXPECT_TRUE(store.set_int("snd", 1));
  PreferenceStore again;
  EXPECT_EQ(again.open(dir_).kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(again.values(), (PreferenceMap{{"snd", 1}}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PreferenceStoreDamagedFile,
                         testing::Values(BadFile{"bad_syntax", "tapdrift-prefs 1\nsnd: 1\nend\n"},
                                         BadFile{"non_numeric", "tapdrift-prefs 1\nsnd=one\nend\n"},
                                         BadFile{"out_of_range", "tapdrift-prefs 1\nbestrec=4294967296\nend\n"},
                                         BadFile{"truncated", "tapdrift-prefs 1\nLifeCounter=20\nbest"},
                                         BadFile{"empty", ""},
                                         BadFile{"binary_junk", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s}),
                         [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.what); });

TEST_F(PreferenceStoreFile, DamagedCopiesNeverReplaceEarlierOnes) {
  fs::create_directories(dir_);
  write_file(dir_ / "prefs.txt.damaged-1", "first");
  write_file(dir_ / "prefs.txt.damaged-3", "third");

  write_file(prefs(), "junk A");
  PreferenceStore store = make_store();
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::recovered);
  write_file(prefs(), "junk B");
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::recovered);

  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-1"), "first");
  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-2"), "junk A");
  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-3"), "third");
  EXPECT_EQ(read_file(dir_ / "prefs.txt.damaged-4"), "junk B");
}

TEST_F(PreferenceStoreFile, UnreadableFileIsKeptAsideAndTheGameStillSaves) {
  // A directory where the file should be cannot be read, even by root.
  fs::create_directories(prefs() / "inside");
  PreferenceStore store = make_store();
  const OpenStatus status = store.open(dir_);
  EXPECT_EQ(status.kind, OpenStatus::Kind::recovered);
  EXPECT_NE(status.message.find("cannot read"), std::string::npos) << status.message;
  EXPECT_TRUE(fs::is_directory(dir_ / "prefs.txt.damaged-1" / "inside"));

  EXPECT_TRUE(store.set_int("ch_indx", 4));
  PreferenceStore again;
  again.open(dir_);
  EXPECT_EQ(again.get_int("ch_indx", 0), 4);
}

std::string step_name(WriteStep step) {
  switch (step) {
    case WriteStep::create_temp:
      return "create_temp";
    case WriteStep::write_temp:
      return "write_temp";
    case WriteStep::sync_temp:
      return "sync_temp";
    case WriteStep::rename:
      return "rename";
  }
  return "unknown";
}

class PreferenceStoreInterruptedSave : public PreferenceStoreFile, public testing::WithParamInterface<WriteStep> {};

TEST_P(PreferenceStoreInterruptedSave, LeavesTheOldFileInForce) {
  {
    PreferenceStore store;
    store.open(dir_);
    store.set_int("LifeCounter", 20);
    store.set_int("bestrec", 30);
  }
  const std::string before = read_file(prefs());

  auto backend = std::make_unique<FileBackend>(dir_);
  FileBackend* file = backend.get();
  PreferenceStore store = make_store();
  ASSERT_EQ(store.open(std::move(backend)).kind, OpenStatus::Kind::loaded);
  const WriteStep at = GetParam();
  file->set_interruption([at](WriteStep step) { return step == at; });

  EXPECT_FALSE(store.set_int("LifeCounter", 30));
  EXPECT_EQ(store.get_int("LifeCounter", 19), 30);  // held in memory
  EXPECT_FALSE(store.saved());
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(read_file(prefs()), before);
  EXPECT_EQ(fs::exists(file->temp_path()), GetParam() != WriteStep::create_temp);

  // The next launch after the "crash": the old values hold, and the leftover is cleared away.
  reports_.clear();
  PreferenceStore next = make_store();
  const OpenStatus status = next.open(dir_);
  EXPECT_EQ(status.kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(next.values(), (PreferenceMap{{"LifeCounter", 20}, {"bestrec", 30}}));
  EXPECT_FALSE(fs::exists(dir_ / "prefs.txt.tmp"));
  EXPECT_EQ(reports_.size(), GetParam() == WriteStep::create_temp ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Steps, PreferenceStoreInterruptedSave,
                         testing::Values(WriteStep::create_temp, WriteStep::write_temp, WriteStep::sync_temp,
                                         WriteStep::rename),
                         [](const testing::TestParamInfo<WriteStep>& info) { return step_name(info.param); });

TEST_F(PreferenceStoreFile, LeftoverTempFileFromACrashIsIgnored) {
  {
    PreferenceStore store;
    store.open(dir_);
    store.set_int("cur_lvl_txt", 7);
  }
  write_file(dir_ / "prefs.txt.tmp", "tapdrift-prefs 1\ncur_lvl_txt=8\n");  // never renamed
  PreferenceStore store = make_store();
  EXPECT_EQ(store.open(dir_).kind, OpenStatus::Kind::loaded);
  EXPECT_EQ(store.get_int("cur_lvl_txt", 0), 7);
  EXPECT_FALSE(fs::exists(dir_ / "prefs.txt.tmp"));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("did not finish"), std::string::npos) << reports_[0];
}

TEST_F(PreferenceStoreFile, FailedSavesKeepValuesInMemoryReportOnceAndRecover) {
  PreferenceStore store = make_store();
  store.open(dir_);
  EXPECT_TRUE(store.set_int("snd", 1));
  // A non-empty directory in the way of the temporary file makes every save fail, even as root.
  fs::create_directories(dir_ / "prefs.txt.tmp" / "block");

  EXPECT_FALSE(store.set_int("snd", 0));
  EXPECT_FALSE(store.set_int("msc", 0));
  EXPECT_EQ(store.get_int("snd", 1), 0);
  EXPECT_EQ(store.get_int("msc", 1), 0);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("cannot save"), std::string::npos) << reports_[0];
  EXPECT_EQ(read_file(prefs()), "tapdrift-prefs 1\nsnd=1\nend\n");

  // Rewriting an unchanged value still retries, since earlier changes are not on disk yet.
  fs::remove_all(dir_ / "prefs.txt.tmp");
  EXPECT_TRUE(store.set_int("msc", 0));
  EXPECT_TRUE(store.saved());
  EXPECT_EQ(reports_.size(), 2u);
  EXPECT_EQ(read_file(prefs()), "tapdrift-prefs 1\nmsc=0\nsnd=0\nend\n");
}

TEST_F(PreferenceStoreFile, DirectoryThatCannotBeMadeKeepsTheGameRunningInMemory) {
  write_file(root_ / "plain-file", "x");
  PreferenceStore store = make_store();
  const OpenStatus status = store.open(root_ / "plain-file" / "tapdrift");
  EXPECT_EQ(status.kind, OpenStatus::Kind::unusable);
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_FALSE(store.set_int("LifeCounter", 5));
  EXPECT_EQ(store.get_int("LifeCounter", 19), 5);
}

TEST_F(PreferenceStoreFile, TheWorldsPreferenceServiceReachesTheFile) {
  PreferenceStore store;
  store.open(dir_);
  StorePreferences adapter(store);
  core::Preferences& service = adapter;
  service.set_int("ch_indx", 9);
  EXPECT_TRUE(service.has("ch_indx"));
  EXPECT_EQ(service.get_int("LifeCounter", 19), 19);
  EXPECT_EQ(read_file(prefs()), "tapdrift-prefs 1\nch_indx=9\nend\n");
}

TEST(PreferenceStoreMemory, UnchangedValuesAreNotSavedAgain) {
  auto backend = std::make_unique<MemoryBackend>();
  MemoryBackend* memory = backend.get();
  PreferenceStore store;
  store.open(std::move(backend));
  store.set_int("snd", 1);
  store.set_int("snd", 1);
  store.set_int("snd", 0);
  EXPECT_EQ(memory->save_count(), 2);
  EXPECT_EQ(*memory->text(), "tapdrift-prefs 1\nsnd=0\nend\n");
}

TEST(PreferenceStoreMemory, UnreadableStorageIsSetAsideAndSavingGoesOn) {
  auto backend = std::make_unique<MemoryBackend>("tapdrift-prefs 1\nsnd=1\nend\n");
  MemoryBackend* memory = backend.get();
  memory->set_unreadable(true);
  std::vector<std::string> reports;
  PreferenceStore store([&](std::string_view m) { reports.emplace_back(m); });
  EXPECT_EQ(store.open(std::move(backend)).kind, OpenStatus::Kind::recovered);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(memory->set_aside_texts(), std::vector<std::string>{"tapdrift-prefs 1\nsnd=1\nend\n"});
  memory->set_unreadable(false);
  EXPECT_TRUE(store.set_int("msc", 1));
  EXPECT_EQ(*memory->text(), "tapdrift-prefs 1\nmsc=1\nend\n");
}

// Damaged data that cannot be moved aside must not be overwritten by the next save.
class StuckBackend final : public Backend {
 public:
  PrepareResult prepare() override { return {}; }
  LoadResult load() override { return {LoadResult::Status::ok, "garbage", ""}; }
  SaveResult save(std::string_view) override {
    ++saves;
    return {true, ""};
  }
  SetAsideResult set_aside() override { return {false, "", "read-only medium"}; }
  std::string describe() const override { return "stuck"; }
  int saves = 0;
};

TEST(PreferenceStoreMemory, DamagedDataThatCannotBeSetAsideIsNeverOverwritten) {
  auto backend = std::make_unique<StuckBackend>();
  StuckBackend* stuck = backend.get();
  std::vector<std::string> reports;
  PreferenceStore store([&](std::string_view m) { reports.emplace_back(m); });
  EXPECT_EQ(store.open(std::move(backend)).kind, OpenStatus::Kind::unusable);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("read-only medium"), std::string::npos) << reports[0];
  EXPECT_FALSE(store.set_int("snd", 1));
  EXPECT_EQ(store.get_int("snd", 0), 1);
  EXPECT_EQ(stuck->saves, 0);
}

}  // namespace
}  // namespace platform::storage
